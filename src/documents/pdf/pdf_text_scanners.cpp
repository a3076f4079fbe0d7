#include "documents/pdf/pdf_text_scanners.h"

#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <array>
#include <vector>

namespace lumavoce {
namespace {

// \s of the regular expressions: the White_Space property, per scalar (a surrogate unit,
// paired or not, is never white space).
bool isSpaceUnit(char16_t unit)
{
    return isWhitespaceUnit(unit);
}

// A gap between two runs of non-space that separates table cells: exactly one tab, or three
// or more U+0020 and nothing else.
bool isCellSeparator(const QString& text, qsizetype start, qsizetype end)
{
    const qsizetype length = end - start;
    if (length == 1 && text.at(start) == QLatin1Char('\t'))
        return true;
    if (length < 3)
        return false;
    for (qsizetype i = start; i < end; ++i) {
        if (text.at(i) != QLatin1Char(' '))
            return false;
    }
    return true;
}

// Line terminators after which ^ matches in multi-line mode (not between CR and LF).
bool isLineTerminator(char16_t unit)
{
    return unit == 0x0A || unit == 0x0B || unit == 0x0C || unit == 0x0D || unit == 0x85 || unit == 0x2028
        || unit == 0x2029;
}

bool isLineStart(const QString& text, qsizetype index)
{
    if (index == 0)
        return true;
    const char16_t before = text.at(index - 1).unicode();
    if (!isLineTerminator(before))
        return false;
    return !(before == 0x0D && index < text.size() && text.at(index).unicode() == 0x0A);
}

// \w of ICU: Alphabetic, marks, decimal digits, connector punctuation, ZWNJ and ZWJ.
bool isWordScalar(char32_t scalar)
{
    return isAlphabetic(scalar) || isMark(scalar) || isDecimalDigit(scalar)
        || generalCategory(scalar) == GeneralCategory::connectorPunctuation || scalar == 0x200C || scalar == 0x200D;
}

// \b right after an ASCII keyword: the end of the text, or a following scalar that is neither a
// word character nor one ICU skips when it looks for the boundary (Grapheme_Extend, format).
bool isWordBoundaryAfterKeyword(const QString& text, qsizetype index)
{
    if (index >= text.size())
        return true;
    const char32_t next = scalarAt(text, index);
    if (isMark(next) && generalCategory(next) != GeneralCategory::spacingMark)
        return false;
    if (generalCategory(next) == GeneralCategory::format)
        return false;
    return !isWordScalar(next);
}

constexpr std::array<const char16_t*, 8> codeKeywords = {u"class", u"enum",     u"func",   u"import",
                                                         u"let",   u"protocol", u"struct", u"var"};

// The length of the keyword that starts at `index`, or 0.
qsizetype keywordAt(const QString& text, qsizetype index)
{
    for (const char16_t* keyword : codeKeywords) {
        const QStringView word(keyword);
        if (QStringView(text).sliced(index).startsWith(word))
            return word.size();
    }
    return 0;
}

bool isCodeSymbol(char16_t unit)
{
    return unit == u'<' || unit == u'{' || unit == u'=' || unit == u'(';
}

} // namespace

qsizetype countTablePatternMatches(const QString& text, qsizetype limit)
{
    // Runs of non-space, as (start, end). A match takes three runs whose two gaps are cell
    // separators; the search goes on after the third run.
    struct Run {
        qsizetype start;
        qsizetype end;
    };
    qsizetype count = 0;
    std::array<Run, 3> window{};
    int filled = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && count < limit) {
        if (isSpaceUnit(text.at(i).unicode())) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && !isSpaceUnit(text.at(i).unicode()))
            ++i;
        const Run run{start, i};
        if (filled > 0 && !isCellSeparator(text, window[size_t(filled - 1)].end, run.start))
            filled = 0;
        window[size_t(filled++)] = run;
        if (filled == 3) {
            ++count;
            filled = 0;
        }
    }
    return count;
}

qsizetype countCodePatternMatches(const QString& text, qsizetype limit)
{
    const qsizetype n = text.size();
    // For each CR/LF-free segment, the index just past its last code symbol (or -1), looked up
    // through the segment each position belongs to.
    std::vector<qsizetype> segmentSymbolEnd;
    std::vector<qsizetype> segmentOfIndex(size_t(n) + 1);
    {
        qsizetype segment = 0;
        qsizetype lastSymbolEnd = -1;
        for (qsizetype i = 0; i <= n; ++i) {
            segmentOfIndex[size_t(i)] = segment;
            if (i == n || text.at(i) == QLatin1Char('\r') || text.at(i) == QLatin1Char('\n')) {
                segmentSymbolEnd.push_back(lastSymbolEnd);
                lastSymbolEnd = -1;
                ++segment;
            } else if (isCodeSymbol(text.at(i).unicode())) {
                lastSymbolEnd = i + 1;
            }
        }
    }

    qsizetype count = 0;
    qsizetype position = 0;
    while (position <= n && count < limit) {
        // The next line start at or after `position`.
        qsizetype q = position;
        while (q <= n && !isLineStart(text, q))
            ++q;
        if (q > n)
            break;
        // \s* is greedy and the keyword is not space, so it must start where the space ends;
        // every line start inside that space gives the same answer.
        qsizetype w = q;
        while (w < n && isSpaceUnit(text.at(w).unicode()))
            ++w;
        const qsizetype keyword = w < n ? keywordAt(text, w) : 0;
        if (keyword > 0 && isWordBoundaryAfterKeyword(text, w + keyword)) {
            const qsizetype afterKeyword = w + keyword;
            const qsizetype symbolEnd = segmentSymbolEnd[size_t(segmentOfIndex[size_t(afterKeyword)])];
            if (symbolEnd > afterKeyword) {
                ++count;
                position = symbolEnd;
                continue;
            }
        }
        position = std::max(w, q + 1);
    }
    return count;
}

} // namespace lumavoce
