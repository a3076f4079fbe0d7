#include "planning/roles/section_number_headings.h"

#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <algorithm>

namespace lumavoce {

namespace {

constexpr qsizetype mostSectionParts = 6;
constexpr qsizetype mostDigitsInPart = 3;
constexpr qsizetype mostTitleWords = 12;

bool endsSentence(const QString& text)
{
    const QChar last = text.back();
    return last == u'.' || last == u'!' || last == u'?' || last == u';' || last == u':' || last == u','
        || last.unicode() == 0x2026;
}

bool isTitleLine(const QString& text)
{
    return !text.isEmpty() && isUppercase(scalarAt(text, 0)) && !endsSentence(text)
        && splitAtWhitespace(text).size() <= mostTitleWords;
}

// The first non-empty line that starts at or after `at` (lines are trimmed and in text order).
const SourceLine* lineFrom(const QList<SourceLine>& lines, qint64 at)
{
    auto found = std::lower_bound(lines.begin(), lines.end(), at, [](const SourceLine& line, qint64 location) {
        return line.sourceRange.location < location;
    });
    while (found != lines.end() && found->sourceRange.length == 0)
        ++found;
    return found == lines.end() ? nullptr : &*found;
}

// The block's opening line, when the block starts with a whole line.
const SourceLine* openingLine(const QList<SourceLine>& lines, const SourceRange& block)
{
    const SourceLine* line = lineFrom(lines, block.location);
    if (!line || line->sourceRange.location != block.location || line->sourceRange.end() > block.end())
        return nullptr;
    return line;
}

} // namespace

bool isSectionNumber(const QString& text)
{
    qsizetype parts = 0;
    qsizetype digits = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c >= u'0' && c <= u'9') {
            if (++digits > mostDigitsInPart)
                return false;
            continue;
        }
        // A full stop ends a part; a final one may stand alone ("2.3.").
        if (c != u'.' || digits == 0)
            return false;
        ++parts;
        digits = 0;
    }
    if (digits > 0)
        ++parts;
    return parts >= 2 && parts <= mostSectionParts;
}

QList<PlannerBlock> keepingSectionNumbersWithTitles(const QList<PlannerBlock>& blocks, const SourcePage& page,
                                                    const QList<SourceLine>& lines)
{
    const QString& text = page.canonicalText;
    QList<PlannerBlock> result;
    result.reserve(blocks.size());
    // The title and the rest of the block it opens: a heading, then the rest with its own role.
    const auto appendTitled = [&](const PlannerBlock& block, const SourceRange& heading) {
        result.append({block.pageIndex, heading, ReadingStructuralRole::heading});
        const SourceRange rest =
            trimmedSourceRange(text, SourceRange{heading.end(), block.sourceRange.end() - heading.end()});
        if (rest.length > 0)
            result.append({block.pageIndex, rest, block.role});
    };
    for (qsizetype index = 0; index < blocks.size(); ++index) {
        PlannerBlock block = blocks.at(index);
        const SourceLine* number =
            block.sourceRange.fitsWithin(text.size()) ? openingLine(lines, block.sourceRange) : nullptr;
        if (!number || !isSectionNumber(number->sourceText)) {
            result.append(block);
            continue;
        }
        if (number->sourceRange.end() < block.sourceRange.end()) {
            // The title on the next line of the same block: one heading of both lines.
            const SourceLine* title = lineFrom(lines, number->sourceRange.end());
            if (title && title->sourceRange.end() <= block.sourceRange.end() && isTitleLine(title->sourceText))
                appendTitled(
                    block,
                    SourceRange{block.sourceRange.location, title->sourceRange.end() - block.sourceRange.location});
            else
                result.append(block);
            continue;
        }
        // The number alone, its title opening the next block (a page counter or a running head
        // left out between them).
        const SourceLine* title =
            index + 1 < blocks.size() ? openingLine(lines, blocks.at(index + 1).sourceRange) : nullptr;
        if (!title || !isTitleLine(title->sourceText)) {
            result.append(block);
            continue;
        }
        block.role = ReadingStructuralRole::heading;
        block.runsIntoNext = true;
        result.append(block);
        appendTitled(blocks.at(index + 1), title->sourceRange);
        ++index;
    }
    return result;
}

} // namespace lumavoce
