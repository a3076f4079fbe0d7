#include "planning/furniture/page_furniture.h"

#include "documents/semantic_ranges.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using Reason = SkippedSourceReason;

// Pages made of the given lines (joined with line feeds), indexed 0, 1, ...; the result lists the
// furniture as (page, line) -> reason.
PageFurnitureMap furnitureOf(const QList<QStringList>& pageLines, qint64 edgeLines = 2, double share = 0.75)
{
    QList<SourcePage> pages;
    SourceLinesByPage lines;
    for (qsizetype i = 0; i < pageLines.size(); ++i) {
        SourcePage page;
        page.pageIndex = i;
        page.canonicalText = pageLines.at(i).join(u'\n');
        lines.insert(i, sourceLines(page.canonicalText));
        pages.append(page);
    }
    return pageFurniture(pages, lines, edgeLines, share);
}

// A page of body text with the given first and last lines.
QStringList pageWith(const QString& first, const QString& last)
{
    QStringList lines;
    if (!first.isNull())
        lines << first;
    lines << u"It was a bright cold day in April, and the clocks"_qs
          << u"were striking thirteen as he slipped through the door"_qs
          << u"of the building, though not quickly enough."_qs;
    if (!last.isNull())
        lines << last;
    return lines;
}

TEST(PageFurnitureTest, PageNumberLines)
{
    struct Case {
        QString text;
        qint64 pageIndex;
        bool bottom;
        bool expected;
    };
    const Case cases[] = {
        {u"Page 3 of 10"_qs, 2, true, true},
        {u"Page 3 of 10"_qs, 7, false, true}, // begins with "page": a page number anywhere
        {u"PAGE  3 / 10"_qs, 7, false, true},
        {u"Page12"_qs, 0, false, true},
        {u"3 of 10"_qs, 2, false, true},
        {u"3 of 10"_qs, 5, false, true}, // a counter, offset from the page index
        {u"22 / 86"_qs, 3, false, true},
        {u"12"_qs, 11, false, true},
        {u"12"_qs, 10, false, false},
        {u"12"_qs, 0, true, true},
        {u"123456"_qs, 0, true, false},
        {u"xiv"_qs, 0, true, true},
        {u"XIV"_qs, 0, true, true},
        {u"xiv"_qs, 13, false, false},
        {u"mcmlxxxiv"_qs, 0, true, false}, // nine letters
        {u"Chapter 12"_qs, 11, true, false},
        {u"12 of"_qs, 0, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPageNumberLine(c.text, c.pageIndex, c.bottom), c.expected)
            << c.text.toStdString() << " page " << c.pageIndex << (c.bottom ? " bottom" : " top");
}

TEST(PageFurnitureTest, EdgeKeys)
{
    const QString hundred = QString(u"ABCDEFGHIJ"_qs).repeated(10);
    struct Case {
        QString text;
        std::optional<QString> key;
    };
    const Case cases[] = {
        {u"CHAPTER ONE"_qs, u"chapter one"_qs},
        {u"  The  Long Road\tHome "_qs, u"the long road home"_qs},
        {u"the long road home"_qs, std::nullopt},
        {u"A Study in Scarlet"_qs, u"a study in scarlet"_qs}, // three of four words capitalised
        {u"A study in scarlet"_qs, std::nullopt},
        {u"Confidential"_qs, u"confidential"_qs},
        {u"company confidential"_qs, u"company confidential"_qs},
        {u"Confidential."_qs, u"confidential."_qs}, // the period ends no sentence inside the line
        {u"Is it over? Yes"_qs, std::nullopt},
        {u"Draft; not for circulation"_qs, std::nullopt},
        {u"It Ends. Then Starts"_qs, std::nullopt},
        {u"Python Manual, Release 4.6.2.0"_qs, u"python manual, release 4.6.2.0"_qs},
        {u"Chapter 2. The Archive"_qs, u"chapter 2. the archive"_qs},
        {u"2.5. Priorities"_qs, u"2.5. priorities"_qs},
        {u"https://docs.example.org/manual/"_qs, u"https://docs.example.org/manual/"_qs},
        {u"see example.com"_qs, u"see example.com"_qs},
        {u"PIRACY 77"_qs, u"piracy #"_qs},
        {u"78 Piracy and Its Friends"_qs, u"# piracy and its friends"_qs},
        {u"xiv PREFACE"_qs, u"# preface"_qs},
        {u"\u7b2c\u4e8c\u7ae0 \u65c5 3 / 244"_qs, u"\u7b2c\u4e8c\u7ae0 \u65c5 #"_qs},
        {u"12/244 Binary Packages"_qs, u"# binary packages"_qs},
        {u"PREFACE xv"_qs, u"preface #"_qs},
        {u"MIX AND MATCH"_qs, u"# and match"_qs}, // a Roman numeral first is taken for a page number
        {u"\u7b2c\u4e8c\u7ae0 \u65c5\u306e\u59cb\u307e\u308a"_qs,
         u"\u7b2c\u4e8c\u7ae0 \u65c5\u306e\u59cb\u307e\u308a"_qs},
        {u"\u7b2c\u4e8c\u7ae0\u3002\u65c5"_qs, u"\u7b2c\u4e8c\u7ae0\u3002\u65c5"_qs},
        {u"Annual report, page 3 of 10"_qs, u"annual report, page # of #"_qs},
        {u"Annual report, page 4/10"_qs, u"annual report, page # of #"_qs},
        {u"Smith"_qs, std::nullopt}, // capitalised, but only 5 characters
        {u"ONE"_qs, u"one"_qs},
        {u"AB"_qs, std::nullopt},
        {u"1984"_qs, std::nullopt},
        {hundred, hundred.toLower()},
        {hundred + u"K"_qs, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repeatedEdgeKey(c.text), c.key) << c.text.toStdString();

    // Lines in sentence case are keys that do not look like heads; body lines are no keys.
    EXPECT_EQ(classifiedEdgeKey(u"Binary packages"_qs, true), (EdgeKey{u"binary packages"_qs, false}));
    EXPECT_EQ(classifiedEdgeKey(u"CHAPTER ONE"_qs, true), (EdgeKey{u"chapter one"_qs, true}));
    EXPECT_EQ(classifiedEdgeKey(u"fonts-conf"_qs, true), (EdgeKey{u"fonts-conf"_qs, false}));
    for (const QString& body : {u"binary packages are built here"_qs, u"It was cold, and late"_qs, u"He sat down."_qs,
                                u"One two three four five six seven eight nine ten eleven"_qs, u"see notes:"_qs})
        EXPECT_EQ(classifiedEdgeKey(body, true), std::nullopt) << body.toStdString();
}

TEST(PageFurnitureTest, MinimumPageCount)
{
    const std::pair<qint64, qint64> cases[] = {{1, 2}, {2, 2}, {3, 3}, {4, 3}, {10, 8}, {100, 75}};
    for (const auto& [pages, minimum] : cases)
        EXPECT_EQ(minimumRepeatedPageCount(pages, 0.75), minimum) << pages;
}

TEST(PageFurnitureTest, PageCountersAtTheBottom)
{
    QList<QStringList> pages;
    for (int i = 0; i < 10; ++i)
        pages << pageWith({}, u"Page %1 of 10"_qs.arg(i + 1));
    const PageFurnitureMap furniture = furnitureOf(pages);
    ASSERT_EQ(furniture.size(), 10);
    for (qint64 p = 0; p < 10; ++p)
        EXPECT_EQ(furniture.value({p, 3}), Reason::standalonePageNumber) << p;
}

TEST(PageFurnitureTest, RunningHeadersNeedTheirShareOfPagesOrARun)
{
    struct Case {
        const char* name;
        QList<qint64> withHeader; // of ten pages
        bool marked;
    };
    const Case cases[] = {
        {"eight scattered pages", {0, 1, 3, 4, 5, 7, 8, 9}, true},
        {"seven pages, no three in a row", {0, 1, 3, 4, 6, 7, 9}, false},
        {"three pages in a row", {4, 5, 6}, true},
        {"three right-hand pages in a row", {3, 5, 7}, true},
        {"two pages in a row", {4, 5}, false},
        {"three pages apart", {1, 4, 7}, false},
    };
    for (const Case& c : cases) {
        QList<QStringList> pages;
        for (qint64 i = 0; i < 10; ++i)
            pages << (c.withHeader.contains(i) ? pageWith(u"CHAPTER ONE"_qs, {}) : pageWith({}, {}));
        PageFurnitureMap expected;
        if (c.marked) {
            for (const qint64 p : c.withHeader)
                expected.insert({p, 0}, Reason::repeatedHeader);
        }
        EXPECT_EQ(furnitureOf(pages), expected) << c.name;
    }
}

TEST(PageFurnitureTest, HeadsWithTheirPageNumberOnNeighbouringPages)
{
    // Front and back matter too short for the book's share of pages or a run of three: a head
    // that comes back on the next page, or on the next page of the same side, with its page
    // number in step, is a running head; a chapter heading's number is no page number.
    QList<QStringList> pages;
    for (qint64 i = 0; i < 40; ++i)
        pages << pageWith({}, {});
    const auto head = [&](qint64 page, const QString& text) { pages[page].prepend(text); };
    const auto foot = [&](qint64 page, const QString& text) { pages[page].append(text); };
    head(13, u"xiv PREFACE"_qs);
    head(14, u"PREFACE xv"_qs);
    head(15, u"xvi PREFACE"_qs);
    foot(16, u"17 FREE CULTURE"_qs);
    foot(18, u"19 FREE CULTURE"_qs);
    head(20, u"Chapter 21"_qs);
    head(21, u"Chapter 22"_qs);
    head(24, u"25 NOTES"_qs);
    head(27, u"28 NOTES"_qs); // three pages on
    head(30, u"31 ACKNOWLEDGMENTS"_qs);
    head(31, u"ACKNOWLEDGMENTS 33"_qs); // out of step
    head(33, u"Index 34"_qs);
    head(34, u"Index 35"_qs);
    const PageFurnitureMap expected{{{13, 0}, Reason::repeatedHeader}, {{14, 0}, Reason::repeatedHeader},
                                    {{15, 0}, Reason::repeatedHeader}, {{16, 3}, Reason::repeatedFooter},
                                    {{18, 3}, Reason::repeatedFooter}, {{33, 0}, Reason::repeatedHeader},
                                    {{34, 0}, Reason::repeatedHeader}};
    EXPECT_EQ(furnitureOf(pages), expected);
}

TEST(PageFurnitureTest, HeadsInScriptsWithoutCaseAndOffsetPageNumbers)
{
    // A Japanese head on every page; the page numbers at the top run 5 ahead of the page index
    // (front matter numbered apart), and a lone number that matches no other page stays text.
    const QString head = u"\u7b2c\u4e8c\u7ae0 \u65c5\u306e\u59cb\u307e\u308a"_qs;
    QList<QStringList> pages;
    for (int i = 0; i < 4; ++i)
        pages << pageWith(head, {});
    for (int i = 0; i < 4; ++i)
        pages[i].prepend(QString::number(i + 6));
    pages << QStringList{u"42"_qs, u"Some text on the last page."_qs, u"And more of it."_qs};
    PageFurnitureMap expected;
    for (qint64 p = 0; p < 4; ++p) {
        expected.insert({p, 0}, Reason::standalonePageNumber);
        expected.insert({p, 1}, Reason::repeatedHeader);
    }
    EXPECT_EQ(furnitureOf(pages), expected);
}

TEST(PageFurnitureTest, RunningFootersByLetterCase)
{
    for (const QString& footer : {u"The Long Road Home"_qs, u"the long road home"_qs}) {
        QList<QStringList> pages;
        for (int i = 0; i < 12; ++i)
            pages << pageWith({}, footer);
        const PageFurnitureMap furniture = furnitureOf(pages);
        if (footer.front().isUpper()) {
            ASSERT_EQ(furniture.size(), 12);
            for (qint64 p = 0; p < 12; ++p)
                EXPECT_EQ(furniture.value({p, 3}), Reason::repeatedFooter) << p;
        } else {
            EXPECT_TRUE(furniture.isEmpty());
        }
    }
}

TEST(PageFurnitureTest, HeadsInAnyLetterCaseCountOnlyInARun)
{
    // A chapter's foot in sentence case or lower case, a head with a colon, and front-matter
    // heads with a Roman page number before or after them on left and right pages: furniture
    // where they recur on pages in a row.
    struct Case {
        const char* name;
        QList<qint64> withLine; // of ten pages
        QString (*line)(qint64 page);
        bool top;
        bool marked;
    };
    const auto footer = [](qint64) { return u"Binary packages"_qs; };
    const auto lowerCase = [](qint64) { return u"binary packages"_qs; };
    const auto sentence = [](qint64) { return u"The packages are built."_qs; };
    const auto colon = [](qint64) { return u"Memcheck: a memory error detector"_qs; };
    const auto lowerWords = [](qint64) { return u"the packages are built here"_qs; };
    const auto preface = [](qint64 p) {
        const QString number = canonicalRomanNumeral(int(p) + 10).toLower();
        return p % 2 == 0 ? number + u" PREFACE"_qs : u"PREFACE "_qs + number;
    };
    const auto numbered = [](qint64 p) { return u"Binary packages "_qs + QString::number(p + 20); };
    const Case cases[] = {
        {"sentence-case foot on every page", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, footer, false, true},
        {"sentence-case foot on three pages in a row", {2, 3, 4}, footer, false, true},
        {"sentence-case foot on eight scattered pages", {0, 1, 3, 4, 6, 7, 9}, footer, false, false},
        {"sentence-case foot with its page number", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, numbered, false, true},
        {"lower-case foot on every page", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, lowerCase, false, true},
        {"head with a colon", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, colon, true, true},
        {"long lower-case line on every page", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, lowerWords, false, false},
        {"a sentence on every page", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, sentence, false, false},
        {"roman-numbered heads on facing pages", {0, 1, 2, 3, 4, 5}, preface, true, true},
    };
    for (const Case& c : cases) {
        QList<QStringList> pages;
        for (qint64 i = 0; i < 10; ++i) {
            const bool with = c.withLine.contains(i);
            pages << pageWith(with && c.top ? c.line(i) : QString(), with && !c.top ? c.line(i) : QString());
        }
        PageFurnitureMap expected;
        if (c.marked) {
            for (const qint64 p : c.withLine)
                expected.insert({p, c.top ? 0 : 3}, c.top ? Reason::repeatedHeader : Reason::repeatedFooter);
        }
        EXPECT_EQ(furnitureOf(pages), expected) << c.name;
    }
}

TEST(PageFurnitureTest, PageCountersAmongBodyLines)
{
    // "N / M" where extraction put it among the body lines: a page number where N follows the
    // pages and M stays the same on three pages or more; full-width forms too.
    struct Case {
        const char* name;
        QString (*counter)(qint64 page);
        bool marked;
    };
    const Case cases[] = {
        {"counter following the pages", [](qint64 p) { return u"%1 / 244"_qs.arg(p + 3); }, true},
        {"full-width counter", [](qint64 p) { return QString::number(p + 3) + u"\uff0f244"_qs; }, true},
        {"total changing", [](qint64 p) { return u"%1 / %2"_qs.arg(p + 3).arg(p + 200); }, false},
        {"number not following the pages", [](qint64 p) { return u"%1 / 244"_qs.arg(p * 7 % 5 + 1); }, false},
    };
    for (const Case& c : cases) {
        QList<QStringList> pages;
        for (qint64 i = 0; i < 6; ++i) {
            QStringList lines =
                pageWith(u"First line of the page, set apart"_qs, u"last line of the page, set apart"_qs);
            lines.insert(2, c.counter(i));
            pages << lines;
        }
        PageFurnitureMap expected;
        if (c.marked) {
            for (qint64 p = 0; p < 6; ++p)
                expected.insert({p, 2}, Reason::standalonePageNumber);
        }
        EXPECT_EQ(furnitureOf(pages), expected) << c.name;
    }
}

TEST(PageFurnitureTest, EdgeLinesAndShortDocuments)
{
    // A third line from the top is no edge line; a one-line page's line is both top and bottom
    // (a header first); a single page needs a second one for a header, but has page numbers.
    const PageFurnitureMap deep = furnitureOf({
        {u"one"_qs, u"two"_qs, u"CONFIDENTIAL"_qs, u"three"_qs, u"four"_qs, u"five"_qs},
        {u"one"_qs, u"two"_qs, u"CONFIDENTIAL"_qs, u"three"_qs, u"four"_qs, u"five"_qs},
    });
    EXPECT_TRUE(deep.isEmpty());

    const PageFurnitureMap twoPages = furnitureOf({{u"CONFIDENTIAL"_qs}, {u""_qs, u"CONFIDENTIAL"_qs}});
    EXPECT_EQ(twoPages, (PageFurnitureMap{{{0, 0}, Reason::repeatedHeader}, {{1, 1}, Reason::repeatedHeader}}));

    const PageFurnitureMap onePage = furnitureOf({pageWith(u"CONFIDENTIAL"_qs, u"7"_qs)});
    EXPECT_EQ(onePage, (PageFurnitureMap{{{0, 4}, Reason::standalonePageNumber}}));

    // A text at the top of some pages and at the bottom of others counts separately for each.
    QList<QStringList> split;
    for (int i = 0; i < 4; ++i)
        split << (i % 2 ? pageWith(u"ANNUAL REPORT"_qs, {}) : pageWith({}, u"ANNUAL REPORT"_qs));
    EXPECT_TRUE(furnitureOf(split).isEmpty());
}

TEST(PageFurnitureTest, ChapterHeadingsAreNoHeadsWithPageNumbers)
{
    // One-page chapters: "Chapter N" set as a heading tops every page. Its number is no page
    // number, so the headings stay text; the same lines in small type are running heads.
    for (const bool setAsHeading : {true, false}) {
        QList<SourcePage> pages;
        SourceLinesByPage lines;
        for (int i = 0; i < 6; ++i) {
            SourcePage page;
            page.pageIndex = i;
            page.canonicalText = pageWith(u"Chapter %1"_qs.arg(i + 1), {}).join(u'\n');
            if (setAsHeading)
                page.textBlocks = QList<SourceTextBlock>{{{0, 9}, SourceTextBlockRole::heading}};
            lines.insert(i, sourceLines(page.canonicalText));
            pages.append(page);
        }
        EXPECT_EQ(pageFurniture(pages, lines, 2, 0.75).size(), setAsHeading ? 0 : 6) << setAsHeading;
    }
}

TEST(PageFurnitureTest, MarginLineNumbers)
{
    const QStringList body{u"It was a bright cold day in April, and the clocks"_qs,
                           u"were striking thirteen as he slipped through the door"_qs};
    struct Case {
        const char* name;
        QStringList numbers;
        bool marked;
    };
    const Case cases[] = {
        {"counting by one", {u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs}, true},
        {"every fifth line", {u"5"_qs, u"10"_qs, u"15"_qs}, true},
        {"two numbers", {u"1"_qs, u"2"_qs}, false},
        {"not counting up", {u"3"_qs, u"2"_qs, u"1"_qs}, false},
        {"uneven steps", {u"1"_qs, u"2"_qs, u"4"_qs}, false},
        {"steps too wide", {u"10"_qs, u"30"_qs, u"50"_qs}, false},
    };
    for (const Case& c : cases) {
        // Numbers between the body lines: below the top edge and above the bottom edge.
        const QStringList lines = body + c.numbers + body;
        PageFurnitureMap expected;
        if (c.marked) {
            for (qint64 i = 0; i < c.numbers.size(); ++i)
                expected.insert({0, 2 + i}, Reason::marginLineNumber);
        }
        EXPECT_EQ(furnitureOf({lines}), expected) << c.name;
    }
}

TEST(PageFurnitureTest, DuplicateExtraction)
{
    const QString twenty = u"The rain fell softly"_qs;  // 20 characters
    const QString nineteen = u"The rain fell softl"_qs; // 19
    struct Case {
        QStringList lines;
        PageFurnitureMap expected;
    };
    const Case cases[] = {
        {{u"Opening words here."_qs, twenty, twenty, u"More text."_qs, u"End."_qs},
         {{{0, 2}, Reason::duplicateExtraction}}},
        {{u"Opening words here."_qs, nineteen, nineteen, u"More text."_qs, u"End."_qs}, {}},
        {{u"Opening words here."_qs, twenty, u""_qs, twenty, u"End."_qs}, {}},
        // Compared by normal form; a third copy matches the first as well.
        {{u"Opening words here."_qs, twenty, u"THE RAIN  FELL SOFTLY"_qs, twenty, u"End."_qs},
         {{{0, 2}, Reason::duplicateExtraction}, {{0, 3}, Reason::duplicateExtraction}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(furnitureOf({c.lines}), c.expected) << c.lines.join(u'|').toStdString();

    // A page-number line between two copies clears the comparison.
    const PageFurnitureMap numbered = furnitureOf({{twenty, u"1"_qs}, {twenty, u"2"_qs}});
    EXPECT_EQ(numbered.value({0, 1}), Reason::standalonePageNumber);
    EXPECT_FALSE(numbered.contains({0, 0}));
}

TEST(PageFurnitureTest, LongLinesAreNeverHeadersOrFooters)
{
    const QString long101 = QString(u"A"_qs).repeated(101);
    QList<QStringList> pages;
    for (int i = 0; i < 4; ++i)
        pages << pageWith(long101, long101);
    EXPECT_TRUE(furnitureOf(pages).isEmpty());
}

// Planning on several threads asks in two steps: the book-wide edge pass, then each page alone.
// Together they give the whole map, for any number of workers, with each page's own lines.
TEST(PageFurnitureTest, BookThenPagesGiveTheWholeMap)
{
    QList<SourcePage> pages;
    SourceLinesByPage lines;
    for (qint64 i = 0; i < 30; ++i) {
        // Front matter numbered apart, then a running head; a chapter head recurring on a run of
        // pages only; margin numbers; a line extracted twice.
        QStringList text = pageWith(i < 4 ? QString::number(i + 11) : u"THE QUIET HARBOUR"_qs, QString());
        if (i >= 10 && i < 14)
            text.prepend(u"Chapter Two: The Storm"_qs);
        if (i % 4 == 1)
            text << u"The keeper counted every boat"_qs << u"The keeper counted every boat"_qs;
        if (i % 3 == 0) {
            for (const QString& number : {u"3"_qs, u"2"_qs, u"1"_qs})
                text.insert(2, number);
        }
        text << QString::number(i + 1);
        SourcePage page;
        page.pageIndex = i;
        page.canonicalText = text.join(u'\n');
        lines.insert(i, sourceLines(page.canonicalText));
        pages.append(page);
    }
    const PageFurnitureMap whole = pageFurniture(pages, lines, 2, 0.75);
    QSet<Reason> reasons;
    for (const Reason reason : whole)
        reasons.insert(reason);
    EXPECT_EQ(reasons,
              (QSet<Reason>{Reason::repeatedHeader, Reason::standalonePageNumber, Reason::marginLineNumber,
                            Reason::duplicateExtraction}));

    for (const int workers : {1, 3, 8}) {
        std::chrono::nanoseconds lineTime{0};
        const BookFurniture book = bookFurniture(pages, 2, 0.75, ParallelOptions{workers}, &lineTime);
        EXPECT_EQ(book.lines, lines) << workers;
        EXPECT_GT(lineTime.count(), 0) << workers;
        PageFurnitureMap joined;
        for (const SourcePage& page : pages) {
            const QHash<qint64, Reason> ofPage =
                pageLineFurniture(page.pageIndex, lines.value(page.pageIndex), book.edges);
            for (auto it = ofPage.cbegin(); it != ofPage.cend(); ++it)
                joined.insert({page.pageIndex, it.key()}, it.value());
        }
        EXPECT_EQ(joined, whole) << workers;
    }
}

} // namespace
} // namespace lumavoce
