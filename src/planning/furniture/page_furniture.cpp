#include "planning/furniture/page_furniture.h"

#include "foundation/ordered_parallel.h"
#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/regular_expression.h"
#include "platform/text/roman_numerals.h"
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
        compiledPattern(QStringLiteral("^(?:page\\s*)?([0-9]{1,5})(\\s*(?:of|/)\\s*[0-9]{1,5})?$"));
    return pattern;
}

const std::optional<RegularExpression>& romanPageNumberPattern()
{
    static const std::optional<RegularExpression> pattern = compiledPattern(QStringLiteral("^[ivxlcdm]{1,8}$"));
    return pattern;
}

// A URL or a bare domain, as footers print them.
const std::optional<RegularExpression>& webAddressPattern()
{
    static const std::optional<RegularExpression> pattern = compiledPattern(QStringLiteral(
        "(?:https?://|www\\.)\\S+|\\b[a-z0-9-]+(?:\\.[a-z0-9-]+)*\\.(?:com|org|net|edu|gov|io|info)\\b"));
    return pattern;
}

// The value of a word of a normal form that is a page number a running head may print: one to
// five digits, or a Roman numeral of up to eight letters ("xiv preface", "preface xv").
std::optional<qint64> headPageNumberValue(QStringView word)
{
    if (word.isEmpty())
        return std::nullopt;
    if (word.size() <= 5 && std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return word.toLongLong();
    if (word.size() > 8)
        return std::nullopt;
    if (const std::optional<int> value = canonicalRomanNumeralValue(word.toString().toUpper()))
        return *value;
    return std::nullopt;
}

bool isHeadPageNumber(QStringView word)
{
    return headPageNumberValue(word).has_value();
}

// Words that name a part of a book: "Chapter 3" at the top of a one-page chapter is its heading,
// not a running head with its page number.
bool isSectionWord(const QString& word)
{
    static const QSet<QString> words{u"chapter"_qs,  u"part"_qs,   u"section"_qs, u"book"_qs, u"volume"_qs,
                                     u"appendix"_qs, u"lesson"_qs, u"lecture"_qs, u"unit"_qs, u"act"_qs};
    return words.contains(word);
}

// A page counter at the start or the end of a running head ("Chapter 2 3 / 244").
const std::optional<RegularExpression>& headPageCounterPattern()
{
    static const std::optional<RegularExpression> pattern =
        compiledPattern(QStringLiteral("^[0-9]{1,5} ?/ ?[0-9]{1,5}(?= )|(?<= )[0-9]{1,5} ?/ ?[0-9]{1,5}$"));
    return pattern;
}

// A page number printed at the start or the end of a running head ("PIRACY 77", "78 Piracy",
// "xiv PREFACE", "Chapter 2 3 / 244"), folded to "#" so that the head reads the same on every
// page. `normal` is a normal form (single spaces).
QString foldingHeadPageNumbers(const QString& text)
{
    QString normal = text;
    if (normal.contains(u'/')) {
        if (const std::optional<RegularExpression>& counter = headPageCounterPattern())
            normal = counter->replacingAllMatches(normal, QStringLiteral("#")).value_or(normal);
    }
    const qsizetype firstSpace = normal.indexOf(u' ');
    if (firstSpace < 0)
        return normal;
    const qsizetype lastSpace = normal.lastIndexOf(u' ');
    QString folded = normal;
    if (isHeadPageNumber(QStringView(normal).mid(lastSpace + 1)))
        folded.replace(lastSpace + 1, normal.size() - lastSpace - 1, QStringLiteral("#"));
    if (isHeadPageNumber(QStringView(normal).left(firstSpace)))
        folded.replace(0, firstSpace, QStringLiteral("#"));
    return folded;
}

// A running head printed with its page number at one end ("xiv preface", "preface xv"): the rest
// of its normal form and the number.
struct NumberedHead {
    QString stem;
    qint64 number = 0;
};

// Heads printed with their page number are counted by their edge (top or not), the rest of the
// head and the number less the page index.
struct NumberedHeadKey {
    bool top = false;
    QString stem;
    qint64 offset = 0;

    bool operator==(const NumberedHeadKey&) const = default;
};

size_t qHash(const NumberedHeadKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.top, key.stem, key.offset);
}

std::optional<NumberedHead> numberedHead(const QString& normal)
{
    const qsizetype firstSpace = normal.indexOf(u' ');
    if (firstSpace < 0)
        return std::nullopt;
    const qsizetype lastSpace = normal.lastIndexOf(u' ');
    NumberedHead head;
    if (const std::optional<qint64> last = headPageNumberValue(QStringView(normal).mid(lastSpace + 1))) {
        head = {normal.left(lastSpace), *last};
    } else if (const std::optional<qint64> first = headPageNumberValue(QStringView(normal).left(firstSpace))) {
        head = {normal.mid(firstSpace + 1), *first};
    } else {
        return std::nullopt;
    }
    if (isSectionWord(head.stem))
        return std::nullopt;
    return head;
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

// A letter of a script with letter case (Latin, Greek, Cyrillic...); Japanese, Chinese, Arabic
// and most other scripts have none, and their heads cannot be told by capitals.
bool isCasedLetter(char32_t scalar)
{
    const GeneralCategory category = generalCategory(scalar);
    return category == GeneralCategory::uppercaseLetter || category == GeneralCategory::titlecaseLetter
        || category == GeneralCategory::lowercaseLetter;
}

// Whether a ".", "!", "?" or ";" ends a sentence inside the line: followed by white space and a
// further word. A period inside a number, a version or an address is followed by no space, and
// one after a section number ("2.", "2.5.") ends no sentence.
bool endsSentenceInside(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const QChar mark = text.at(i);
        if (mark != u'.' && mark != u'!' && mark != u'?' && mark != u';')
            continue;
        qsizetype next = i + 1;
        while (next < text.size() && text.at(next).isSpace())
            ++next;
        if (next == i + 1 || next >= text.size())
            continue;
        if (mark == u'.' && i > 0 && text.at(i - 1).isDigit())
            continue;
        if (isLetterOrMark(scalarAt(text, next)) || text.at(next).isDigit())
            return true;
    }
    return false;
}

// A head whatever its letter case ("Binary packages", "Memcheck: a memory error detector",
// "fonts-conf"): a few words, no comma and no closing punctuation, and a capital first unless it
// is very short, unlike the body lines around it.
constexpr qsizetype maximumRunningHeadWords = 10;
constexpr qsizetype maximumLowerCaseHeadWords = 3;

bool mayBeRunningHead(const QString& trimmed, qsizetype letterWords)
{
    if (letterWords > maximumRunningHeadWords || trimmed.contains(u','))
        return false;
    const QChar last = trimmed.back();
    if (last == u'.' || last == u'!' || last == u'?' || last == u';' || last == u':')
        return false;
    if (letterWords <= maximumLowerCaseHeadWords)
        return true;
    for (qsizetype index = 0; index < trimmed.size();) {
        const char32_t scalar = scalarAt(trimmed, index);
        if (isLetterOrMark(scalar))
            return isUpperCaseLetter(scalar);
        index += utf16Length(scalar);
    }
    return false;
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
    bool looksLikeHead = false; // the key passes the letter-case tests
    // A head with its page number at one end, and that number less the page index.
    std::optional<QString> numberedStem;
    qint64 numberOffset = 0;
};

// A page counter, "3 / 244", alone on its line; full-width digits and slash as CJK books set them.
struct PageCounter {
    qint64 number = 0;
    qint64 total = 0;
};

std::optional<PageCounter> pageCounter(const QString& text)
{
    if (text.size() > longestPageNumberForm)
        return std::nullopt;
    qsizetype index = 0;
    const auto skipSpaces = [&] {
        while (index < text.size() && isWhitespaceUnit(text.at(index).unicode()))
            ++index;
    };
    const auto number = [&]() -> std::optional<qint64> {
        qint64 value = 0;
        const qsizetype start = index;
        for (; index < text.size() && index - start < 6; ++index) {
            const char16_t unit = text.at(index).unicode();
            if (unit >= u'0' && unit <= u'9')
                value = value * 10 + (unit - u'0');
            else if (unit >= 0xFF10 && unit <= 0xFF19)
                value = value * 10 + (unit - 0xFF10);
            else
                break;
        }
        if (index == start || index - start > 5)
            return std::nullopt;
        return value;
    };
    skipSpaces();
    const std::optional<qint64> first = number();
    skipSpaces();
    if (!first || index >= text.size() || (text.at(index) != u'/' && text.at(index).unicode() != 0xFF0F))
        return std::nullopt;
    ++index;
    skipSpaces();
    const std::optional<qint64> second = number();
    skipSpaces();
    if (!second || index != text.size() || *first < 1 || *first > *second)
        return std::nullopt;
    return PageCounter{*first, *second};
}

// The number of a (trimmed) line that is nothing but a number of one to five digits.
std::optional<qint64> bareNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Pages whose printed numbers are offset from their indexes by the same constant (front matter
// numbered apart) on at least this many pages have their top numbers taken as page numbers.
constexpr qsizetype minimumOffsetPageNumbers = 3;

// A running head that names the current chapter recurs on only a part of the book: the same
// edge text on this many pages in a row (or on this many left or right pages in a row) is one.
constexpr qint64 runningHeadRun = 3;

// Whether a line lies in a block that extraction set as a heading (large type): a chapter
// heading such as "Chapter 3", whose number is no page number even where every chapter is one
// page long.
bool liesInHeadingBlock(const SourcePage& page, const SourceRange& line)
{
    if (!page.textBlocks)
        return false;
    return std::any_of(page.textBlocks->begin(), page.textBlocks->end(), [&](const SourceTextBlock& block) {
        return block.role == SourceTextBlockRole::heading && block.sourceRange.location <= line.location
            && line.end() <= block.sourceRange.end();
    });
}

// Line numbers count up by one, or by a constant up to ten (every fifth line numbered); three
// in a row make a column.
constexpr qsizetype minimumLineNumberRun = 3;
constexpr qint64 maximumLineNumberStep = 10;

bool hasRunOfPages(const QSet<qint64>& pages)
{
    if (qint64(pages.size()) < runningHeadRun)
        return false;
    for (const qint64 page : pages) {
        for (const qint64 step : {1, 2}) {
            qint64 length = 1;
            while (length < runningHeadRun && pages.contains(page + step * length))
                ++length;
            if (length == runningHeadRun)
                return true;
        }
    }
    return false;
}

} // namespace

QString furnitureNormalForm(const QString& text)
{
    // Lower case with its runs of white space as single spaces, none at either end, in one pass
    // (no white space lies outside the basic plane, so units can be tested alone).
    const QString lower = lowercased(text);
    QString normal;
    normal.reserve(lower.size());
    bool pendingSpace = false;
    for (const QChar unit : lower) {
        if (isWhitespaceUnit(unit.unicode())) {
            pendingSpace = !normal.isEmpty();
            continue;
        }
        if (pendingSpace)
            normal += u' ';
        pendingSpace = false;
        normal += unit;
    }
    return normal;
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
            // A counter ("3 / 244", "22 of 86") is a page number at either edge, whatever its offset.
            if (bottomEdge || normal.startsWith(u"page") || !match->captured(2).isEmpty())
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
    return edgeKey(text, true);
}

std::optional<QString> edgeKey(const QString& text, bool foldHeadPageNumber)
{
    std::optional<EdgeKey> key = classifiedEdgeKey(text, foldHeadPageNumber);
    if (!key || !key->looksLikeHead)
        return std::nullopt;
    return std::move(key->key);
}

std::optional<EdgeKey> classifiedEdgeKey(const QString& text, bool foldHeadPageNumber)
{
    const QString trimmed = trimmedText(text);
    if (trimmed.size() < 3 || endsSentenceInside(trimmed))
        return std::nullopt;
    const qsizetype characters = composedCharacterCount(trimmed);
    if (characters < 3 || characters > 100)
        return std::nullopt;
    if (!containsLetterOrMark(trimmed))
        return std::nullopt;

    qsizetype letters = 0;
    qsizetype upperCase = 0;
    qsizetype casedLetters = 0;
    forEachScalar(trimmed, [&](char32_t scalar) {
        if (isLetterOrMark(scalar)) {
            ++letters;
            if (isUpperCaseLetter(scalar))
                ++upperCase;
            if (isCasedLetter(scalar))
                ++casedLetters;
        }
    });
    qsizetype letterWords = 0;
    qsizetype capitalisedWords = 0;
    for (const QString& word : splitAtWhitespace(trimmed)) {
        if (!containsLetterOrMark(word))
            continue;
        ++letterWords;
        // A word that opens with a letter of a script without case cannot fail the test.
        const char32_t first = scalarAt(word, 0);
        if (isUpperCaseLetter(first) || (isLetterOrMark(first) && !isCasedLetter(first)))
            ++capitalisedWords;
    }

    const QString candidate = furnitureNormalForm(trimmed);
    const std::optional<RegularExpression>& counter = pageCounterPattern();
    const std::optional<RegularExpression>& address = webAddressPattern();
    // The capitalisation tests apply only where the script has letter case.
    const bool qualifies = (counter && counter->containsMatch(candidate)) || casedLetters == 0
        || double(upperCase) / double(letters) >= 0.65
        || (double(capitalisedWords) / double(std::max<qsizetype>(1, letterWords)) >= 0.75 && characters > 5)
        || std::any_of(noticePhrases().begin(), noticePhrases().end(),
                       [&](const QString& phrase) { return candidate.contains(phrase); })
        || (address && address->containsMatch(candidate));
    if (!containsLetterOrMark(candidate) || (!qualifies && !mayBeRunningHead(trimmed, letterWords)))
        return std::nullopt;
    QString key = candidate;
    if (counter)
        key = counter->replacingAllMatches(key, QStringLiteral("page # of #")).value_or(key);
    if (foldHeadPageNumber)
        key = foldingHeadPageNumbers(key);
    return EdgeKey{std::move(key), qualifies};
}

namespace {

// What the first pass finds of one edge line.
enum class EdgeFinding { none, pageNumber, bareNumber, key };

struct PageEdges {
    std::vector<EdgeLine> edges;
    std::vector<EdgeFinding> findings; // one per edge
    std::vector<qint64> numbers;       // one per edge: the bare number, when found
    // Every line of the page that is a counter: its position in the line list and the counter.
    std::vector<std::pair<qsizetype, PageCounter>> counters;
};

// Pass 1 on one page: its edge lines, and which are page numbers, bare numbers or candidate
// running heads (with their key).
PageEdges pageEdges(const SourcePage& page, const QList<SourceLine>& pageLines, qint64 edgeLineLimit)
{
    PageEdges result;
    std::vector<qsizetype> nonEmpty;
    for (qsizetype i = 0; i < pageLines.size(); ++i) {
        if (pageLines.at(i).sourceRange.length > 0)
            nonEmpty.push_back(i);
    }
    const qsizetype count = qsizetype(nonEmpty.size());
    const qsizetype limit = qsizetype(std::max<qint64>(0, edgeLineLimit));
    for (qsizetype n = 0; n < count; ++n) {
        const bool top = n < limit;
        const bool bottom = n >= count - limit;
        if (!top && !bottom)
            continue;
        EdgeLine edge{nonEmpty[size_t(n)], top, bottom, std::nullopt, false, std::nullopt, 0};
        const SourceLine& line = pageLines.at(edge.position);
        EdgeFinding finding = EdgeFinding::none;
        qint64 number = 0;
        if (isPageNumberLine(line.sourceText, page.pageIndex, bottom) || pageCounter(line.sourceText)) {
            finding = EdgeFinding::pageNumber;
        } else if (const std::optional<qint64> bare = bareNumber(line.sourceText)) {
            finding = EdgeFinding::bareNumber;
            number = *bare;
        } else if (std::optional<EdgeKey> key =
                       classifiedEdgeKey(line.sourceText, !liesInHeadingBlock(page, line.sourceRange))) {
            finding = EdgeFinding::key;
            edge.key = std::move(key->key);
            edge.looksLikeHead = key->looksLikeHead;
            if (!liesInHeadingBlock(page, line.sourceRange)) {
                if (const std::optional<NumberedHead> head = numberedHead(furnitureNormalForm(line.sourceText))) {
                    edge.numberedStem = head->stem;
                    edge.numberOffset = head->number - page.pageIndex;
                }
            }
        }
        result.edges.push_back(std::move(edge));
        result.findings.push_back(finding);
        result.numbers.push_back(number);
    }
    // Counters that extraction placed among the body lines.
    for (qsizetype n = limit; n < count - limit; ++n) {
        if (const std::optional<PageCounter> counter = pageCounter(pageLines.at(nonEmpty[size_t(n)]).sourceText))
            result.counters.emplace_back(nonEmpty[size_t(n)], *counter);
    }
    return result;
}

// Passes 1 and 2 over the book: pages' edge findings are added in page order, then judged.
class EdgeJudge {
public:
    explicit EdgeJudge(qsizetype pageCount)
        : m_edges(size_t(pageCount))
    {
    }

    // Pass 1, one page (the p-th) at a time, in order.
    void add(qsizetype p, qint64 pageIndex, const QList<SourceLine>& pageLines, PageEdges&& page)
    {
        for (size_t e = 0; e < page.edges.size(); ++e) {
            const EdgeLine& edge = page.edges[e];
            const LineAddress address{pageIndex, pageLines.at(edge.position).index};
            switch (page.findings[e]) {
            case EdgeFinding::pageNumber:
                m_furniture.insert(address, SkippedSourceReason::standalonePageNumber);
                break;
            case EdgeFinding::bareNumber:
                m_topNumbersByOffset[page.numbers[e] - pageIndex].append(address);
                break;
            case EdgeFinding::key:
                if (edge.top)
                    m_topPages[*edge.key].insert(pageIndex);
                if (edge.bottom)
                    m_bottomPages[*edge.key].insert(pageIndex);
                if (edge.looksLikeHead)
                    m_headLike.insert(*edge.key);
                if (edge.numberedStem) {
                    if (edge.top)
                        m_numberedHeads[{true, *edge.numberedStem, edge.numberOffset}].insert(pageIndex);
                    if (edge.bottom)
                        m_numberedHeads[{false, *edge.numberedStem, edge.numberOffset}].insert(pageIndex);
                }
                break;
            case EdgeFinding::none:
                break;
            }
        }
        for (const auto& [position, counter] : page.counters) {
            const LineAddress address{pageIndex, pageLines.at(position).index};
            m_countersBySequence[{counter.number - pageIndex, counter.total}].append(address);
        }
        m_edges[size_t(p)] = std::move(page.edges);
    }

    // Offset page numbers, then pass 2: running headers and footers, on the book's share of
    // pages or in a run of pages.
    template<typename LinesOf>
    PageFurnitureMap judge(const QList<SourcePage>& pages, LinesOf linesOf, double edgePageFraction) &&
    {
        for (const QList<LineAddress>& numbers : std::as_const(m_topNumbersByOffset)) {
            if (numbers.size() < minimumOffsetPageNumbers)
                continue;
            for (const LineAddress& address : numbers)
                m_furniture.insert(address, SkippedSourceReason::standalonePageNumber);
        }
        for (const QList<LineAddress>& counters : std::as_const(m_countersBySequence)) {
            QSet<qint64> counted;
            for (const LineAddress& address : counters)
                counted.insert(address.pageIndex);
            if (counted.size() < minimumOffsetPageNumbers)
                continue;
            for (const LineAddress& address : counters)
                m_furniture.insert(address, SkippedSourceReason::standalonePageNumber);
        }

        const qint64 minimumPages = minimumRepeatedPageCount(pages.size(), edgePageFraction);
        QHash<QString, bool> topRuns;
        QHash<QString, bool> bottomRuns;
        const auto recurs = [&](const QHash<QString, QSet<qint64>>& byKey, QHash<QString, bool>& runs,
                                const QString& key) {
            const auto found = byKey.constFind(key);
            if (found == byKey.cend())
                return false;
            if (found->size() >= minimumPages && m_headLike.contains(key))
                return true;
            auto run = runs.constFind(key);
            if (run == runs.cend())
                run = runs.insert(key, hasRunOfPages(*found));
            return *run;
        };
        // A head with its page number recurs on a neighbouring page (the next one, or the next
        // page on the same side of a spread) with the same text and the number in step.
        const auto numberedRecurs = [&](bool top, const EdgeLine& edge, qint64 pageIndex) {
            if (!edge.numberedStem)
                return false;
            const auto found = m_numberedHeads.constFind({top, *edge.numberedStem, edge.numberOffset});
            if (found == m_numberedHeads.cend())
                return false;
            for (const qint64 distance : {1, 2}) {
                if (found->contains(pageIndex - distance) || found->contains(pageIndex + distance))
                    return true;
            }
            return false;
        };
        for (qsizetype p = 0; p < pages.size(); ++p) {
            const qint64 pageIndex = pages.at(p).pageIndex;
            const QList<SourceLine>& pageLines = linesOf(pageIndex);
            for (const EdgeLine& edge : m_edges[size_t(p)]) {
                if (!edge.key)
                    continue;
                const LineAddress address{pageIndex, pageLines.at(edge.position).index};
                if (edge.top && (recurs(m_topPages, topRuns, *edge.key) || numberedRecurs(true, edge, pageIndex)))
                    m_furniture.insert(address, SkippedSourceReason::repeatedHeader);
                else if (edge.bottom
                         && (recurs(m_bottomPages, bottomRuns, *edge.key) || numberedRecurs(false, edge, pageIndex)))
                    m_furniture.insert(address, SkippedSourceReason::repeatedFooter);
            }
        }
        return std::move(m_furniture);
    }

private:
    PageFurnitureMap m_furniture;
    QHash<QString, QSet<qint64>> m_topPages;
    QHash<QString, QSet<qint64>> m_bottomPages;
    QHash<qint64, QList<LineAddress>> m_topNumbersByOffset;
    // Keys that looked like a head or a foot on some page (the others count only in a run).
    QSet<QString> m_headLike;
    // Counters among the body lines by (number - page index, total).
    QHash<std::pair<qint64, qint64>, QList<LineAddress>> m_countersBySequence;
    // Pages of heads printed with their page number, by edge (top or not), the rest of the head
    // and the number less the page index.
    QHash<NumberedHeadKey, QSet<qint64>> m_numberedHeads;
    std::vector<std::vector<EdgeLine>> m_edges;
};

} // namespace

QHash<qint64, SkippedSourceReason> pageLineFurniture(qint64 pageIndex, const QList<SourceLine>& lines,
                                                     const PageFurnitureMap& edges)
{
    QHash<qint64, SkippedSourceReason> furniture;
    if (!edges.isEmpty()) {
        for (const SourceLine& line : lines) {
            const auto found = edges.constFind(LineAddress{pageIndex, line.index});
            if (found != edges.cend())
                furniture.insert(line.index, *found);
        }
    }

    // Pass 3: margin line numbers ("1", "2", "3" ... or "5", "10", "15" ...), which extraction
    // delivers as a column of lines of their own before or after the body lines they number.
    std::vector<std::pair<qint64, qint64>> run; // consecutive non-empty number lines: index, number
    qint64 step = 0;
    const auto closeRun = [&] {
        if (qsizetype(run.size()) >= minimumLineNumberRun) {
            for (const auto& [index, number] : run)
                furniture.insert(index, SkippedSourceReason::marginLineNumber);
        }
        run.clear();
        step = 0;
    };
    for (const SourceLine& line : lines) {
        if (line.sourceRange.length == 0)
            continue;
        const std::optional<qint64> number = bareNumber(line.sourceText);
        if (!number || furniture.contains(line.index)) {
            closeRun();
            continue;
        }
        if (!run.empty()) {
            const qint64 difference = *number - run.back().second;
            if (difference < 1 || difference > maximumLineNumberStep || (step != 0 && difference != step)) {
                closeRun();
            } else {
                step = difference;
            }
        }
        run.emplace_back(line.index, *number);
    }
    closeRun();

    // Pass 4: a long line repeated right after itself was extracted twice.
    std::optional<QString> previous;
    for (const SourceLine& line : lines) {
        if (line.sourceRange.length == 0 || furniture.contains(line.index)) {
            previous.reset();
            continue;
        }
        const QString normal = furnitureNormalForm(line.sourceText);
        if (previous && composedCharacterCount(line.sourceText) >= 20 && normal == *previous) {
            furniture.insert(line.index, SkippedSourceReason::duplicateExtraction);
            continue;
        }
        previous = normal;
    }
    return furniture;
}

BookFurniture bookFurniture(const QList<SourcePage>& pages, qint64 edgeLineLimit, double edgePageFraction,
                            const ParallelOptions& parallel, std::chrono::nanoseconds* lineTime)
{
    struct PageLines {
        QList<SourceLine> lines;
        PageEdges edges;
        std::chrono::nanoseconds lineTime{0};
    };
    BookFurniture book;
    book.lines.reserve(pages.size());
    EdgeJudge judge(pages.size());
    forEachInOrderBatched(
        pages.size(), parallel,
        [&](qsizetype p) {
            const SourcePage& page = pages.at(p);
            PageLines made;
            const auto start = std::chrono::steady_clock::now();
            made.lines = sourceLines(page.canonicalText);
            made.lineTime = std::chrono::steady_clock::now() - start;
            made.edges = pageEdges(page, made.lines, edgeLineLimit);
            return made;
        },
        [&](qsizetype p, PageLines&& made) {
            const qint64 pageIndex = pages.at(p).pageIndex;
            judge.add(p, pageIndex, made.lines, std::move(made.edges));
            book.lines.insert(pageIndex, std::move(made.lines));
            if (lineTime)
                *lineTime += made.lineTime;
            return true;
        });
    const QList<SourceLine> noLines;
    const SourceLinesByPage& lines = book.lines;
    book.edges = std::move(judge).judge(
        pages,
        [&](qint64 pageIndex) -> const QList<SourceLine>& {
            const auto found = lines.constFind(pageIndex);
            return found == lines.cend() ? noLines : *found;
        },
        edgePageFraction);
    return book;
}

PageFurnitureMap pageFurniture(const QList<SourcePage>& pages, const SourceLinesByPage& lines, qint64 edgeLineLimit,
                               double edgePageFraction)
{
    const QList<SourceLine> noLines;
    auto linesOf = [&](qint64 pageIndex) -> const QList<SourceLine>& {
        const auto found = lines.constFind(pageIndex);
        return found == lines.cend() ? noLines : *found;
    };
    EdgeJudge judge(pages.size());
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const qint64 pageIndex = pages.at(p).pageIndex;
        judge.add(p, pageIndex, linesOf(pageIndex), pageEdges(pages.at(p), linesOf(pageIndex), edgeLineLimit));
    }
    PageFurnitureMap furniture = std::move(judge).judge(pages, linesOf, edgePageFraction);

    // Passes 3 and 4 look at one page at a time and add no line of another page (every address
    // names its page); no line gets two reasons, so the page-by-page result is the whole one.
    PageFurnitureMap added;
    for (const SourcePage& page : pages) {
        const QHash<qint64, SkippedSourceReason> lineFurniture =
            pageLineFurniture(page.pageIndex, linesOf(page.pageIndex), furniture);
        for (auto it = lineFurniture.cbegin(); it != lineFurniture.cend(); ++it)
            added.insert(LineAddress{page.pageIndex, it.key()}, it.value());
    }
    furniture.insert(added);
    return furniture;
}

} // namespace lumavoce
