/*
 * Splits a page into role-tagged blocks for speech, along one of two routes chosen in pageBlocks.
 * When the page carries text blocks, they keep their roles and the left-out lines are cut out of
 * them. Otherwise lines are grouped in order, each judged by lineRole, and a new block opens only
 * where the role, the previous line's ending or a gap calls for it. Both routes yield ranges in
 * page coordinates and finish in the section number pass, which needs the complete block list
 * because it looks at neighbouring blocks. The compiled line patterns are the only state shared
 * between calls.
 */
#include "planning/roles/structural_roles.h"

#include "planning/roles/section_number_headings.h"
#include "planning/segments/sentence_segmentation.h"
#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/regular_expression.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <optional>

namespace lumavoce {

namespace {

// Every pattern is anchored at the text's start, so a search costs no more than one attempt.
struct LinePatterns {
    // White space is required after the marker, so "3. Tea" matches and "3.5 litres" does not.
    std::optional<RegularExpression> listItem;
    // Besides an opening quotation mark, this takes a speaker label of at most 25 characters
    // before its colon.
    std::optional<RegularExpression> dialogue;
    // Narrower than listItem: these marks open a block even in mid-sentence, while a dash or
    // number at a line start may be wrapped prose.
    std::optional<RegularExpression> bullet;
    // Mixed case is enough here, because the caller accepts a line in capitals by a separate
    // comparison.
    std::optional<RegularExpression> structuralWord; // keeps a heading before lower case
    std::optional<RegularExpression> chapterHeading; // starts a block after a sentence

    static const LinePatterns& shared()
    {
        // A function-local static, so the patterns are compiled once, on first use, and concurrent
        // first callers wait for the result.
        static const LinePatterns patterns = [] {
            auto compile = [](const QString& pattern) -> std::optional<RegularExpression> {
                auto compiled = makeRegularExpression(pattern);
                Q_ASSERT(compiled);
                // With assertions disabled, a pattern that fails to compile becomes an empty
                // optional, and found() then reports no match for it.
                if (!compiled)
                    return std::nullopt;
                return *compiled;
            };
            // The initialisers are positional and must stay in the order of the fields.
            return LinePatterns{
                compile(QStringLiteral("^(?:[\u2022\u25E6\u25AA\u2023]|[-\u2013\u2014]|\\d+[.)]|[A-Za-z][.)])\\s+\\S")),
                compile(QStringLiteral("^(?:[\\\"\u201C\u2018']|[-\u2013\u2014]\\s+|[A-Z][A-Za-z ]{0,24}:\\s+)")),
                compile(QStringLiteral("^[\u2022\u25E6\u25AA\u2023]\\s+\\S")),
                compile(QStringLiteral("^(?:Chapter|Book|Part|Section)\\s+\\S")),
                compile(QStringLiteral("^(?:CHAPTER|Chapter|BOOK|Book|PART|Part|SECTION|Section)\\s+\\S")),
            };
        }();
        return patterns;
    }
};

bool found(const std::optional<RegularExpression>& pattern, const QString& text)
{
    return pattern && pattern->containsMatch(text);
}

// Titlecase letters are single characters such as "Dž" that open a capitalised word, so they count
// as capitals too.
bool isUpperCaseLetter(char32_t scalar)
{
    const GeneralCategory category = generalCategory(scalar);
    return category == GeneralCategory::uppercaseLetter || category == GeneralCategory::titlecaseLetter;
}

// The letters (and marks) of a text, in order.
QString letterScalars(const QString& text)
{
    QString letters;
    for (qsizetype index = 0; index < text.size();) {
        // Steps by whole scalars, so a letter outside the BMP is copied with both of its
        // surrogates.
        const char32_t scalar = scalarAt(text, index);
        const qsizetype width = utf16Length(scalar);
        if (isLetterOrMark(scalar))
            letters.append(text.mid(index, width));
        index += width;
    }
    return letters;
}

const QSet<QString>& minorWords()
{
    // Entries are lower case and hold letters only; callers must reduce a word to that form before
    // looking it up.
    static const QSet<QString> words = {u"a"_qs,   u"an"_qs,   u"and"_qs, u"as"_qs,  u"at"_qs, u"but"_qs, u"by"_qs,
                                        u"for"_qs, u"from"_qs, u"in"_qs,  u"nor"_qs, u"of"_qs, u"on"_qs,  u"or"_qs,
                                        u"per"_qs, u"the"_qs,  u"to"_qs,  u"via"_qs, u"vs"_qs};
    return words;
}

bool endsWithHeadingStop(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Compares the whole last composed character, so a stop carrying a combining mark does not
    // count as a stop. Commas, colons and semicolons are not stops here either.
    const TextRange last = composedCharacterAt(text, text.size() - 1);
    const QStringView character = QStringView(text).mid(last.location, last.length);
    return character == u"." || character == u"!" || character == u"?" || character == u"\u2026";
}

bool startsWithLowerCaseLetter(const QString& text)
{
    return !text.isEmpty() && generalCategory(scalarAt(text, 0)) == GeneralCategory::lowercaseLetter;
}

// An end before the start gives an empty range instead of a negative length; the cutting in
// blocksFromTextBlocks relies on this.
SourceRange rangeBetween(qint64 start, qint64 end)
{
    return SourceRange{start, std::max<qint64>(0, end - start)};
}

// Ranges are half-open: 0 to 5 and 5 to 8 only touch and share nothing, and an empty range shares
// nothing with any other.
bool sharesUnits(const SourceRange& a, const SourceRange& b)
{
    return std::max(a.location, b.location) < std::min(a.end(), b.end());
}

PlannerBlock blockOf(qint64 pageIndex, SourceTextBlockRole role, const SourceRange& range)
{
    switch (role) {
    case SourceTextBlockRole::heading:
        return {pageIndex, range, ReadingStructuralRole::heading};
    case SourceTextBlockRole::listItem:
        return {pageIndex, range, ReadingStructuralRole::listItem};
    case SourceTextBlockRole::paragraph:
        break;
    }
    return {pageIndex, range, ReadingStructuralRole::paragraph};
}

// Each text block starts as one piece and is cut by every left-out line that overlaps it. The
// surviving pieces all inherit the block's role.
QList<PlannerBlock> blocksFromTextBlocks(const SourcePage& page, const QList<SourceTextBlock>& textBlocks,
                                         const QList<SourceLine>& lines, const QSet<qint64>& leftOutLines)
{
    QList<SourceRange> leftOut;
    for (const SourceLine& line : lines) {
        if (leftOutLines.contains(line.index))
            leftOut.append(line.sourceRange);
    }
    const qint64 textLength = page.canonicalText.size();
    QList<PlannerBlock> blocks;
    for (const SourceTextBlock& textBlock : textBlocks) {
        QList<SourceRange> pieces{textBlock.sourceRange};
        for (const SourceRange& cut : leftOut) {
            if (!sharesUnits(cut, textBlock.sourceRange))
                continue;
            QList<SourceRange> next;
            for (const SourceRange& piece : std::as_const(pieces)) {
                if (!sharesUnits(piece, cut)) {
                    next.append(piece);
                    continue;
                }
                next.append(rangeBetween(piece.location, cut.location));
                next.append(rangeBetween(cut.end(), piece.end()));
            }
            pieces = std::move(next);
        }
        for (const SourceRange& piece : std::as_const(pieces)) {
            // The page check keeps blocks within the text; a stray one is not read rather than
            // read out of bounds.
            if (piece.length == 0 || !piece.fitsWithin(textLength))
                continue;
            const SourceRange trimmed = trimmedSourceRange(page.canonicalText, piece);
            if (trimmed.length > 0)
                blocks.append(blockOf(page.pageIndex, textBlock.role, trimmed));
        }
    }
    return blocks;
}

// Grows one open block from `first` to `last`, whose role is that of its first line. The two
// pointers are set and cleared together and point into `lines`, which must stay unchanged
// meanwhile.
QList<PlannerBlock> blocksFromLines(const SourcePage& page, const QList<SourceLine>& lines, bool englishText,
                                    const QSet<qint64>& leftOutLines)
{
    const LinePatterns& patterns = LinePatterns::shared();
    QList<PlannerBlock> blocks;
    const SourceLine* first = nullptr;
    const SourceLine* last = nullptr;
    ReadingStructuralRole openRole = ReadingStructuralRole::paragraph;
    auto close = [&] {
        if (first)
            blocks.append(
                {page.pageIndex, rangeBetween(first->sourceRange.location, last->sourceRange.end()), openRole});
        first = last = nullptr;
    };
    auto isEmptyOrLeftOut = [&](const SourceLine& line) {
        return line.sourceRange.length == 0 || leftOutLines.contains(line.index);
    };

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const SourceLine& line = lines.at(i);
        // An empty or left-out line ends the open block, so no block spans a gap or takes in
        // furniture text.
        if (isEmptyOrLeftOut(line)) {
            close();
            continue;
        }
        const QString& text = line.sourceText;
        ReadingStructuralRole role = lineRole(text);
        if (role == ReadingStructuralRole::heading && i + 1 < lines.size()) {
            const SourceLine& next = lines.at(i + 1);
            // Title-like words followed by a lower-case line are probably wrapped prose: "Green
            // Park" before "was empty" becomes a paragraph. Lines in capitals and lines such as
            // "Part Two" stay headings.
            if (!isEmptyOrLeftOut(next) && startsWithLowerCaseLetter(next.sourceText)
                && !(text == uppercased(text) || found(patterns.structuralWord, text)))
                role = ReadingStructuralRole::paragraph;
        }
        if (first) {
            const bool afterSentence = endsWithSentenceTerminator(last->sourceText, englishText);
            // Bullets, and any line after a heading, always start a block. Other markers need more
            // evidence: "12. May" after "he left on" stays in its paragraph, but starts an item
            // after a finished sentence or inside a list. A title-like line inside a paragraph
            // breaks it only after a sentence and with a chapter word.
            const bool startsBlock = found(patterns.bullet, text) || openRole == ReadingStructuralRole::heading
                || (role == ReadingStructuralRole::listItem
                    && (openRole == ReadingStructuralRole::listItem || afterSentence))
                || (role == ReadingStructuralRole::dialogue && afterSentence)
                || (role == ReadingStructuralRole::heading && afterSentence && found(patterns.chapterHeading, text));
            if (startsBlock)
                close();
        }
        if (!first) {
            first = &line;
            openRole = role;
        }
        last = &line;
    }
    close();
    return blocks;
}

} // namespace

// The order of the tests matters: a line opening with a dash and a space fits both patterns and is
// taken as a list item. Empty text falls through to paragraph.
ReadingStructuralRole lineRole(const QString& text)
{
    const LinePatterns& patterns = LinePatterns::shared();
    if (found(patterns.listItem, text))
        return ReadingStructuralRole::listItem;
    if (found(patterns.dialogue, text))
        return ReadingStructuralRole::dialogue;
    if (!endsWithHeadingStop(text)) {
        const QStringList words = splitAtWhitespace(text);
        if (words.size() <= 12 && composedCharacterCount(text) <= 120 && looksLikeHeading(words, text))
            return ReadingStructuralRole::heading;
    }
    return ReadingStructuralRole::paragraph;
}

// Two tests in turn. First the share of capitals among letters and marks: "PART One" has 5 of 7,
// about 0.71, and misses 0.72. Then the share of words with a leading capital, minor words set
// aside: "The Old man and the Sea" keeps Old, man and Sea, and 2 of 3 misses 0.75, while "PART
// One" passes with 2 of 2.
bool looksLikeHeading(const QStringList& words, const QString& text)
{
    qsizetype letters = 0;
    qsizetype upperCase = 0;
    for (qsizetype index = 0; index < text.size();) {
        const char32_t scalar = scalarAt(text, index);
        if (isLetterOrMark(scalar)) {
            ++letters;
            if (isUpperCaseLetter(scalar))
                ++upperCase;
        }
        index += utf16Length(scalar);
    }
    if (letters == 0)
        return false;
    if (double(upperCase) / double(letters) >= 0.72)
        return true;

    QStringList letterWords;
    QStringList kept;
    for (const QString& word : words) {
        const QString wordLetters = letterScalars(word);
        if (wordLetters.isEmpty())
            continue;
        letterWords.append(word);
        // Punctuation is stripped and case folded for the lookup only, so "(the" still counts as
        // minor; the word itself is kept as printed.
        if (!minorWords().contains(lowercased(wordLetters)))
            kept.append(word);
    }
    if (letterWords.isEmpty())
        return false;
    // A text made only of minor words is judged on all of them: "To and From" scores 2 of 3 and
    // fails. This also keeps the divisor below above zero.
    if (kept.isEmpty())
        kept = letterWords;
    qsizetype capitalised = 0;
    for (const QString& word : std::as_const(kept)) {
        if (isUpperCaseLetter(scalarAt(word, 0)))
            ++capitalised;
    }
    return double(capitalised) / double(kept.size()) >= 0.75;
}

QList<PlannerBlock> pageBlocks(const SourcePage& page, const QList<SourceLine>& lines, bool englishText,
                               const QSet<qint64>& leftOutLines)
{
    // The presence of text blocks decides the route, not their number: a present but empty list
    // gives no blocks and does not fall back to lines.
    const QList<PlannerBlock> blocks = page.textBlocks
        ? blocksFromTextBlocks(page, *page.textBlocks, lines, leftOutLines)
        : blocksFromLines(page, lines, englishText, leftOutLines);
    // Line grouping gives a lone "1.1.4" the paragraph role, as it has no letters, and so lets the
    // title "Reading Aloud" and the text below join it. This pass separates them again into a
    // heading and the rest.
    return keepingSectionNumbersWithTitles(blocks, page, lines);
}

} // namespace lumavoce
