#include "reader/text/reader_text_source_map.h"

#include "platform/text/graphemes.h"
#include "documents/colors/character_boundaries.h"
#include "reader/presentation/display_text.h"

namespace lumavoce {

namespace {

bool shares(qint64 aLocation, qint64 aLength, qint64 bLocation, qint64 bLength)
{
    // At least one common code unit; written so that no sum can overflow.
    if (aLength <= 0 || bLength <= 0)
        return false;
    const qint64 start = std::max(aLocation, bLocation);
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
    const QString source = page.canonicalText.mid(range.location, range.length);
    if (readerDisplayText(source) != block.text)
        return std::nullopt;

    ReaderTextSourceMap map;
    map.m_text = block.text;
    const std::vector<qsizetype> boundaries = characterBoundaries(source);
    qint64 display = 0;
    std::optional<qint64> gapStart;
    for (size_t index = 1; index < boundaries.size(); ++index) {
        const qsizetype start = boundaries[index - 1];
        const qint64 length = boundaries[index] - start;
        const qint64 position = range.location + start;
        if (startsReaderWhitespaceCharacter(source, start)) {
            if (!map.m_units.isEmpty() && !gapStart)
                gapStart = position;
            continue;
        }
        if (gapStart) {
            // A word broken at a line end shows joined: its gap has no display unit.
            if (!joinsReaderWordAcrossGap(source, *gapStart - range.location, start)) {
                map.m_units.append({TextRange{display, 1}, SourceRange{*gapStart, position - *gapStart}});
                display += 1;
            }
            gapStart.reset();
        }
        map.m_units.append({TextRange{display, length}, SourceRange{position, length}});
        display += length;
    }
    if (display != map.m_text.size())
        return std::nullopt;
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
