// Books written in the shapes that real ones take and that once read badly aloud, extracted and
// planned end to end: whatever the planner gets wrong here a listener hears.

#include "planning/builder/reading_planner.h"

#include "documents/epub/epub_extractor.h"
#include "reader/builder/document_presentation_builder.h"
#include "documents/extraction/document_extractor.h"
#include "documents/pdf/pdf_extractor.h"
#include "platform/text/unicode_properties.h"
#include "support/epub/epub_test_book.h"
#include "support/pdf/pdf_test_writer.h"
#include "support/planning/planner_test_documents.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

const QUuid bookID{"{0c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f}"};

ManagedDocument managedCopy(const QString& path)
{
    ManagedDocument document;
    document.id = bookID;
    document.displayName = QFileInfo(path).fileName();
    document.localURL = QUrl::fromLocalFile(path);
    document.fileSizeBytes = QFileInfo(path).size();
    return document;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::optional<ReadingPlan> planned(const Result<ExtractedDocument, QString>& document)
{
    EXPECT_TRUE(document) << (document ? "" : document.error().toStdString());
    if (!document)
        return std::nullopt;
    const auto plan = ReadingPlanner{}.makePlan(*document);
    EXPECT_TRUE(plan) << (plan ? "" : plan.error().message().toStdString());
    if (!plan)
        return std::nullopt;
    return *plan;
}

std::optional<ReadingPlan> planPDF(const testing::PDFTestDocument& pdf)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(bookID.toString(QUuid::WithoutBraces) + u".pdf"_qs);
    if (!writeFile(path, pdf.build()))
        return planned(fail(u"cannot write the PDF"_qs));
    auto extracted = PDFExtractor().extract(managedCopy(path));
    if (!extracted)
        return planned(fail(message(extracted.error())));
    return planned(*extracted);
}

std::optional<ReadingPlan> planEPUB(const QByteArray& body)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(bookID.toString(QUuid::WithoutBraces) + u".epub"_qs);
    if (!writeFile(path, testing::simpleEPUB(body)))
        return planned(fail(u"cannot write the book"_qs));
    const ManagedDocument copy = managedCopy(path);
    auto publication = EPUBExtractor().extract(copy.localURL, bookID, u"Fallback"_qs);
    if (!publication)
        return planned(fail(publication.error().text()));
    auto extracted = DocumentExtractor::extractedDocument(*publication, copy);
    if (!extracted)
        return planned(fail(extracted.error().text()));
    return planned(*extracted);
}

// Everything the plan speaks, segment after segment, joined with single spaces.
QString spokenText(const ReadingPlan& plan)
{
    QStringList spoken;
    for (const ReadingSegment& segment : plan.segments)
        spoken.append(segment.spokenText);
    return spoken.join(u' ');
}

bool hasCategory(const QString& text, std::initializer_list<GeneralCategory> categories)
{
    for (qsizetype index = 0; index < text.size();) {
        const char32_t scalar = scalarAt(text, index);
        if (std::find(categories.begin(), categories.end(), generalCategory(scalar)) != categories.end())
            return true;
        index += utf16Length(scalar);
    }
    return false;
}

qsizetype actionCount(const ReadingPlan& plan, NormalizationActionKind kind)
{
    qsizetype count = 0;
    for (const ReadingSegment& segment : plan.segments)
        count += std::count_if(segment.actions.begin(), segment.actions.end(),
                               [&](const NormalizationAction& action) { return action.kind == kind; });
    return count;
}

TEST(BookShapesTest, FormatCharactersAreNeverSpoken)
{
    const auto plan = planEPUB("<p>A zero\u200Bwidth space, a word\u2060joiner, \xEF\xBB\xBF"
                               "a byte order mark and \u202Bembedded\u202C marks.</p>"
                               "<p>\u200B\u200B</p>"
                               "<p>A soft\u00ADhyphen stays a word; a lone \u00AD one goes.</p>");
    ASSERT_TRUE(plan);
    const QString spoken = spokenText(*plan);
    EXPECT_FALSE(hasCategory(spoken, {GeneralCategory::format})) << spoken.toStdString();
    EXPECT_TRUE(spoken.contains(u"A zerowidth space, a wordjoiner, a byte order mark and embedded marks."_qs))
        << spoken.toStdString();
    EXPECT_TRUE(spoken.contains(u"A softhyphen stays a word"_qs)) << spoken.toStdString();
    EXPECT_EQ(actionCount(*plan, NormalizationActionKind::removedUnspokenCharacters), 6);
    EXPECT_EQ(actionCount(*plan, NormalizationActionKind::discretionaryHyphen), 1);
    ASSERT_EQ(plan->skips.size(), 1);
    EXPECT_EQ(plan->skips.first().reason, SkippedSourceReason::unspokenText);
    EXPECT_EQ(plan->skips.first().sourceText, u"\u200B\u200B"_qs);
}

TEST(BookShapesTest, RightToLeftTextIsSpokenAsBaseLettersWithoutControls)
{
    // The shapes PDF text of Arabic and Persian takes: contextual presentation forms and bidi
    // embeddings around words; a Latin ligature of the same blocks.
    const auto plan = planEPUB("<p>\u202B\uFEE3\uFEAE\uFEA3\uFE92\uFE8E\u202C \u202B\uFEB3\uFEFC\uFEE1\u202C.</p>"
                               "<p>The \uFB01nal word.</p>");
    ASSERT_TRUE(plan);
    const QString spoken = spokenText(*plan);
    EXPECT_EQ(spoken, u"\u0645\u0631\u062D\u0628\u0627 \u0633\u0644\u0627\u0645. The final word."_qs);
    EXPECT_EQ(actionCount(*plan, NormalizationActionKind::presentationFormsAsLetters), 3);
}

TEST(BookShapesTest, RightToLeftPdfLinesAreSpokenInReadingOrder)
{
    const QString font = testing::rightToLeftTestFontFile();
    if (font.isEmpty())
        GTEST_SKIP() << "no font with Arabic and Hebrew on this machine";
    // Lines written as most producers do, glyph by glyph in visual order: a Persian page with
    // a Latin name and a number, then an Arabic line with its vowel marks on a Latin page.
    const std::vector<const char*> persian = {
        "این کتاب\u200cها را در سال 1402 خواندم.",
        "نام نویسنده Hafez است و شعرهایش زیباست.",
        "هر روز یک غزل می\u200cخوانم و لذت می\u200cبرم.",
    };
    testing::PDFTestDocument pdf;
    for (int page = 0; page < 2; ++page) {
        testing::PDFTestPage written;
        double y = 700;
        for (int repeat = 0; repeat < 3; ++repeat) {
            for (const char* line : persian) {
                testing::PDFTestRun run{QString::fromUtf8(line), 72, y, 12};
                run.fontFile = font;
                run.order = page == 0 ? testing::PDFTestGlyphOrder::visual : testing::PDFTestGlyphOrder::logical;
                if (page == 1)
                    run.text = u"The keeper climbed the stairs and lit the lamp."_qs;
                written.runs.push_back(run);
                y -= 15;
            }
        }
        if (page == 1) {
            testing::PDFTestRun arabic{u"قَرَأْتُ الْكِتَابَ كُلَّهُ."_qs, 72, y, 12};
            arabic.fontFile = font;
            arabic.order = testing::PDFTestGlyphOrder::visual;
            written.runs.push_back(arabic);
        }
        pdf.pages.push_back(written);
    }
    const auto plan = planPDF(pdf);
    ASSERT_TRUE(plan);
    const QString spoken = spokenText(*plan);
    // The half-spaces go as every format character does.
    for (const char* line : persian)
        EXPECT_EQ(spoken.count(QString::fromUtf8(line).remove(QChar(0x200C))), 3) << spoken.toStdString();
    EXPECT_TRUE(spoken.contains(u"قَرَأْتُ الْكِتَابَ كُلَّهُ."_qs)) << spoken.toStdString();
    EXPECT_FALSE(hasCategory(spoken, {GeneralCategory::format, GeneralCategory::control})) << spoken.toStdString();
}

TEST(BookShapesTest, TableCellsAreReadApart)
{
    // A two-column table whose cells are placed one by one in their own fonts, the way
    // reference manuals set them: the name column in Courier, the description in Helvetica.
    const std::vector<std::pair<QString, QString>> rows = {{u"bin"_qs, u"Essential command binaries"_qs},
                                                           {u"dev"_qs, u"Device files"_qs},
                                                           {u"etc"_qs, u"Host-specific system configuration"_qs},
                                                           {u"lib"_qs, u"Essential shared libraries"_qs}};
    testing::PDFTestDocument pdf;
    testing::PDFTestPage page;
    page.runs.push_back({u"The folders at the top of the tree hold these files."_qs, 72, 720, 12});
    double y = 700;
    for (const auto& [name, description] : rows) {
        page.runs.push_back({name, 72, y, 10, "Courier"});
        page.runs.push_back({description, 105.6, y, 12});
        y -= 20;
    }
    pdf.pages.push_back(page);
    const auto plan = planPDF(pdf);
    ASSERT_TRUE(plan);
    const QString spoken = spokenText(*plan);
    for (const auto& [name, description] : rows)
        EXPECT_TRUE(spoken.contains(name + u' ' + description)) << spoken.toStdString();
}

TEST(BookShapesTest, RubyReadsOnlyItsBaseText)
{
    const auto plan = planEPUB("<p><ruby>山路<rp>(</rp><rt>やまみち</rt><rp>)</rp></ruby>"
                               "を登りながら。</p>"
                               "<p>The <ruby>word<rtc><rt>gloss</rt></rtc></ruby> stays.</p>");
    ASSERT_TRUE(plan);
    EXPECT_EQ(spokenText(*plan), u"山路を登りながら。 The word stays."_qs);
}

TEST(BookShapesTest, RawGlyphCodesAreNeverSpoken)
{
    // What a PDF font with a custom encoding and no Unicode map extracts as: a page of control,
    // unassigned and private-use code points with a few stray letters, and a stray code inside
    // readable text.
    const QString garbage = u"\u0012\u0098\u0003 \u0012\uE001\u0099 \u0011A\u0087\u0012b\u0013 "_qs.repeated(8);
    ExtractedDocument document = testing::plannerTestDocument(
        {u"A readable page with one stray \u0012code in it."_qs, garbage, u"Another readable page."_qs});
    const auto plan = planned(document);
    ASSERT_TRUE(plan);
    const QString spoken = spokenText(*plan);
    EXPECT_FALSE(
        hasCategory(spoken, {GeneralCategory::control, GeneralCategory::unassigned, GeneralCategory::privateUse}))
        << spoken.toStdString();
    EXPECT_EQ(spoken, u"A readable page with one stray code in it. Another readable page."_qs);
    ASSERT_EQ(plan->skips.size(), 1);
    EXPECT_EQ(plan->skips.first().reason, SkippedSourceReason::unspokenText);
    EXPECT_EQ(plan->skips.first().pageIndex, 1);
}

// A printed page: small edge lines at the top, body lines of 11 pt, small edge lines at the foot.
testing::PDFTestPage printedPage(const QStringList& top, const QStringList& body, const QStringList& bottom)
{
    testing::PDFTestPage page;
    double y = 760;
    for (const QString& line : top) {
        page.runs.push_back({line, 72, y, 8});
        y -= 14;
    }
    y = 700;
    for (const QString& line : body) {
        page.runs.push_back({line, 72, y, 11});
        y -= 13.2;
    }
    y = 50;
    for (const QString& line : bottom) {
        page.runs.push_back({line, 72, y, 8});
        y -= 12;
    }
    return page;
}

const QStringList prose{u"The keeper climbed the stairs at dusk and lit the great lamp,"_qs,
                        u"then sat by the window with his ledger and wrote the weather"_qs,
                        u"down in a small and careful hand, as he had done for years."_qs};

TEST(BookShapesTest, RunningHeadsOfEveryFormAreNotRead)
{
    // Left pages carry the manual's title and release, right pages the chapter; counters at the
    // top run 21 ahead of the page index; a web address at every foot; a chapter-named head on
    // just three right pages.
    testing::PDFTestDocument pdf;
    for (int i = 0; i < 12; ++i) {
        const QString head = i % 2 ? u"Chapter 2. The Archive"_qs : u"Keeper Manual, Release 4.6.2.0"_qs;
        QStringList top{u"%1 / 86"_qs.arg(i + 22), head};
        if (i == 7 || i == 9 || i == 11)
            top[1] = u"2.5. Priorities"_qs;
        pdf.pages.push_back(printedPage(top, prose, {u"https://docs.example.org/keeper/"_qs}));
    }
    const auto plan = planPDF(pdf);
    ASSERT_TRUE(plan);
    const QString spoken = spokenText(*plan);
    for (const QString& furniture : {u"Release"_qs, u"Archive"_qs, u"Priorities"_qs, u"example"_qs, u"86"_qs})
        EXPECT_FALSE(spoken.contains(furniture)) << furniture.toStdString();
    EXPECT_EQ(spoken.count(u"The keeper climbed the stairs"_qs), 12);
    EXPECT_EQ(plan->skips.size(), 36);
}

TEST(BookShapesTest, AHyphenatedWordJoinsOverASkippedHead)
{
    testing::PDFTestDocument pdf;
    const QStringList heads{u"PIRACY 76"_qs, u"PIRACY 77"_qs, u"PIRACY 78"_qs, u"PIRACY 79"_qs};
    for (int i = 0; i < 4; ++i) {
        QStringList body = prose;
        if (i == 1)
            body.append(u"Nobody questioned the legiti-"_qs);
        if (i == 2)
            body.prepend(u"macy of the trade in those days."_qs);
        pdf.pages.push_back(printedPage({heads.at(i)}, body, {}));
    }
    const auto plan = planPDF(pdf);
    ASSERT_TRUE(plan);
    const auto next = std::find_if(plan->segments.begin(), plan->segments.end(), [](const ReadingSegment& segment) {
        return segment.sourceText.startsWith(u"macy"_qs);
    });
    ASSERT_NE(next, plan->segments.end());
    EXPECT_EQ(next->continuesPreviousSentence, true);
    EXPECT_EQ(next->pause.before, 0);
    ASSERT_NE(next, plan->segments.begin());
    EXPECT_TRUE(std::prev(next)->sourceText.endsWith(u"legiti-"_qs));
    EXPECT_EQ(std::prev(next)->pause.after, 0);
    EXPECT_EQ(plan->skips.size(), 4);
}

TEST(BookShapesTest, MarginLineNumbersAreNotRead)
{
    // A numbered text: every body line has its number in the left margin.
    testing::PDFTestDocument pdf;
    testing::PDFTestPage page;
    double y = 700;
    int number = 0;
    for (int repeat = 0; repeat < 4; ++repeat) {
        for (const QString& line : prose) {
            page.runs.push_back({line, 72, y, 11});
            page.runs.push_back({QString::number(++number), 40, y, 8});
            y -= 13.2;
        }
    }
    pdf.pages.push_back(page);
    const auto plan = planPDF(pdf);
    ASSERT_TRUE(plan);
    const QString spoken = spokenText(*plan);
    for (const QChar digit : u"0123456789"_qs)
        EXPECT_FALSE(spoken.contains(digit)) << spoken.toStdString();
    EXPECT_EQ(spoken.count(u"The keeper climbed the stairs"_qs), 4);
}

// A printed page of a manual: its running head and page number in small type at the top, what
// it sets apart from the text (figure labels, a caption) in a figure below them, then its body
// lines of 11 pt.
testing::PDFTestPage manualPage(int number, const QStringList& apart, const QStringList& body)
{
    testing::PDFTestPage page;
    page.runs.push_back({u"THE LIGHTHOUSE KEEPER"_qs, 72, 760, 8});
    page.runs.push_back({QString::number(number), 72, 746, 8});
    double y = 700;
    for (const QString& line : apart) {
        page.runs.push_back({line, 200, y, 9});
        y -= 40;
    }
    if (!apart.isEmpty())
        y -= 60;
    for (const QString& line : body) {
        page.runs.push_back({line, 72, y, 11});
        y -= 13.2;
    }
    return page;
}

bool hasSomethingToSay(const ReadingSegment& segment)
{
    return std::any_of(segment.spokenText.begin(), segment.spokenText.end(), [](QChar c) { return !c.isSpace(); });
}

TEST(BookShapesTest, AWordBrokenAtAPageEndJoinsPastTheFigureOnTheNextPage)
{
    // The next page opens with its running head and page number, then a figure whose label comes
    // before the rest of the word.
    testing::PDFTestDocument pdf;
    pdf.pages.push_back(manualPage(11, {}, prose + QStringList{u"The runtime implemented every call in a table."_qs}));
    pdf.pages.push_back(manualPage(12, {}, prose + QStringList{u"and this shows how polymorphism is imple-"_qs}));
    pdf.pages.push_back(
        manualPage(13, {u"Objects"_qs}, QStringList{u"mented in the runtime, and every call goes on."_qs} + prose));
    pdf.pages.push_back(manualPage(14, {}, prose));
    const auto plan = planPDF(pdf);
    ASSERT_TRUE(plan);
    const QString spoken = spokenText(*plan);
    // The whole word where it starts; the label where the page sets it, then the sentence goes on.
    EXPECT_TRUE(spoken.contains(u"how polymorphism is implemented Objects in the runtime, and every call goes on."_qs))
        << spoken.toStdString();
    EXPECT_FALSE(spoken.contains(u"mented in"_qs)) << spoken.toStdString();
    EXPECT_FALSE(spoken.contains(u"LIGHTHOUSE"_qs)) << spoken.toStdString();
    const bool labelSpoken = std::any_of(plan->segments.begin(), plan->segments.end(), [](const ReadingSegment& s) {
        return s.spokenText.trimmed() == u"Objects"_qs;
    });
    EXPECT_TRUE(labelSpoken) << spoken.toStdString();
    EXPECT_TRUE(std::all_of(plan->segments.begin(), plan->segments.end(), hasSomethingToSay));
}

TEST(BookShapesTest, EveryPageBoundaryWithFurnitureFiguresAndBrokenWordsPlans)
{
    // Books whose every page ends with a word broken at its hyphen, and whose next page opens with
    // a running head, a page number and, in each book, its own shape of what comes before the rest
    // of the word. Whatever is joined or kept, the book plans and no segment is left empty.
    const QString rest = u"ple of the day in his log, and then he slept."_qs;
    struct Case {
        const char* name;
        QStringList apart;
        QStringList opening; // the body's first lines on the next page
        bool joins;
    };
    const Case cases[] = {
        {"a figure label", {u"Lamp"_qs}, {rest}, true},
        {"two labels", {u"Lens"_qs, u"Wick"_qs}, {rest}, true},
        {"a caption", {u"Figure 2: The lamp room at night"_qs}, {rest}, true},
        {"nothing between", {}, {rest}, true},
        {"the rest alone ends its sentence", {u"Lamp"_qs}, {u"ple."_qs}, false},
        {"the rest alone on its line, its paragraph going on", {}, {u"ple"_qs, u"The keeper slept."_qs}, true},
        {"a new sentence before the rest", {u"Lamp"_qs}, {u"The keeper slept."_qs, rest}, false},
        {"a heading before the rest", {}, {u"Chapter Two"_qs, rest}, false},
    };
    constexpr int pageCount = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PDFTestDocument pdf;
        for (int i = 0; i < pageCount; ++i) {
            QStringList body = i == 0 ? QStringList{} : c.opening;
            body += prose;
            if (i + 1 < pageCount)
                body.append(u"and at the end of it the keeper wrote an exam-"_qs);
            pdf.pages.push_back(manualPage(i + 20, i == 0 ? QStringList{} : c.apart, body));
        }
        const auto plan = planPDF(pdf);
        ASSERT_TRUE(plan);
        for (const ReadingSegment& segment : plan->segments)
            EXPECT_TRUE(hasSomethingToSay(segment)) << segment.sourceText.toStdString();
        const QString spoken = spokenText(*plan);
        EXPECT_FALSE(spoken.contains(u"LIGHTHOUSE"_qs)) << spoken.toStdString();
        // Joined, the word is said whole where it starts and its rest is not said again.
        EXPECT_EQ(spoken.count(u"wrote an exam-ple"_qs), c.joins ? pageCount - 1 : 0) << spoken.toStdString();
        if (c.joins) {
            EXPECT_FALSE(spoken.contains(u" ple of the day"_qs)) << spoken.toStdString();
        }
    }
}

TEST(BookShapesTest, RaisedNoteMarksAreNotSpoken)
{
    // Endnote marks set raised and small after a word, their notes at the end of the book; a
    // version number and an exponent set the same way stay.
    testing::PDFTestDocument pdf;
    testing::PDFTestPage page = printedPage({}, prose, {});
    page.rawContent = "BT /Helvetica 11 Tf 72 600 Td (Nobody questioned the modem.) Tj /Helvetica 7 Tf 4 Ts (1) Tj "
                      "0 Ts /Helvetica 11 Tf ( It hummed upwards,) Tj /Helvetica 7 Tf 4 Ts (12) Tj ET\n"
                      "BT /Helvetica 11 Tf 72 586.8 Td (and E = mc) Tj /Helvetica 7 Tf 4 Ts (2) Tj 0 Ts "
                      "/Helvetica 11 Tf ( held in libgdbm.so.3 too.) Tj ET\n";
    pdf.pages.push_back(page);
    const auto plan = planPDF(pdf);
    ASSERT_TRUE(plan);
    const QString spoken = spokenText(*plan);
    EXPECT_TRUE(
        spoken.contains(u"Nobody questioned the modem. It hummed upwards, and E = mc2 held in libgdbm.so.3 too."_qs))
        << spoken.toStdString();
    EXPECT_EQ(actionCount(*plan, NormalizationActionKind::footnoteMarker), 2);
}

TEST(BookShapesTest, TheReaderShowsBrokenWordsAsTheyAreSpoken)
{
    testing::PDFTestDocument pdf;
    pdf.pages.push_back(manualPage(11, {}, prose + QStringList{u"They were not al-"_qs}));
    pdf.pages.push_back(manualPage(
        12, {}, QStringList{u"lowed to sail that night, for the elec-"_qs, u"tric lamp was out."_qs} + prose));
    pdf.pages.push_back(manualPage(13, {}, prose + QStringList{u"No electric light was allowed on deck."_qs}));
    QTemporaryDir folder;
    const QString path = folder.filePath(bookID.toString(QUuid::WithoutBraces) + u".pdf"_qs);
    ASSERT_TRUE(writeFile(path, pdf.build()));
    const ManagedDocument copy = managedCopy(path);
    auto extracted = PDFExtractor().extract(copy);
    ASSERT_TRUE(extracted);
    const auto plan = planned(*extracted);
    ASSERT_TRUE(plan);
    const QString spoken = spokenText(*plan);
    EXPECT_TRUE(spoken.contains(u"They were not allowed to sail that night, for the electric lamp was out."_qs))
        << spoken.toStdString();

    auto presentation = DocumentPresentationBuilder().buildNow(copy, *plan, {}, QString());
    ASSERT_TRUE(presentation) << presentation.error().message().toStdString();
    QStringList shown;
    for (const ReaderBlock& block : presentation->blocks)
        shown.append(block.text);
    const QString display = shown.join(u"|"_qs);
    EXPECT_TRUE(display.contains(u"They were not allowed|to sail that night, for the electric lamp was out."_qs))
        << display.toStdString();
}

} // namespace
} // namespace lumavoce
