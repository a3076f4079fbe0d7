/*
 * Finds the two sides of a page break: the last body line before it and the line after it that
 * carries the sentence on. lastBodyLine walks its page backwards, and continuationLine walks the
 * next page forwards, taking as headRole what blockRoleAt gives for the earlier line. Both walks
 * drop lines through isSkippedLine. The forward walk ends at the first line that opens in lower
 * case or is not set apart, so it never searches beyond ordinary text. Nothing is stored between
 * calls.
 */
#include "planning/text/page_break_continuation.h"

#include "platform/text/case_mapping.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace lumavoce {

namespace {

// Lines set apart from the text that a broken word's rest is looked for past.
constexpr int maximumLinesPassed = 8;
constexpr qsizetype maximumLabelWords = 4;

bool isInside(const SourceRange& inner, const SourceRange& outer)
{
    // Ends are exclusive, so an inner range that ends exactly where the outer one ends still
    // counts as inside.
    return outer.location <= inner.location && inner.end() <= outer.end();
}

bool isAmong(const SourceRange& line, const std::optional<SourceRanges>& ranges)
{
    if (!ranges)
        return false;
    return std::any_of(ranges->begin(), ranges->end(), [&](const SourceRange& range) { return isInside(line, range); });
}

bool isSkippedLine(const SourcePage& page, const SourceLine& line, const QList<SourceRange>& furniture)
{
    // Furniture is matched by exact equality, so its ranges must be trimmed just as sourceLines
    // trims them. Footnotes are matched by containment, since one note can span several lines; a
    // line only partly in a note stays a body line.
    return line.sourceRange.length == 0 || furniture.contains(line.sourceRange)
        || isAmong(line.sourceRange, page.footnoteRanges);
}

// The text block holding the start of the line.
std::optional<SourceTextBlock> blockAt(const SourcePage& page, const SourceRange& line)
{
    if (!page.textBlocks)
        return std::nullopt;
    // Only the line's start is tested, so a line running past its block still belongs to it; where
    // blocks overlap, the first in the list wins.
    for (const SourceTextBlock& block : *page.textBlocks) {
        if (block.sourceRange.location <= line.location && line.location < block.sourceRange.end())
            return block;
    }
    return std::nullopt;
}

bool startsWithLowerCase(const QString& text)
{
    return !text.isEmpty() && isLowercase(scalarAt(text, 0));
}

bool endsSentence(const QString& text)
{
    // back() needs a non-empty text; continuationLine guarantees that by skipping lines of length
    // zero first.
    const QChar last = text.back();
    return last == u'.' || last == u'!' || last == u'?' || last == u':' || last == u';' || last.unicode() == 0x2026;
}

// "Figure 3.2: ...", "Table 4", "Fig. 12".
bool isCaption(const QStringList& words)
{
    static const QSet<QString> names{u"figure"_qs, u"fig."_qs,  u"fig"_qs,     u"table"_qs,   u"listing"_qs,
                                     u"plate"_qs,  u"chart"_qs, u"exhibit"_qs, u"diagram"_qs, u"illustration"_qs};
    // The second word must open with a digit: "Table 4" is a caption, while "Table manners matter"
    // is not.
    return words.size() >= 2 && names.contains(lowercased(words.at(0))) && !words.at(1).isEmpty()
        && words.at(1).at(0).isDigit();
}

// A figure label, a heading or a running head no one left out: a few words ending no sentence.
bool isShortLabel(const QString& text, const QStringList& words)
{
    return words.size() <= maximumLabelWords && !endsSentence(text);
}

bool isSetApart(const SourceLine& line, const std::optional<SourceTextBlock>& block)
{
    if (block && block->role == SourceTextBlockRole::heading)
        return true;
    const QStringList words = splitAtWhitespace(line.sourceText);
    return isCaption(words) || isShortLabel(line.sourceText, words);
}

} // namespace

std::optional<SourceTextBlockRole> blockRoleAt(const SourcePage& page, const SourceRange& line)
{
    const std::optional<SourceTextBlock> block = blockAt(page, line);
    if (!block)
        return std::nullopt;
    return block->role;
}

std::optional<SourceLine> lastBodyLine(const SourcePage& page, const QList<SourceRange>& furniture)
{
    const QList<SourceLine> lines = sourceLines(page.canonicalText);
    for (qsizetype n = lines.size() - 1; n >= 0; --n) {
        if (!isSkippedLine(page, lines.at(n), furniture))
            return lines.at(n);
    }
    return std::nullopt;
}

std::optional<SourceLine> continuationLine(const SourcePage& next, const QList<SourceRange>& furniture,
                                           std::optional<SourceTextBlockRole> headRole)
{
    const QList<SourceLine> lines = sourceLines(next.canonicalText);
    int passed = 0;
    std::optional<SourceRange> previousBlock;
    for (const SourceLine& line : lines) {
        if (isSkippedLine(next, line, furniture))
            continue;
        const std::optional<SourceTextBlock> block = blockAt(next, line.sourceRange);
        if (startsWithLowerCase(line.sourceText)) {
            // A lower-case line in the same block as a label just passed is that label's own text,
            // not the broken sentence. A missing block on either side cannot disprove a fresh
            // start, so it is accepted, and a missing role is treated likewise below.
            const bool beginsBlock = !block || !previousBlock || *previousBlock != block->sourceRange;
            const bool sameRole = !block || !headRole || block->role == *headRole;
            if (!beginsBlock || !sameRole || (block && block->role == SourceTextBlockRole::heading))
                return std::nullopt;
            return line;
        }
        // The counter rises only for lines set apart, because the test before it short-circuits.
        // Eight are passed and a ninth ends the search; skipped lines cost nothing.
        if (!isSetApart(line, block) || ++passed > maximumLinesPassed)
            return std::nullopt;
        if (block)
            previousBlock = block->sourceRange;
    }
    return std::nullopt;
}

} // namespace lumavoce
