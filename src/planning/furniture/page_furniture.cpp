#include "planning/furniture/page_furniture.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/regular_expression.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumavoce {

namespace {

std::optional<RegularExpression> compiledPattern(const QString& pattern)
{
    auto compiled = makeRegularExpression(pattern, RegularExpressionOption::caseInsensitive);
    Q_ASSERT(compiled);
    if (!compiled)
        return std::nullopt;
    return *compiled;
}

const std::optional<RegularExpression>& pageNumberPattern()
{
    static const std::optional<RegularExpression> pattern =
        compiledPattern(QStringLiteral("^(?:page\\s*)?([0-9]{1,5})(?:\\s*(?:of|/)\\s*[0-9]{1,5})?$"));
    return pattern;
}

const std::optional<RegularExpression>& romanPageNumberPattern()
{
    static const std::optional<RegularExpression> pattern = compiledPattern(QStringLiteral("^[ivxlcdm]{1,8}$"));
    return pattern;
}

const std::optional<RegularExpression>& pageCounterPattern()
{
    static const std::optional<RegularExpression> pattern =
        compiledPattern(QStringLiteral("\\bpage\\s*[0-9]{1,5}\\s*(?:of|/)\\s*[0-9]{1,5}\\s*$"));
    return pattern;
}

// A normal form has single spaces, so no page number is longer than "page 12345 of 12345"; a
// longer line skips the pattern (and its cost on long lines) with the same answer.
constexpr qsizetype longestPageNumberForm = 32;

bool isUpperCaseLetter(char32_t scalar)
{
    const GeneralCategory category = generalCategory(scalar);
    return category == GeneralCategory::uppercaseLetter || category == GeneralCategory::titlecaseLetter;
}

template<typename Visit>
void forEachScalar(const QString& text, Visit visit)
{
    for (qsizetype index = 0; index < text.size();) {
        const char32_t scalar = scalarAt(text, index);
        visit(scalar);
        index += utf16Length(scalar);
    }
}

bool containsLetterOrMark(const QString& text)
{
    bool found = false;
    forEachScalar(text, [&](char32_t scalar) { found = found || isLetterOrMark(scalar); });
    return found;
}

const QStringList& noticePhrases()
{
    static const QStringList phrases = {QStringLiteral("all rights reserved"), QStringLiteral("confidential"),
                                        QStringLiteral("copyright"), QStringLiteral("draft")};
    return phrases;
}

// Per page: the indexes (into the page's line list) of its non-empty lines and which are edges.
struct EdgeLine {
    qsizetype position = 0; // in the page's line list
    bool top = false;
    bool bottom = false;
    std::optional<QString> key; // computed once, for edge lines that are not page numbers
};

} // namespace

QString furnitureNormalForm(const QString& text)
{
    return splitAtWhitespace(lowercased(text)).join(u' ');
}

qint64 minimumRepeatedPageCount(qint64 pageCount, double edgePageFraction)
{
    const double share = std::ceil(edgePageFraction * double(pageCount));
    const qint64 count = std::isfinite(share) ? qint64(share) : pageCount;
    return std::max<qint64>(2, count);
}

bool isPageNumberLine(const QString& text, qint64 pageIndex, bool bottomEdge)
{
    const QString normal = furnitureNormalForm(text);
    if (normal.size() > longestPageNumberForm)
        return false;
    const std::optional<RegularExpression>& number = pageNumberPattern();
    if (number) {
        if (const auto match = number->firstMatch(normal); match && match->range() == TextRange{0, normal.size()}) {
            if (bottomEdge || normal.startsWith(u"page"))
                return true;
            bool parsed = false;
            const qint64 value = match->captured(1).toLongLong(&parsed);
            return parsed && value == pageIndex + 1;
        }
    }
    const std::optional<RegularExpression>& roman = romanPageNumberPattern();
    return bottomEdge && roman && roman->matchesEntirely(normal);
}

std::optional<QString> repeatedEdgeKey(const QString& text)
{
    const QString trimmed = trimmedText(text);
    if (trimmed.size() < 3)
        return std::nullopt;
    for (const QChar mark : {u'.', u'!', u'?', u';'}) {
        if (trimmed.contains(mark))
            return std::nullopt;
    }
    const qsizetype characters = composedCharacterCount(trimmed);
    if (characters < 3 || characters > 100)
        return std::nullopt;
    if (!containsLetterOrMark(trimmed))
        return std::nullopt;

    qsizetype letters = 0;
    qsizetype upperCase = 0;
    forEachScalar(trimmed, [&](char32_t scalar) {
        if (isLetterOrMark(scalar)) {
            ++letters;
            if (isUpperCaseLetter(scalar))
                ++upperCase;
        }
    });
    qsizetype letterWords = 0;
    qsizetype capitalisedWords = 0;
    for (const QString& word : splitAtWhitespace(trimmed)) {
        if (!containsLetterOrMark(word))
            continue;
        ++letterWords;
        if (isUpperCaseLetter(scalarAt(word, 0)))
            ++capitalisedWords;
    }

    const QString candidate = furnitureNormalForm(trimmed);
    const std::optional<RegularExpression>& counter = pageCounterPattern();
    const bool qualifies = (counter && counter->containsMatch(candidate)) || double(upperCase) / double(letters) >= 0.65
        || (double(capitalisedWords) / double(std::max<qsizetype>(1, letterWords)) >= 0.75 && characters > 5)
        || std::any_of(noticePhrases().begin(), noticePhrases().end(),
                       [&](const QString& phrase) { return candidate.contains(phrase); });
    if (!qualifies || !containsLetterOrMark(candidate))
        return std::nullopt;
    if (!counter)
        return candidate;
    return counter->replacingAllMatches(candidate, QStringLiteral("page # of #")).value_or(candidate);
}

PageFurnitureMap pageFurniture(const QList<SourcePage>& pages, const SourceLinesByPage& lines, qint64 edgeLineLimit,
                               double edgePageFraction)
{
    PageFurnitureMap furniture;
    const QList<SourceLine> noLines;
    auto linesOf = [&](qint64 pageIndex) -> const QList<SourceLine>& {
        const auto found = lines.constFind(pageIndex);
        return found == lines.cend() ? noLines : *found;
    };

    // Pass 1: page numbers, and the pages on which each edge text appears.
    QHash<QString, QSet<qint64>> topPages;
    QHash<QString, QSet<qint64>> bottomPages;
    std::vector<std::vector<EdgeLine>> edges(size_t(pages.size()));
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const qint64 pageIndex = pages.at(p).pageIndex;
        const QList<SourceLine>& pageLines = linesOf(pageIndex);
        std::vector<qsizetype> nonEmpty;
        for (qsizetype i = 0; i < pageLines.size(); ++i) {
            if (pageLines.at(i).sourceRange.length > 0)
                nonEmpty.push_back(i);
        }
        const qsizetype count = qsizetype(nonEmpty.size());
        const qsizetype limit = qsizetype(std::max<qint64>(0, edgeLineLimit));
        std::vector<EdgeLine>& pageEdges = edges[size_t(p)];
        for (qsizetype n = 0; n < count; ++n) {
            const bool top = n < limit;
            const bool bottom = n >= count - limit;
            if (!top && !bottom)
                continue;
            EdgeLine edge{nonEmpty[size_t(n)], top, bottom, std::nullopt};
            const SourceLine& line = pageLines.at(edge.position);
            if (isPageNumberLine(line.sourceText, pageIndex, bottom)) {
                furniture.insert(LineAddress{pageIndex, line.index}, SkippedSourceReason::standalonePageNumber);
            } else if ((edge.key = repeatedEdgeKey(line.sourceText))) {
                if (top)
                    topPages[*edge.key].insert(pageIndex);
                if (bottom)
                    bottomPages[*edge.key].insert(pageIndex);
            }
            pageEdges.push_back(std::move(edge));
        }
    }

    // Pass 2: running headers and footers.
    const qint64 minimumPages = minimumRepeatedPageCount(pages.size(), edgePageFraction);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const qint64 pageIndex = pages.at(p).pageIndex;
        const QList<SourceLine>& pageLines = linesOf(pageIndex);
        for (const EdgeLine& edge : edges[size_t(p)]) {
            if (!edge.key)
                continue;
            const LineAddress address{pageIndex, pageLines.at(edge.position).index};
            if (edge.top && topPages.value(*edge.key).size() >= minimumPages)
                furniture.insert(address, SkippedSourceReason::repeatedHeader);
            else if (edge.bottom && bottomPages.value(*edge.key).size() >= minimumPages)
                furniture.insert(address, SkippedSourceReason::repeatedFooter);
        }
    }

    // Pass 3: a long line repeated right after itself was extracted twice.
    for (const SourcePage& page : pages) {
        std::optional<QString> previous;
        for (const SourceLine& line : linesOf(page.pageIndex)) {
            const LineAddress address{page.pageIndex, line.index};
            if (line.sourceRange.length == 0 || furniture.contains(address)) {
                previous.reset();
                continue;
            }
            const QString normal = furnitureNormalForm(line.sourceText);
            if (previous && composedCharacterCount(line.sourceText) >= 20 && normal == *previous) {
                furniture.insert(address, SkippedSourceReason::duplicateExtraction);
                continue;
            }
            previous = normal;
        }
    }
    return furniture;
}

} // namespace lumavoce
