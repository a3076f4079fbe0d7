#include "library/catalog/included_book_deliveries.h"

#include "foundation/uuid_text.h"

#include <QSet>

#include <algorithm>

namespace lumavoce::IncludedBookCatalog {

namespace {

// A missing value, one of another type or no preferences at all read as an empty list.
QSet<QString> storedIDs(const PreferenceStore* defaults)
{
    if (!defaults)
        return {};
    const QStringList stored = defaults->stringList(deliveredIDsKey).value_or(QStringList());
    return QSet<QString>(stored.cbegin(), stored.cend());
}

void store(PreferenceStore& defaults, const QSet<QString>& ids)
{
    QStringList sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    defaults.setValue(deliveredIDsKey, sorted);
}

} // namespace

QString deliveredIDText(const QUuid& id)
{
    return uuidText(id);
}

QList<IncludedBook> undeliveredBooks(PreferenceStore* defaults, const QList<IncludedBook>& books)
{
    QSet<QString> delivered = storedIDs(defaults);
    if (defaults) {
        if (defaults->boolean(legacyInstalledKey).value_or(false)) {
            for (const QUuid& legacy : legacyBookIDs)
                delivered.insert(deliveredIDText(legacy));
        }
        store(*defaults, delivered);
    }
    QList<IncludedBook> remaining;
    for (const IncludedBook& book : books) {
        if (!delivered.contains(deliveredIDText(book.id)))
            remaining.append(book);
    }
    return remaining;
}

void recordDelivered(const QUuid& id, PreferenceStore* defaults)
{
    if (!defaults)
        return;
    QSet<QString> delivered = storedIDs(defaults);
    delivered.insert(deliveredIDText(id));
    store(*defaults, delivered);
}

} // namespace lumavoce::IncludedBookCatalog
