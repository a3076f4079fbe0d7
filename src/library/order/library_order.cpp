/*
 * Filters the library by a search text and sorts it by last opening, title, import date or the
 * user's manual order, with the id's text settling ties. The list function works out places, title
 * keys and tie-breaks once per record before sorting, while the pairwise function works them out
 * for each call; both use the same comparison rules. Two further functions work on plain id lists:
 * one fits a saved order to the books present, the other moves one book within it.
 */
#include "library/order/library_order.h"

#include "foundation/uuid_text.h"
#include "library/model/document_record.h"
#include "library/order/library_search.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <vector>

namespace lumavoce {

namespace {

QCollator titleCollator()
{
    QLocale locale;
    // Qt's C locale collates by character code, which would defeat the numeric and case settings
    // below, so US English takes its place.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    // Digits compare as numbers: "Part 2" comes before "Part 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Stands in for a missing place and is larger than a list index can be, so a record without a
// place sorts after the placed ones.
constexpr qint64 noPlace = std::numeric_limits<qint64>::max();

// One comparison with everything the orders need worked out once per record.
struct Key {
    DocumentRecord* record = nullptr;
    QString tieBreak;
    std::optional<qint64> place;
    // Set and read only in title order; otherwise it stays 0.
    size_t titleKey = 0; // index of the title's sort key, in title order
};

// Negative, zero or positive as `left` sorts before, with or after `right` before the tie-break.
template<class CompareTitles>
int compareKeys(const DocumentRecord& left, const DocumentRecord& right, std::optional<qint64> leftPlace,
                std::optional<qint64> rightPlace, LibrarySortOrder order, CompareTitles compareTitles)
{
    auto laterFirst = [](const QDateTime& a, const QDateTime& b) { return a == b ? 0 : (a > b ? -1 : 1); };
    switch (order) {
    case LibrarySortOrder::recent:
        return laterFirst(left.lastOpened(), right.lastOpened());
    case LibrarySortOrder::title:
        return compareTitles();
    case LibrarySortOrder::added:
        return laterFirst(left.importedAt(), right.importedAt());
    case LibrarySortOrder::manual:
        break;
    }
    // Placed records come first by ascending place: left without a place against right at 3 gives
    // 1, so right leads. Two without a place fall through to the import dates, newest first.
    if (rightPlace) {
        const qint64 leftValue = leftPlace.value_or(noPlace);
        if (leftPlace && leftValue == *rightPlace)
            return 0;
        return leftValue < *rightPlace ? -1 : 1;
    }
    if (leftPlace)
        return *leftPlace < noPlace ? -1 : 1;
    return laterFirst(left.importedAt(), right.importedAt());
}

// Positions also covers present books the manual order lacks, so membership in saved is checked
// first; without it a new book would count as placed.
std::optional<qint64> placeOf(const QUuid& id, const QSet<QUuid>& saved, const QHash<QUuid, qint64>& positions)
{
    if (!saved.contains(id))
        return std::nullopt;
    const auto found = positions.constFind(id);
    if (found == positions.cend())
        return std::nullopt;
    return *found;
}

} // namespace

bool libraryOrderPrecedes(const DocumentRecord& left, const DocumentRecord& right, LibrarySortOrder order,
                          const QSet<QUuid>& saved, const QHash<QUuid, qint64>& positions)
{
    // The collator is built inside the lambda, so only title order pays for it.
    const int compared =
        compareKeys(left, right, placeOf(left.id(), saved, positions), placeOf(right.id(), saved, positions), order,
                    [&] { return titleCollator().compare(left.displayName(), right.displayName()); });
    if (compared != 0)
        return compared < 0;
    return uuidText(left.id()) < uuidText(right.id());
}

QList<DocumentRecord*> filteredSortedLibrary(const QList<DocumentRecord*>& records, LibrarySortOrder order,
                                             const QString& query, const QList<QUuid>& manualOrder)
{
    const QString searchText = librarySearchText(query);
    QList<QUuid> ids;
    ids.reserve(records.size());
    for (const DocumentRecord* record : records)
        ids.append(record->id());
    // With manual order C, X, A and records A, B, C this gives C, A, B: X is dropped, and B gets
    // position 2 but no place, because it is not in saved.
    const QList<QUuid> normalised = filterIDsPreservingOrder(manualOrder, ids);
    QHash<QUuid, qint64> positions;
    positions.reserve(normalised.size());
    for (qsizetype index = 0; index < normalised.size(); ++index)
        positions.insert(normalised[index], index);
    const QSet<QUuid> saved(manualOrder.cbegin(), manualOrder.cend());

    const LibrarySearch search(searchText);
    std::vector<Key> kept;
    kept.reserve(size_t(records.size()));
    for (DocumentRecord* record : records) {
        if (!searchText.isEmpty() && !search.matches(*record))
            continue;
        kept.push_back({record, uuidText(record->id()), placeOf(record->id(), saved, positions)});
    }

    // Sort keys make each title comparison cheap; they stay in this vector and each Key holds an
    // index into it, which remains valid while std::sort moves the Keys.
    std::vector<QCollatorSortKey> titleKeys;
    if (order == LibrarySortOrder::title) {
        const QCollator collator = titleCollator();
        titleKeys.reserve(kept.size());
        for (Key& key : kept) {
            key.titleKey = titleKeys.size();
            titleKeys.push_back(collator.sortKey(key.record->displayName()));
        }
    }

    std::sort(kept.begin(), kept.end(), [&](const Key& left, const Key& right) {
        int compared = 0;
        if (order == LibrarySortOrder::title)
            compared = titleKeys[left.titleKey].compare(titleKeys[right.titleKey]);
        else
            compared = compareKeys(*left.record, *right.record, left.place, right.place, order, [] { return 0; });
        if (compared != 0)
            return compared < 0;
        // Equal titles or dates still get a repeatable order, which std::sort alone does not
        // promise.
        return left.tieBreak < right.tieBreak;
    });

    QList<DocumentRecord*> sorted;
    sorted.reserve(qsizetype(kept.size()));
    for (const Key& key : kept)
        sorted.append(key.record);
    return sorted;
}

QList<QUuid> filterIDsPreservingOrder(const QList<QUuid>& saved, const QList<QUuid>& present)
{
    const QSet<QUuid> presentSet(present.cbegin(), present.cend());
    QSet<QUuid> kept;
    QList<QUuid> result;
    result.reserve(present.size());
    // Saved ids go first, then present ones not yet kept; a repeated id keeps its first position.
    for (const QList<QUuid>* list : {&saved, &present})
        for (const QUuid& id : *list)
            if (presentSet.contains(id) && !kept.contains(id)) {
                kept.insert(id);
                result.append(id);
            }
    return result;
}

QList<QUuid> reorderedDocumentIDs(const QUuid& moved, const QUuid& target, const QList<QUuid>& visible,
                                  const QList<QUuid>& full)
{
    if (moved == target)
        return full;
    const QSet<QUuid> visibleSet(visible.cbegin(), visible.cend());
    QList<QUuid> sequence;
    for (const QUuid& id : full)
        if (visibleSet.contains(id))
            sequence.append(id);
    const qsizetype from = sequence.indexOf(moved);
    // Taken before the removal, so a book moved down lands after the target and one moved up lands
    // before it.
    const qsizetype to = sequence.indexOf(target);
    if (from < 0 || to < 0)
        return full;
    sequence.removeAt(from);
    sequence.insert(to, moved);

    QList<QUuid> result = full;
    qsizetype next = 0;
    // Only slots of visible books are refilled, so hidden ones keep their index: with full A, B,
    // C, D and B hidden, moving A onto D gives C, B, D, A.
    for (QUuid& id : result)
        if (visibleSet.contains(id))
            id = sequence[next++];
    return result;
}

} // namespace lumavoce
