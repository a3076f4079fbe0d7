/*
 * Pairs each piece of a block's displayed text with the page text behind it and translates ranges
 * both ways. make rebuilds the display layout and keeps its pieces as units; sourceRange and
 * displayRange then scan those units for the first and last that overlap the request and return
 * the span from one to the other.
 */
#include "reader/text/reader_text_source_map.h"

#include "platform/text/graphemes.h"
#include "reader/presentation/display_text.h"

namespace lumavoce {

namespace {

bool shares(qint64 aLocation, qint64 aLength, qint64 bLocation, qint64 bLength)
{
    // At least one common code unit; written so that no sum can overflow.
    if (aLength <= 0 || bLength <= 0)
        return false;
    const qint64 start = std::max(aLocation, bLocation);
    // For a at 5 with length 3 and b at 7 with length 4, start is 7 and both 2 < 3 and 0 < 4 hold;
    // with b at 8 the first test is 3 < 3, so ranges that merely touch share nothing.
    return start - aLocation < aLength && start - bLocation < bLength;
}

} // namespace

std::optional<ReaderTextSourceMap> ReaderTextSourceMap::make(const ReaderBlock& block, const SourcePage& page)
{
    if (block.pageIndex != page.pageIndex)
        return std::nullopt;
    const SourceRange range = block.sourceRange;
    if (!range.fitsWithin(page.canonicalText.size()))
        return std::nullopt;
    const QStringView source = QStringView(page.canonicalText).sliced(range.location, range.length);
    ReaderDisplayLayout layout = readerDisplayLayout(source, block.displayEdits, range.location);
    // Unit positions index the rebuilt text, so they fit block.text only when the two are
    // identical.
    if (layout.text != block.text)
        return std::nullopt;
    ReaderTextSourceMap map;
    map.m_text = std::move(layout.text);
    map.m_units.reserve(layout.pieces.size());
    for (const ReaderDisplayPiece& piece : std::as_const(layout.pieces))
        map.m_units.append({piece.display, piece.source});
    return map;
}

std::optional<SourceRange> ReaderTextSourceMap::sourceRange(qint64 location, qint64 length) const
{
    if (location < 0 || location == readerNotFoundLocation || length < 1 || location > m_text.size()
        || length > m_text.size() - location)
        return std::nullopt;
    const TextRange widened = composedCharacterRange(m_text, TextRange{location, length});
    const Unit* first = nullptr;
    const Unit* last = nullptr;
    for (const Unit& unit : m_units) {
        if (shares(unit.display.location, unit.display.length, widened.location, widened.length)) {
            if (!first)
                first = &unit;
            last = &unit;
        }
    }
    if (!first)
        return std::nullopt;
    return SourceRange{first->source.location, last->source.end() - first->source.location};
}

// Needs no bounds check of its own: a length of 0 or less, or a range outside the block, shares
// nothing with a unit and ends in none.
std::optional<TextRange> ReaderTextSourceMap::displayRange(qint64 location, qint64 length) const
{
    const Unit* first = nullptr;
    const Unit* last = nullptr;
    for (const Unit& unit : m_units) {
        if (shares(unit.source.location, unit.source.length, location, length)) {
            if (!first)
                first = &unit;
            last = &unit;
        }
    }
    if (!first)
        return std::nullopt;
    return TextRange{first->display.location, last->display.end() - first->display.location};
}

} // namespace lumavoce
