/*
 * Implements the typed reads on top of the virtual value(), and a store that keeps its values in a
 * map. Each typed read fetches the value once, compares its type id and converts only on a match,
 * so QVariant's own conversions never bridge two types. A store therefore only has to supply
 * value(), setValue() and remove().
 */
#include "library/preferences/preference_store.h"

#include <limits>

namespace lumavoce {

std::optional<QString> PreferenceStore::string(const QString& key) const
{
    const auto stored = value(key);
    if (!stored || stored->typeId() != QMetaType::QString)
        return std::nullopt;
    return stored->toString();
}

std::optional<bool> PreferenceStore::boolean(const QString& key) const
{
    const auto stored = value(key);
    if (!stored || stored->typeId() != QMetaType::Bool)
        return std::nullopt;
    return stored->toBool();
}

std::optional<qint64> PreferenceStore::integer(const QString& key) const
{
    const auto stored = value(key);
    if (!stored)
        return std::nullopt;
    switch (stored->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return stored->toLongLong();
    case QMetaType::ULongLong:
    // ULong is 64 bits wide on some platforms, so it shares the range check; UInt and UShort above
    // always fit.
    case QMetaType::ULong: {
        const qulonglong number = stored->toULongLong();
        // Without this check 9223372036854775808 would come back as a negative number.
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> PreferenceStore::real(const QString& key) const
{
    const auto stored = value(key);
    if (!stored || (stored->typeId() != QMetaType::Double && stored->typeId() != QMetaType::Float))
        return std::nullopt;
    return stored->toDouble();
}

std::optional<QStringList> PreferenceStore::stringList(const QString& key) const
{
    const auto stored = value(key);
    // A QVariantList is not accepted, even if all its elements are texts.
    if (!stored || stored->typeId() != QMetaType::QStringList)
        return std::nullopt;
    return stored->toStringList();
}

std::optional<QVariantMap> PreferenceStore::map(const QString& key) const
{
    const auto stored = value(key);
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return stored->toMap();
}

std::optional<QVariant> InMemoryPreferenceStore::value(const QString& key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.cend())
        return std::nullopt;
    return *found;
}

void InMemoryPreferenceStore::setValue(const QString& key, const QVariant& value)
{
    // Replaces an earlier value. Storing an invalid QVariant still makes the key present, though
    // the typed reads give nothing for it.
    m_values.insert(key, value);
}

void InMemoryPreferenceStore::remove(const QString& key)
{
    m_values.remove(key);
}

} // namespace lumavoce
