/*
 * Checks how extracted page text is graded for reading aloud, from the final score down to the
 * scanners beneath it. Text and line-geometry flags go into assessPageQuality, which returns a
 * score, a disposition and ordered warnings; other tests feed the formula check, the geometry
 * check and the two pattern scanners directly. One test takes the whole path from a generated PDF
 * page to its warnings. The scanners are held to the regular expressions they replace on random
 * text, then run on very long input.
 */
#include "documents/pdf/pdf_page_quality.h"
#include "documents/pdf/pdf_text_scanners.h"
#include "platform/text/regular_expression.h"
#include "support/pdf/pdf_test_writer.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

using Kind = DocumentQualityWarningKind;

// Keeps the warnings in the order they were raised, so comparing the result with a list checks
// order and duplicates as well as presence.
std::vector<Kind> kinds(const ExtractionQuality& quality)
{
    std::vector<Kind> result;
    for (const DocumentQualityWarning& w : quality.warnings)
        result.push_back(w.kind);
    return result;
}

// Cycles through a to z, so the text holds exactly count letters and no space, symbol or line
// break: letters(28) ends in "ab".
QString letters(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'a' + i % 26);
    return text;
}

// One row separates its cells by tabs and the other by three spaces, the two separators the table
// pattern accepts. The rows hold 20 letters and digits.
const QString twoTableLines = QStringLiteral("Name\tAge\tCity\nAnn   41   Oslo\n");
// Only three symbols appear here, too few for the symbol count to warn, so any formula warning
// comes from having two code-like lines. They add 13 letters and digits.
const QString twoCodeLines = QStringLiteral("let x = 1\nfunc run(a)\n");
const PDFLineGeometryFlags bothFlags{true, true};

} // namespace

// The single-warning and two-warning cases give the deductions: 0.25 for sparse text, 0.35 for
// columns, 0.25 for a table and 0.15 for symbols, with another 0.15 for reading order. With all
// five the sum is 1.15, so the score is held at 0. That text has 20 + 13 = 33 letters and digits,
// under the 40 that avoid the sparse warning. The blank case sets both geometry flags and still
// expects only the image warning, so blankness is decided first.
TEST(PDFPageQuality, ScoresDeductionsAndDispositions)
{
    struct Case {
        const char* name;
        QString text;
        PDFLineGeometryFlags geometry;
        double score;
        ExtractionDisposition disposition;
        std::vector<Kind> warnings;
    };
    const QString body = letters(60) + QLatin1Char('\n');
    // The raw glyph case has two real letters in each of 20 copies, which makes 40. The letter
    // count alone would pass, so its rejection must come from the share of unreadable codes; two
    // such codes after 60 letters are tolerated.
    const Case cases[] = {
        {"blank",
         QStringLiteral("  \n \r\n\t"),
         bothFlags,
         0.0,
         ExtractionDisposition::rejected,
         {Kind::imageOnlyPage}},
        {"39 letters", letters(39), {}, 0.75, ExtractionDisposition::warning, {Kind::sparseText}},
        {"40 letters", letters(40), {}, 1.0, ExtractionDisposition::accepted, {}},
        {"sparse columns",
         letters(10),
         {true, false},
         0.4,
         ExtractionDisposition::warning,
         {Kind::sparseText, Kind::possibleMultipleColumns}},
        {"all four",
         body + twoTableLines + twoCodeLines,
         bothFlags,
         1.0 - 0.35 - 0.25 - 0.15 - 0.15,
         ExtractionDisposition::rejected,
         {Kind::possibleMultipleColumns, Kind::possibleTable, Kind::possibleFormulaOrCode,
          Kind::suspiciousReadingOrder}},
        {"all five clamp",
         twoTableLines + twoCodeLines,
         bothFlags,
         0.0,
         ExtractionDisposition::rejected,
         {Kind::sparseText, Kind::possibleMultipleColumns, Kind::possibleTable, Kind::possibleFormulaOrCode,
          Kind::suspiciousReadingOrder}},
        // A font without a Unicode map: its glyph codes come out as control and unassigned code
        // points; a page of them is refused rather than spoken.
        {"raw glyph codes",
         QStringLiteral("\u0012\u0098\u0003 \u0012\uE001\u0099 \u0011A\u0087\u0012b\u0013\n").repeated(20),
         {},
         0.0,
         ExtractionDisposition::rejected,
         {Kind::sparseText}},
        {"a few raw glyph codes", body + QStringLiteral("\u0012\u0098"), {}, 1.0, ExtractionDisposition::accepted, {}},
        {"one table line", body + QStringLiteral("Ann   41   Oslo\n"), {}, 1.0, ExtractionDisposition::accepted, {}},
        {"two table lines", body + twoTableLines, {}, 0.75, ExtractionDisposition::warning, {Kind::possibleTable}},
        {"table and symbols",
         body + twoTableLines + twoCodeLines,
         {},
         0.6,
         ExtractionDisposition::warning,
         {Kind::possibleTable, Kind::possibleFormulaOrCode}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExtractionQuality quality = assessPageQuality(c.text, 4, c.geometry);
        EXPECT_DOUBLE_EQ(quality.score, c.score);
        EXPECT_EQ(quality.disposition, c.disposition);
        EXPECT_EQ(kinds(quality), c.warnings);
        // The index given to the assessment must reach each warning unchanged and zero-based; only
        // the message text adds one.
        for (const DocumentQualityWarning& w : quality.warnings)
            EXPECT_EQ(w.pageIndex, 4);
    }
    // The score check above allows a few units of rounding. This exact comparison shows that
    // subtracting in this order gives the very double written as 0.6, so a comparison against 0.6
    // does not hinge on rounding.
    EXPECT_EQ(1.0 - 0.25 - 0.15, 0.6);
}

// Page index 2 is worded as page 3. Text made only of control codes shares its warning kind with
// sparse text but has its own message, so the wording is the only thing that tells the two apart.
TEST(PDFPageQuality, MessagesNameTheOneBasedPage)
{
    const ExtractionQuality blank = assessPageQuality(QStringLiteral(" \n"), 2, {});
    ASSERT_EQ(blank.warnings.size(), 1);
    EXPECT_EQ(blank.warnings[0].message, "Page 3 has no selectable text and may be a scan.");
    const ExtractionQuality unmapped = assessPageQuality(QStringLiteral("\u0001\u0002\u0003 \u0004\u0005"), 1, {});
    ASSERT_EQ(unmapped.warnings.size(), 1);
    EXPECT_EQ(unmapped.warnings[0].message, "Page 2 uses fonts without a text map; its words cannot be read.");
    const ExtractionQuality all = assessPageQuality(twoTableLines + twoCodeLines, 0, bothFlags);
    const QStringList expected = {
        "Page 1 contains very little selectable text.",
        "Page 1 may contain multiple columns; confirm its reading order before playback.",
        "Page 1 may contain a table that will not read naturally.",
        "Page 1 contains symbol-heavy text that may not speak clearly.",
        "Page 1 has an unusual text order; preview it before listening.",
    };
    ASSERT_EQ(all.warnings.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(all.warnings[i].message, expected[i]);
}

// There are two independent routes to true: at least six symbols making up at least 0.015 of the
// text, or two lines that open with a keyword and carry a symbol. With 395 letters the ratio is 6
// / 401, about 0.01496, and fails. The short two-line cases have fewer than six symbols, so they
// exercise the second route.
TEST(PDFPageQuality, FormulaOrCode)
{
    struct Case {
        QString text;
        bool expected;
    };
    const Case cases[] = {
        {letters(394) + QStringLiteral("======"), true},                // 6 / 400 = 0.015
        {letters(395) + QStringLiteral("======"), false},               // just below the ratio
        {QStringLiteral("ab =<>{}"), false},                            // five symbols never warn
        {QStringLiteral("\u00B1\u00D7\u00F7\u2211\u221A\u222B"), true}, // six non-ASCII symbols
        {QStringLiteral("let x = 1\nlet y = 2"), true},
        {QStringLiteral("func a(b)\n  func c(d)"), true},
        {QStringLiteral("let x = 1\nletter = 2"), false}, // \b after the keyword
        {QStringLiteral("let x = 1\nlet y\n= 2"), false}, // the symbol must be on its own line
        {QStringLiteral("let x = 1"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeFormulaOrCode(c.text), c.expected) << c.text.toStdString();
    // The six are a, its combining accent, 1, the Roman numeral, the mathematical letter and the
    // one-half sign. The mathematical letter takes two UTF-16 units but counts once, so counting
    // units would give 7.
    EXPECT_EQ(alphanumericScalarCount(QStringLiteral("a\u0301 1 \u2167 \U0001D400 ! \u00BD")), 6);
}

TEST(PDFPageQuality, LineGeometry)
{
    const PDFRect page{0, 0, 600, 800};
    // Two lines 0.4 W wide with a gap of 0.05 W on one row form one pair.
    const PDFRect left{30, 700, 240, 12}, right{300, 700, 240, 12};
    const PDFRect left2{30, 680, 240, 12}, right2{300, 680, 240, 12};
    struct Case {
        const char* name;
        std::vector<PDFRect> lines;
        PDFLineGeometryFlags expected;
    };
    // Flags need two occurrences, not one. A 380-unit line covers about 0.63 of the 600-unit page,
    // too wide for a column. In the tiny-line case each row loses its left member, one for its
    // width of 4 and one for its height of 2, so no pair is left. A jump is a move up the page
    // between consecutive lines: 100 to 500, then 80 to 480.
    const Case cases[] = {
        {"one pair", {left, right}, {}},
        {"two pairs", {left, right, left2, right2}, {true, false}},
        {"wide lines", {{0, 700, 380, 12}, {400, 700, 150, 12}, {0, 680, 380, 12}, {400, 680, 150, 12}}, {}},
        {"tiny lines dropped", {{30, 700, 4, 12}, right, {30, 680, 240, 2}, right2}, {}},
        {"one jump", {{30, 100, 240, 12}, {30, 500, 240, 12}}, {}},
        {"two jumps", {{30, 100, 240, 12}, {30, 500, 240, 12}, {30, 80, 240, 12}, {30, 480, 240, 12}}, {false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineGeometryFlags(c.lines, page), c.expected) << c.name;
    // The same lines raise the column flag on a 600-unit page; with zero width there is nothing to
    // measure them against, and no flag is set.
    EXPECT_EQ(lineGeometryFlags({left, right, left2, right2}, PDFRect{0, 0, 0, 800}), PDFLineGeometryFlags{});
}

TEST(PDFPageQuality, ReadsColumnsFromAGeneratedPage)
{
    PDFTestPage page;
    for (int row = 0; row < 3; ++row) {
        // Left and right runs alternate down the page, so the text order never climbs back up and
        // only the column flag is expected.
        page.runs.push_back({"Left column words here", 40, 700.0 - 14 * row, 10});
        page.runs.push_back({"Right column words here", 330, 700.0 - 14 * row, 10});
    }
    PDFTestDocument document;
    document.pages.push_back(page);
    const std::optional<PDFDocument> pdf = PDFDocument::open(document.build());
    ASSERT_TRUE(pdf);
    const PDFPage pdfPage = *pdf->page(0);
    EXPECT_EQ(pageLineGeometryFlags(pdfPage), (PDFLineGeometryFlags{true, false}));
    const ExtractionQuality quality = assessPageQuality(pdfPage, pdfPage.text(), 0);
    EXPECT_EQ(kinds(quality), std::vector<Kind>{Kind::possibleMultipleColumns});
}

// The scanners stand in for two ICU patterns; on small random texts they must count alike.
TEST(PDFTextScanners, CountLikeIcuOnRandomTexts)
{
    // Three cells without white space, separated twice by a tab or by at least three spaces.
    const auto table = makeRegularExpression(QStringLiteral("\\S+(?:\\t| {3,})\\S+(?:\\t| {3,})\\S+"));
    const auto code = makeRegularExpression(
        QStringLiteral("(?m)^\\s*(?:class|enum|func|import|let|protocol|struct|var)\\b[^\\r\\n]*[<{=(]"));
    ASSERT_TRUE(table);
    ASSERT_TRUE(code);
    // Chosen for the edges of the patterns: separators one space short or long, line breaks of
    // several kinds, a word that merely begins with a keyword, and marks or joiners that can
    // follow a keyword and affect its word boundary.
    const QStringList pieces = {
        " ",      " ",      "   ",    "   ",        "    ",   "\t",      "\t",     "\n",  "\r",  "\r\n",
        "\u000B", "\u000C", "\u0085", "\u2028",     "\u00A0", "a",       "b7",     "let", "var", "func",
        "class",  "enum",   "import", "protocol",   "struct", "lettuce", "=",      "(",   "{",   "<",
        "_",      "\u0301", "\u200D", "\U0001F600", "\u00E9", "x",       "\u0663",
    };
    // The fixed seed repeats the same texts on every run, so a failure can be reproduced.
    QRandomGenerator random(1234);
    qsizetype tableTotal = 0, codeTotal = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = int(random.bounded(1, 16));
        for (int i = 0; i < length; ++i)
            text += pieces[int(random.bounded(qint64(pieces.size())))];
        const qsizetype icuTable = qsizetype(table->allMatches(text).size());
        const qsizetype icuCode = qsizetype(code->allMatches(text).size());
        // A text has at most 15 pieces of at most eight units, 120 in all, so 1000 is more than
        // the matches it could hold and cannot cut the count short.
        ASSERT_EQ(countTablePatternMatches(text, 1000), icuTable) << text.toStdString();
        ASSERT_EQ(countCodePatternMatches(text, 1000), icuCode) << text.toStdString();
        tableTotal += icuTable;
        codeTotal += icuCode;
    }
    // The alphabet must make both patterns match often enough to mean something.
    EXPECT_GT(tableTotal, 100);
    EXPECT_GT(codeTotal, 100);
}

// Inputs on which the patterns themselves go quadratic; the scanners walk them once.
TEST(PDFTextScanners, LongWordAndManyLineBreaksFinish)
{
    // One unbroken word makes the table pattern retry from each letter, and runs of line breaks
    // make the code pattern rescan the white space from each line start. The last text ends in a
    // keyword with no symbol after it, so even a full walk finds nothing.
    const QString word(1000000, QLatin1Char('w'));
    const QString breaks(1000000, QLatin1Char('\n'));
    const QString spacedBreaks = QString(QStringLiteral(" \n")).repeated(500000) + QStringLiteral("let x");
    for (const QString& text : {word, breaks, spacedBreaks}) {
        EXPECT_EQ(countTablePatternMatches(text, 2), 0);
        EXPECT_EQ(countCodePatternMatches(text, 2), 0);
        EXPECT_FALSE(looksLikeFormulaOrCode(text));
    }
    EXPECT_EQ(assessPageQuality(word, 0, {}).score, 1.0);
}
