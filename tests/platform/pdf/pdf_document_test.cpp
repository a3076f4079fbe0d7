#include "platform/pdf/pdf_document.h"
#include "support/pdf/pdf_test_writer.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include <thread>

#include <ostream>

using namespace lumavoce;
using namespace lumavoce::testing;

static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

PDFDocument openOrFail(const QByteArray& bytes)
{
    std::optional<PDFDocument> document = PDFDocument::open(bytes);
    EXPECT_TRUE(document.has_value());
    return *document;
}

PDFTestDocument singlePage(PDFTestPage page)
{
    PDFTestDocument document;
    document.pages.push_back(std::move(page));
    return document;
}

} // namespace

TEST(PDFDocument, RunBoundsAreInUpwardPageSpaceWhateverTheCropBoxAndRotation)
{
    // Helvetica's ascent is 0.718 em and its descent 0.207 em.
    for (int rotate : {0, 90, 180, 270, -90, 45}) {
        SCOPED_TRACE(rotate);
        PDFTestPage page;
        page.cropBox = PDFTestBox{10, 20, 600, 780};
        page.rotate = rotate;
        page.runs.push_back({"Hello", 72, 700, 12});
        const PDFDocument document = openOrFail(singlePage(page).build());
        const std::optional<PDFPage> pdfPage = document.page(0);
        ASSERT_TRUE(pdfPage);
        EXPECT_EQ(pdfPage->rotation(), rotate == -90 ? 270 : rotate == 45 ? 0 : rotate);
        EXPECT_EQ(pdfPage->cropBox(), (PDFRect{10, 20, 590, 760}));
        EXPECT_EQ(pdfPage->text(), "Hello");
        const std::optional<PDFRect> bounds = pdfPage->selection(PDFTextRange{0, 5}).bounds();
        ASSERT_TRUE(bounds);
        EXPECT_NEAR(bounds->minX(), 72, 0.5);
        EXPECT_NEAR(bounds->minY(), 700 - 0.207 * 12, 0.5);
        EXPECT_NEAR(bounds->maxY(), 700 + 0.718 * 12, 0.5);
        EXPECT_GT(bounds->width, 20);
        const std::optional<qsizetype> hit = pdfPage->characterIndexAt({bounds->minX() + 1, bounds->midY()});
        EXPECT_EQ(hit, 0);
    }
}

TEST(PDFDocument, LinesSelectionsAndRunsLineUpWithThePageText)
{
    PDFTestPage page;
    page.runs.push_back({"Two runs", 72, 700, 12});
    page.runs.push_back({"on one baseline", 130, 700, 12, "Helvetica", 1, 0, 0});
    page.runs.push_back({"A second line", 72, 680, 10, "Times-BoldItalic"});
    const PDFDocument document = openOrFail(singlePage(page).build());
    const PDFPage pdfPage = *document.page(0);
    const QString& text = pdfPage.text();
    EXPECT_EQ(text, "Two runs on one baseline\nA second line");
    ASSERT_EQ(pdfPage.characterBoxes().size(), size_t(text.size()));

    const PDFSelection all = pdfPage.selection(pdfPage.cropBox());
    ASSERT_EQ(all.ranges().size(), 1u);
    const std::vector<PDFSelection> lines = all.byLine();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text(), "Two runs on one baseline");
    EXPECT_EQ(lines[1].text(), "A second line");
    for (const PDFSelection& line : lines) {
        ASSERT_EQ(line.ranges().size(), 1u);
        EXPECT_EQ(text.mid(line.ranges()[0].location, line.ranges()[0].length), line.text());
    }
    EXPECT_GT(lines[0].bounds()->minY(), lines[1].bounds()->maxY() - 2);

    // A rectangle around the second line only.
    const PDFSelection lower = pdfPage.selection(PDFRect{0, 670, 612, 18});
    EXPECT_EQ(lower.text(), "A second line");

    const std::vector<PDFFontRun>& runs = pdfPage.fontRuns();
    ASSERT_GE(runs.size(), 3u);
    qsizetype covered = 0;
    for (const PDFFontRun& run : runs) {
        EXPECT_EQ(run.range.location, covered);
        covered = run.range.end();
    }
    EXPECT_EQ(covered, text.size());
    const PDFFontRun& red = runs[1];
    EXPECT_EQ(text.mid(red.range.location, red.range.length).trimmed(), "on one baseline");
    EXPECT_DOUBLE_EQ(red.red, 1.0);
    EXPECT_DOUBLE_EQ(red.pointSize, 12);
    const PDFFontRun& last = runs.back();
    EXPECT_EQ(last.fontName, "Times-BoldItalic");
    EXPECT_TRUE(last.bold);
    EXPECT_TRUE(last.italic);
    EXPECT_DOUBLE_EQ(last.pointSize, 10);
}

TEST(PDFDocument, EncryptionIsReportedEvenWhenTheEmptyPasswordOpens)
{
    const QByteArray plain = singlePage(pageWithLines({"Secret text"})).build();
    const QByteArray open = encryptWithQpdf(plain, "", "owner");
    const QByteArray locked = encryptWithQpdf(plain, "user", "owner");
    ASSERT_FALSE(open.isEmpty());
    ASSERT_FALSE(locked.isEmpty());

    const PDFDocument plainDocument = openOrFail(plain);
    EXPECT_FALSE(plainDocument.isEncrypted());
    EXPECT_FALSE(plainDocument.isLocked());

    const PDFDocument openDocument = openOrFail(open);
    EXPECT_TRUE(openDocument.isEncrypted());
    EXPECT_FALSE(openDocument.isLocked());
    EXPECT_EQ(openDocument.pageCount(), 1);

    const PDFDocument lockedDocument = openOrFail(locked);
    EXPECT_TRUE(lockedDocument.isEncrypted());
    EXPECT_TRUE(lockedDocument.isLocked());
    EXPECT_EQ(lockedDocument.pageCount(), 0);
    EXPECT_FALSE(lockedDocument.page(0));
}

TEST(PDFDocument, CatalogLanguageTellsStringsFromOtherObjects)
{
    struct Case {
        std::optional<QByteArray> raw;
        PDFCatalogLanguage::Kind kind;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {std::nullopt, PDFCatalogLanguage::Kind::absent, std::nullopt},
        {QByteArray("(en-GB)"), PDFCatalogLanguage::Kind::string, QString("en-GB")},
        {QByteArray("<FEFF00660072>"), PDFCatalogLanguage::Kind::string, QString("fr")},
        {QByteArray("/en"), PDFCatalogLanguage::Kind::other, std::nullopt},
        {QByteArray("42"), PDFCatalogLanguage::Kind::other, std::nullopt},
    };
    for (const Case& c : cases) {
        PDFTestDocument source = singlePage(pageWithLines({"Text"}));
        source.language = c.raw;
        const PDFCatalogLanguage language = openOrFail(source.build()).catalogLanguage();
        EXPECT_EQ(language.kind, c.kind);
        EXPECT_EQ(language.text, c.text);
    }
}

TEST(PDFDocument, AuthorAndOutlineWithDestinations)
{
    PDFTestDocument source;
    PDFTestPage first = pageWithLines({"One"});
    first.cropBox = PDFTestBox{10, 20, 600, 780};
    source.pages = {first, pageWithLines({"Two"})};
    source.author = QString::fromUtf8("Ana Mu\u00F1oz \u4E2D");
    source.outline = {{"Part", 0, 650, {{"Chapter", 1, 300, {}}}}, {"End", 1, 100, {}}};
    const PDFDocument document = openOrFail(source.build());
    EXPECT_EQ(document.author(), QString::fromUtf8("Ana Mu\u00F1oz \u4E2D"));
    const std::vector<PDFOutlineItem> outline = document.outline();
    ASSERT_EQ(outline.size(), 2u);
    EXPECT_EQ(outline[0].label, "Part");
    ASSERT_TRUE(outline[0].destination);
    EXPECT_EQ(outline[0].destination->pageIndex, 0);
    // The point lands on the page once its crop box is known, on the cropped first page too.
    const std::optional<PDFPoint> point = outline[0].destination->pointOn(document.page(0)->cropBox());
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->y, 650, 0.01);
    ASSERT_EQ(outline[0].children.size(), 1u);
    EXPECT_EQ(outline[0].children[0].label, "Chapter");
    EXPECT_EQ(outline[0].children[0].destination->pageIndex, 1);
    const std::optional<PDFPoint> inner = outline[0].children[0].destination->pointOn(document.page(1)->cropBox());
    ASSERT_TRUE(inner);
    EXPECT_NEAR(inner->y, 300, 0.01);
    EXPECT_EQ(outline[1].label, "End");

    PDFTestDocument withNull = singlePage(pageWithLines({"x"}));
    withNull.author = QString::fromUtf16(u"A\u0000B", 3);
    EXPECT_EQ(openOrFail(withNull.build()).author(), QString::fromUtf16(u"A\u0000B", 3));

    PDFTestDocument numeric = singlePage(pageWithLines({"x"}));
    numeric.rawAuthor = "42";
    EXPECT_FALSE(openOrFail(numeric.build()).author());
}

TEST(PDFDocument, BytesThatAreNotAPdfDoNotOpen)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("Just some text\n"), QByteArray("%PDF-1.4\ngarbage")})
        EXPECT_FALSE(PDFDocument::open(bytes)) << bytes.constData();
}

// Damaged files must give nothing or a readable document, never a crash (run under the
// sanitizers): truncations and byte flips of a small book with an outline.
TEST(PDFDocument, DamagedBytesNeverCrash)
{
    PDFTestDocument source;
    source.pages = {pageWithLines({"First page", "with two lines"}), pageWithLines({"Second"})};
    source.language = "(en)";
    source.author = "Someone";
    source.outline = {{"Part", 0, 700, {{"Chapter", 1, 500, {}}}}};
    const QByteArray pdf = source.build();
    std::vector<QByteArray> damaged;
    for (qsizetype cut = 0; cut < pdf.size(); cut += 97)
        damaged.push_back(pdf.left(cut));
    QRandomGenerator random(99);
    for (int i = 0; i < 300; ++i) {
        QByteArray flipped = pdf;
        for (int k = 0; k < 3; ++k)
            flipped[qsizetype(random.bounded(qint64(flipped.size())))] = char(random.bounded(256));
        damaged.push_back(flipped);
    }
    int opened = 0;
    for (const QByteArray& bytes : damaged) {
        const std::optional<PDFDocument> document = PDFDocument::open(bytes);
        if (!document)
            continue;
        ++opened;
        (void)document->author();
        (void)document->outline();
        for (int i = 0; i < document->pageCount(); ++i) {
            if (const std::optional<PDFPage> page = document->page(i)) {
                for (const PDFSelection& line : page->selection(page->cropBox()).byLine())
                    (void)line.bounds();
                (void)page->fontRuns();
                (void)page->characterIndexAt({100, 700});
            }
        }
    }
    EXPECT_GT(opened, 0);
}

namespace {

QByteArray inlineImage(int width, int height, const QByteArray& colourSpace = "/G", int bits = 1)
{
    // The data is a few bytes whatever the declared size: the text passes step through as many
    // bytes as the dictionary declares.
    return "q 10 0 0 10 72 500 cm BI /W " + QByteArray::number(width) + " /H " + QByteArray::number(height) + " /BPC "
        + QByteArray::number(bits) + " /CS " + colourSpace + " ID \xff\xff\xff\xff EI Q\n";
}

PDFTestXObject form(const QByteArray& name, const QByteArray& content)
{
    return {name, "/Type /XObject /Subtype /Form /BBox [0 0 612 792]", content, true};
}

QByteArray drawn(const QByteArray& name, int times)
{
    QByteArray content;
    for (int i = 0; i < times; ++i)
        content += "/" + name + " Do\n";
    return content;
}

} // namespace

TEST(PDFDocument, PagesTooCostlyToReadAreNotGivenOut)
{
    const qint64 limit = PDFDocument::maximumPageWorkBytes;
    // Page content that is mostly white space but decodes to more than the limit.
    const QByteArray blanks(int(limit / 2), ' ');
    PDFTestXObject hugeImage{"Im1",
                             "/Type /XObject /Subtype /Image /Width 100000 /Height 100000 /BitsPerComponent 8 "
                             "/ColorSpace /DeviceGray",
                             QByteArray(4096, '\0'), true};
    struct Case {
        const char* name;
        QByteArray content;
        std::vector<PDFTestXObject> xobjects;
        bool readable;
    };
    const Case cases[] = {
        {"a small inline image", inlineImage(100, 100), {}, true},
        {"an inline image declared 100000 pixels square", inlineImage(100000, 100000), {}, false},
        {"an inline RGB image just over the limit", inlineImage(4096, int(limit / 4096 / 3) + 1, "/RGB", 8), {}, false},
        {"an inline image in a named colour space counts four components",
         inlineImage(4096, int(limit / 4096 / 4) + 1, "/CS0", 8),
         {},
         false},
        {"an image XObject is never decoded for text", "/Im1 Do\n", {hugeImage}, true},
        {"content that decodes past the limit", blanks + blanks + "  ", {}, false},
        {"a form drawn a few times", drawn("Fm1", 3), {form("Fm1", blanks.left(1 << 20))}, true},
        {"a form drawn past the limit", drawn("Fm1", 40), {form("Fm1", blanks.left(1 << 20))}, false},
        {"forms that multiply each other",
         drawn("Fm1", 64),
         {form("Fm1", drawn("Fm2", 64)), form("Fm2", drawn("Fm3", 64)), form("Fm3", QByteArray(256, ' '))},
         false},
        {"a form that draws itself", drawn("Fm1", 2), {form("Fm1", drawn("Fm1", 2))}, true},
        {"an inline image inside a form, drawn twice",
         drawn("Fm1", 2),
         {form("Fm1", inlineImage(100000, 2000))},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFTestPage page = pageWithLines({"Words before the picture."});
        page.rawContent = c.content;
        page.deflateContent = true;
        page.xobjects = c.xobjects;
        PDFDocument document = openOrFail(singlePage(page).build());
        const std::optional<PDFPage> read = document.page(0);
        ASSERT_EQ(read.has_value(), c.readable);
        if (read) {
            EXPECT_EQ(read->text(), QStringLiteral("Words before the picture."));
        }
    }
}

namespace {

// The two-page book with its page tree's "/Count 2" replaced by `count` (at most nine
// characters, padded to the same length so the cross-reference offsets still hold).
QByteArray withPageCount(const QByteArray& count, int kidsListedTwice = 0)
{
    PDFTestDocument source;
    source.pages = {pageWithLines({"First page"}), pageWithLines({"Second page"})};
    QByteArray pdf = source.build();
    const qsizetype tree = pdf.indexOf("/Type /Pages /Kids [");
    const qsizetype at = pdf.indexOf("] /Count 2 >>", tree);
    if (tree < 0 || at < 0 || count.size() > 9)
        return {};
    const QByteArray replacement = "]" + count.leftJustified(9, ' ') + " >>";
    if (kidsListedTwice > 0) {
        // "[a 0 R b 0 R ]" becomes "[a 0 R a 0 R ]": one page listed twice, the other never.
        const qsizetype open = tree + qsizetype(qstrlen("/Type /Pages /Kids ["));
        const qsizetype firstEnd = pdf.indexOf(" 0 R ", open) + 5;
        const QByteArray first = pdf.mid(open, firstEnd - open);
        const qsizetype secondEnd = pdf.indexOf(" 0 R ", firstEnd) + 5;
        if (secondEnd - firstEnd != first.size())
            return {};
        pdf.replace(firstEnd, first.size(), first);
    }
    return pdf.replace(at, replacement.size(), replacement);
}

PDFTestRun embeddedRun(const char* text, double y, PDFTestGlyphOrder order, double size = 12)
{
    PDFTestRun run{QString::fromUtf8(text), 72, y, size};
    run.fontFile = rightToLeftTestFontFile();
    run.order = order;
    return run;
}

// The writing direction of a word's glyphs, read from the boxes of its letters in text order:
// 1 left to right, -1 right to left, 0 a single glyph.
int directionOfBoxes(const PDFPage& page, PDFTextRange word)
{
    const std::vector<PDFRect>& boxes = page.characterBoxes();
    int direction = 0;
    std::optional<double> previous;
    for (qsizetype i = word.location; i < word.end(); ++i) {
        const PDFRect& box = boxes[size_t(i)];
        if (box.isEmpty())
            continue; // marks have no width
        if (previous)
            direction = box.midX() > *previous ? 1 : -1;
        previous = box.midX();
    }
    return direction;
}

} // namespace

// Per-page facts come from qpdf and the text from poppler: a document whose page tree the two
// read differently is not given out, whether it is caught on opening or on the first page.
TEST(PDFDocument, PageTreesTheLibrariesReadDifferentlyAreRefused)
{
    struct Case {
        const char* name;
        QByteArray pdf;
        bool readable;
    };
    const Case cases[] = {
        {"a count that matches the pages", withPageCount("/Count 2"), true},
        {"a count above the pages", withPageCount("/Count 3"), false},
        {"a count below the pages", withPageCount("/Count 1"), false},
        {"a count far above the pages", withPageCount("/Count 99"), false},
        {"a negative count", withPageCount("/Count -2"), false},
        {"no count", withPageCount(""), false},
        {"a count that is not an integer", withPageCount("/Count 2."), true},
        {"a page listed twice", withPageCount("/Count 2", 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.pdf.isEmpty());
        const std::optional<PDFDocument> document = PDFDocument::open(c.pdf);
        bool readable = document.has_value() && document->pageCount() > 0;
        for (int i = 0; readable && i < document->pageCount(); ++i)
            readable = document->page(i).has_value();
        EXPECT_EQ(readable, c.readable);
    }
}

TEST(PDFDocument, RightToLeftLinesReadInLogicalOrderWithTheirOwnBoxes)
{
    if (rightToLeftTestFontFile().isEmpty())
        GTEST_SKIP() << "no font with Arabic and Hebrew on this machine";
    using Order = PDFTestGlyphOrder;
    const char* latin = "A line in Latin letters as most of this page";
    struct Case {
        const char* name;
        std::vector<PDFTestRun> runs;
        QString expected;
    };
    const std::vector<Case> cases = {
        // Glyphs in visual order, as most producers write them: poppler gives the words of a
        // page that reads left to right in visual order, and selects little of a page that
        // reads right to left.
        {"Hebrew page with a Latin word",
         {embeddedRun("שלום עולם PDF טוב", 700, Order::visual), embeddedRun("שורה שנייה כאן", 680, Order::visual)},
         u"שלום עולם PDF טוב\nשורה שנייה כאן"_qs},
        {"Hebrew and Arabic lines on a Latin page",
         {embeddedRun(latin, 720, Order::logical), embeddedRun("שלום עולם PDF טוב", 700, Order::visual),
          embeddedRun(latin, 680, Order::logical), embeddedRun("كِتَابٌ جَدِيدٌ", 660, Order::visual),
          embeddedRun(latin, 640, Order::logical)},
         QString::fromUtf8(latin) + u"\nשלום עולם PDF טוב\n"_qs + QString::fromUtf8(latin) + u"\nكِتَابٌ جَدِيدٌ\n"_qs
             + QString::fromUtf8(latin)},
        {"Persian with a half-space and a number",
         {embeddedRun("کتاب\u200cها را در سال 2024 خواندم", 700, Order::visual)},
         u"کتاب\u200cها را در سال 2024 خواندم"_qs},
        {"fully vowelled Arabic", {embeddedRun("بِسْمِ ٱللَّهِ ٱلرَّحْمَٰنِ", 700, Order::visual)}, u"بِسْمِ ٱللَّهِ ٱلرَّحْمَٰنِ"_qs},
        {"a Latin line on a page that reads right to left",
         {embeddedRun("שורה ראשונה בעברית", 700, Order::visual),
          embeddedRun("Latin words between", 680, Order::logical), embeddedRun("ושורה אחרונה", 660, Order::visual)},
         u"שורה ראשונה בעברית\nLatin words between\nושורה אחרונה"_qs},
        // Each glyph placed on its own, in logical order, leftwards: poppler makes a word of
        // each glyph and gives them in visual order.
        {"Hebrew drawn glyph by glyph",
         {embeddedRun(latin, 720, Order::logical), embeddedRun("אחת שתיים שלוש", 700, Order::logicalLeftward),
          embeddedRun(latin, 680, Order::logical)},
         QString::fromUtf8(latin) + u"\nאחת שתיים שלוש\n"_qs + QString::fromUtf8(latin)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFTestPage page;
        page.runs = c.runs;
        const PDFDocument document = openOrFail(singlePage(page).build());
        const PDFPage pdfPage = *document.page(0);
        const QString& text = pdfPage.text();
        EXPECT_EQ(text, c.expected);
        ASSERT_EQ(pdfPage.characterBoxes().size(), size_t(text.size()));
        const std::vector<PDFFontRun>& runs = pdfPage.fontRuns();
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.front().range.location, 0);
        EXPECT_EQ(runs.back().range.end(), text.size());

        // Every word's boxes run the way its script is written, and the area of a word's
        // glyphs selects that word and nothing else.
        for (qsizetype start = 0; start < text.size();) {
            qsizetype end = start;
            while (end < text.size() && !text.at(end).isSpace())
                ++end;
            const QString word = text.mid(start, end - start);
            const PDFTextRange range{start, end - start};
            start = end + 1;
            if (word.isEmpty())
                continue;
            SCOPED_TRACE(word.toStdString());
            const bool rightToLeft =
                word.front().script() == QChar::Script_Hebrew || word.front().script() == QChar::Script_Arabic;
            const int direction = directionOfBoxes(pdfPage, range);
            if (direction != 0) {
                EXPECT_EQ(direction, rightToLeft ? -1 : 1);
            }
            const std::optional<PDFRect> bounds = pdfPage.selection(range).bounds();
            ASSERT_TRUE(bounds);
            const PDFRect inner{bounds->minX() + 0.5, bounds->minY() + 0.5, bounds->width - 1, bounds->height - 1};
            EXPECT_EQ(pdfPage.selection(inner).text(), word);
        }
    }
}

TEST(PDFDocument, GlyphsThatStandApartOnABaselineAreTwoWords)
{
    // Table rows whose cells are placed one by one: poppler joins cells into one word when the
    // gap is wide ("devDevice files"). Widths: Helvetica "dev" 19.344 pt and "bin" 18.672 pt
    // at 12 pt; Courier 0.6 em a glyph. Each row is written four times, at y = 700, 680, ...
    struct Case {
        const char* name;
        const char* row;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"cells in their own text objects and fonts",
         "BT /Courier 10 Tf 1 0 0 1 72 Y Tm (dev) Tj ET BT /Helvetica 12 Tf 1 0 0 1 105.6 Y Tm (Device files) Tj ET",
         "dev Device files"},
        {"cells moved to with Td",
         "BT /Helvetica 12 Tf 72 Y Td (bin) Tj 30.672 0 Td (Essential command binaries) Tj ET",
         "bin Essential command binaries"},
        {"cells apart by a kerning of two em", "BT /Helvetica 12 Tf 72 Y Td [(bin) -2000 (Essential binaries)] TJ ET",
         "bin Essential binaries"},
        {"cells placed by Tm in one text object",
         "BT /Helvetica 12 Tf 1 0 0 1 72 Y Tm (dev) Tj 1 0 0 1 107.3 Y Tm (Device files) Tj ET", "dev Device files"},
        {"cells of two sizes",
         "BT /Helvetica 11 Tf 72 Y Td (borderWidth) Tj ET BT /Helvetica 12 Tf 160 Y Td (as it) Tj ET",
         "borderWidth as it"},
        // Gaps a word does not have stay joined: kerning, a tight pair.
        {"kerned word", "BT /Helvetica 12 Tf 72 Y Td [(W) 80 (a) 40 (ter)] TJ ET", "Water"},
        {"letters a little apart", "BT /Helvetica 12 Tf 72 Y Td [(spaced) -60 (out)] TJ ET", "spacedout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFTestPage page;
        page.runs.push_back({"Header line of the table here", 72, 720, 12});
        page.runs.push_back({"x", 72, 100, 12, "Courier"});
        for (int y = 700; y > 620; y -= 20)
            page.rawContent += QByteArray(c.row).replace("Y", QByteArray::number(y)) + "\n";
        const PDFDocument document = openOrFail(singlePage(page).build());
        const PDFPage pdfPage = *document.page(0);
        const QString& text = pdfPage.text();
        const QStringList lines = text.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 6) << text.toStdString();
        ASSERT_EQ(pdfPage.characterBoxes().size(), size_t(text.size()));
        const std::vector<PDFFontRun>& runs = pdfPage.fontRuns();
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.back().range.end(), text.size());
        const std::vector<PDFRect>& boxes = pdfPage.characterBoxes();
        qsizetype lineStart = lines[0].size() + 1;
        for (int row = 1; row <= 4; ++row) {
            const QString& line = lines[row];
            EXPECT_EQ(line, QString::fromUtf8(c.expected));
            // Each word selects itself by the area of its glyphs; a space spans the gap
            // between the words' boxes.
            qsizetype start = lineStart;
            for (const QString& word : line.split(QLatin1Char(' '))) {
                const PDFTextRange range{start, word.size()};
                const std::optional<PDFRect> bounds = pdfPage.selection(range).bounds();
                ASSERT_TRUE(bounds);
                const PDFRect inner{bounds->minX() + 0.5, bounds->minY() + 0.5, bounds->width - 1, bounds->height - 1};
                EXPECT_EQ(pdfPage.selection(inner).text(), word);
                if (range.end() < lineStart + line.size()) {
                    const PDFRect& space = boxes[size_t(range.end())];
                    EXPECT_NEAR(space.minX(), boxes[size_t(range.end() - 1)].maxX(), 0.01);
                    EXPECT_NEAR(space.maxX(), boxes[size_t(range.end() + 1)].minX(), 0.01);
                }
                start = range.end() + 1;
            }
            lineStart += line.size() + 1;
        }
    }
}

TEST(PDFDocument, CharactersSetAboveTheirLineAreTold)
{
    // Each line written in one text object at 12 pt, so the glyphs follow one another as a
    // producer sets them; `Ts` lifts or lowers a glyph. Poppler gives a glyph raised at the
    // line's size the box of the whole word it joins, so that word is marked with it.
    struct Case {
        const char* name;
        const char* line;
        const char* text;
        const char* raised; // marked, every character
        const char* plain;  // marked nowhere
    };
    const std::vector<Case> cases = {
        {"a small raised note mark",
         "(over a modem.) Tj /Helvetica 7 Tf 4 Ts (1) Tj 0 Ts /Helvetica 12 Tf ( Nobody) Tj", "over a modem.1 Nobody",
         "1", "over a modem."},
        {"a mark raised at the line's size", "(at the Hofgarten,) Tj 5 Ts (10) Tj 0 Ts ( where the band played) Tj",
         "at the Hofgarten,10 where the band played", "10", "where the band played"},
        {"a subscript", "(the CO) Tj /Helvetica 7 Tf -2 Ts (2) Tj 0 Ts /Helvetica 12 Tf ( level) Tj", "the CO2 level",
         "", "the CO2 level"},
        {"small type on the baseline", "(use ) Tj /Helvetica 9 Tf (ext4) Tj /Helvetica 12 Tf ( here) Tj",
         "use ext4 here", "", "use ext4 here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFTestPage page;
        page.runs.push_back({"x", 72, 100, 12});
        page.rawContent = QByteArray("BT /Helvetica 12 Tf 72 700 Td ") + c.line + " ET\n";
        const PDFDocument document = openOrFail(singlePage(page).build());
        const PDFPage pdfPage = *document.page(0);
        const QString& text = pdfPage.text();
        ASSERT_EQ(text.section(QLatin1Char('\n'), 0, 0), QString::fromUtf8(c.text)) << text.toStdString();
        std::vector<bool> marked(size_t(text.size()), false);
        for (const PDFTextRange& range : pdfPage.raisedCharacters()) {
            ASSERT_LE(range.end(), text.size());
            for (qsizetype i = range.location; i < range.end(); ++i)
                marked[size_t(i)] = true;
        }
        const auto markedIn = [&](const char* part) {
            const QString piece = QString::fromUtf8(part);
            const qsizetype at = text.indexOf(piece);
            EXPECT_GE(at, 0);
            qsizetype count = 0;
            for (qsizetype i = at; i >= 0 && i < at + piece.size(); ++i)
                count += marked[size_t(i)] ? 1 : 0;
            return count;
        };
        const QString raised = QString::fromUtf8(c.raised);
        if (!raised.isEmpty()) {
            EXPECT_EQ(markedIn(c.raised), raised.size());
        }
        EXPECT_EQ(markedIn(c.plain), 0);
    }
}

namespace {

// Everything a page gives, to compare readers.
struct PageReading {
    QString text;
    std::vector<PDFRect> boxes;
    std::vector<PDFFontRun> runs;
    int rotation = 0;
    PDFRect crop;
    bool given = false;

    bool operator==(const PageReading&) const = default;
};

PageReading readingOf(const PDFDocument& document, int index)
{
    PageReading reading;
    const std::optional<PDFPage> page = document.page(index);
    if (!page)
        return reading;
    reading.given = true;
    reading.text = page->text();
    reading.boxes = page->characterBoxes();
    reading.runs = page->fontRuns();
    reading.rotation = page->rotation();
    reading.crop = page->cropBox();
    return reading;
}

} // namespace

TEST(PDFDocument, ReadersOnOtherThreadsReadTheSamePages)
{
    // Pages that differ in rotation, crop box, size and text, and one too costly to be given out.
    PDFTestDocument source;
    const int pageCount = 24;
    const int costly = 17;
    for (int i = 0; i < pageCount; ++i) {
        std::vector<QString> lines;
        for (int line = 0; line <= i % 7; ++line)
            lines.push_back(
                QStringLiteral("Page %1, line %2: x = %3 and y <= %4.").arg(i).arg(line).arg(i * line).arg(i));
        PDFTestPage page = pageWithLines(lines, 9 + i % 4);
        page.rotate = (i % 4) * 90;
        if (i % 3 == 0)
            page.cropBox = PDFTestBox{20, 30, 500, 700};
        if (i == costly)
            page.rawContent = inlineImage(100000, 100000);
        source.pages.push_back(std::move(page));
    }
    const PDFDocument first = openOrFail(source.build());
    std::vector<PageReading> expected;
    for (int i = 0; i < pageCount; ++i)
        expected.push_back(readingOf(first, i));
    EXPECT_FALSE(expected[costly].given);
    EXPECT_TRUE(expected[costly - 1].given);

    // Each thread opens its own reader while the others read, and starts at a different page.
    const int threads = 4;
    std::vector<std::vector<PageReading>> read(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            const std::optional<PDFDocument> reader = first.openAnotherReader();
            if (!reader)
                return;
            read[size_t(t)].resize(size_t(pageCount));
            for (int k = 0; k < pageCount; ++k) {
                const int index = (k + t * 5) % pageCount;
                read[size_t(t)][size_t(index)] = readingOf(*reader, index);
            }
        });
    }
    for (std::thread& thread : running)
        thread.join();
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(read[size_t(t)].size(), size_t(pageCount)) << "reader " << t << " did not open";
        for (int i = 0; i < pageCount; ++i)
            EXPECT_TRUE(read[size_t(t)][size_t(i)] == expected[size_t(i)]) << "reader " << t << ", page " << i;
    }
}

TEST(PDFDocument, ALockedDocumentGivesNoOtherReader)
{
    const QByteArray plain = singlePage(pageWithLines({"Secret text"})).build();
    const QByteArray locked = encryptWithQpdf(plain, "user", "owner");
    ASSERT_FALSE(locked.isEmpty());
    EXPECT_FALSE(openOrFail(locked).openAnotherReader());
    const std::optional<PDFDocument> other = openOrFail(plain).openAnotherReader();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->pageCount(), 1);
    EXPECT_FALSE(other->isEncrypted());
    ASSERT_TRUE(other->page(0));
    EXPECT_EQ(other->page(0)->text(), QStringLiteral("Secret text"));
}
