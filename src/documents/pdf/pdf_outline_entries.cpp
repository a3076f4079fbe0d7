/*
 * Flattens an outline tree into one list and indexes its entries by the page their destination
 * leads to. For a page, charactersOn works out one answer per entry without changing anything, and
 * take stores such answers by position. The pairing holds because both walk the same m_byPage
 * list. That index is built once, in the constructor, and holds positions in m_entries.
 */
#include "documents/pdf/pdf_outline_entries.h"

#include <cmath>

namespace lumavoce {

namespace {

void flatten(const std::vector<PDFOutlineItem>& items, qint64 depth, std::vector<PDFOutlineEntry>& into)
{
    for (const PDFOutlineItem& item : items) {
        into.push_back({depth, item.label, item.destination, false, std::nullopt});
        flatten(item.children, depth + 1, into);
    }
}

} // namespace

std::optional<qsizetype> characterAtDestination(const PDFDestination& destination, const PDFPage& page)
{
    const PDFRect crop = page.cropBox();
    const std::optional<PDFPoint> point = destination.pointOn(crop);
    if (!point || !std::isfinite(point->x) || !std::isfinite(point->y))
        return std::nullopt;
    // With a crop box from 0 to 612, a point at x = -0.5 is still looked up, while one at x = -2
    // is not.
    const PDFRect grown = PDFRect::fromEdges(crop.minX() - 1, crop.minY() - 1, crop.maxX() + 1, crop.maxY() + 1);
    if (!grown.contains(*point))
        return std::nullopt;
    return page.characterIndexAt(*point);
}

PDFOutlineEntries::PDFOutlineEntries(const PDFDocument& document)
    : PDFOutlineEntries(document.outline(), document.pageCount())
{
}

PDFOutlineEntries::PDFOutlineEntries(const std::vector<PDFOutlineItem>& outline, int pageCount)
    : m_byPage(size_t(std::max(pageCount, 0)))
{
    flatten(outline, 1, m_entries);
    for (size_t index = 0; index < m_entries.size(); ++index) {
        const std::optional<PDFDestination>& destination = m_entries[index].destination;
        // An entry without a destination, or with one beyond the page count, joins no page list,
        // so its pageRead stays false.
        if (destination && destination->pageIndex >= 0 && destination->pageIndex < pageCount)
            m_byPage[size_t(destination->pageIndex)].push_back(qsizetype(index));
    }
}

std::vector<std::optional<qsizetype>> PDFOutlineEntries::charactersOn(const PDFPage& page) const
{
    std::vector<std::optional<qsizetype>> characters;
    const int index = page.index();
    if (index < 0 || size_t(index) >= m_byPage.size())
        return characters;
    for (const qsizetype entry : m_byPage[size_t(index)])
        characters.push_back(characterAtDestination(*m_entries[size_t(entry)].destination, page));
    return characters;
}

void PDFOutlineEntries::take(int pageIndex, const std::vector<std::optional<qsizetype>>& characters)
{
    if (pageIndex < 0 || size_t(pageIndex) >= m_byPage.size())
        return;
    const std::vector<qsizetype>& onPage = m_byPage[size_t(pageIndex)];
    // Stops at the shorter list: entries beyond the given answers stay unread.
    for (size_t k = 0; k < onPage.size() && k < characters.size(); ++k) {
        PDFOutlineEntry& entry = m_entries[size_t(onPage[k])];
        entry.pageRead = true;
        entry.character = characters[k];
    }
}

} // namespace lumavoce
