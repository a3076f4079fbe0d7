/*
 * Remembers parsed sheets by their full text and compiled indexes by the ordered sheet numbers, so
 * [0, 1] and [1, 0] are separate entries.
 */
#include "documents/epub/xhtml/epub_stylesheet_cache.h"

namespace lumavoce {

EPUBStylesheetCache::Sheet EPUBStylesheetCache::sheet(const QString& text)
{
    if (const auto found = m_numbers.constFind(text); found != m_numbers.constEnd())
        return {*found, m_sheets[size_t(*found)]};
    EPUBForegroundStyles::ParsedStylesheet parsed = EPUBForegroundStyles::parseStylesheet(text);
    // A refused sheet gets no number, yet a shorter one may still fit later under the text limit.
    if (m_sheets.size() >= size_t(maximumSheets) || m_keptUnits + text.size() > maximumSheetUTF16Units)
        return {std::nullopt, std::move(parsed)};
    // The number is the sheet's position in m_sheets, so it is taken before the push.
    const int number = int(m_sheets.size());
    m_sheets.push_back(parsed);
    m_numbers.insert(text, number);
    m_keptUnits += text.size();
    return {number, std::move(parsed)};
}

std::shared_ptr<const EPUBForegroundStyleIndex> EPUBStylesheetCache::index(
    const QList<int>& sequence, const std::function<EPUBForegroundStyleIndex()>& make)
{
    if (const auto found = m_indexes.constFind(sequence); found != m_indexes.constEnd())
        return *found;
    auto made = std::make_shared<const EPUBForegroundStyleIndex>(make());
    // Once full, new indexes are still returned but not kept.
    if (m_indexes.size() < maximumIndexes)
        m_indexes.insert(sequence, made);
    return made;
}

} // namespace lumavoce
