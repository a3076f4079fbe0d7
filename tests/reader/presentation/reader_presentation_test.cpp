/*
 * Checks the presentation model, its JSON form and the text shown to the reader.
 * samplePresentation supplies one block and one chapter; the coding tests encode it, alter the
 * JSON and decode it again, and the equality test compares altered copies. The display tests work
 * on plain strings: white space is collapsed, edits replace stretches of a page, and colour runs
 * are carried from the unedited display to the edited one. Ranges are written as a location and a
 * length in UTF-16 units.
 */
#include "reader/presentation/display_text.h"
#include "reader/presentation/reader_presentation.h"
#include "reader/presentation/reader_presentation_json.h"
#include "reader/reader_test_plans.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace lumavoce;
using lumavoce::testing::testDocumentID;

namespace {

// Leaves the three optional markers unset, so that a test can show them absent before it sets
// them. The colour run {1, 3} lies inside the block and covers "ell".
ReaderPresentation samplePresentation()
{
    ReaderPresentation presentation;
    presentation.documentID = testDocumentID;
    presentation.extractionVersion = 5;
    presentation.planVersion = 12;
    ReaderBlock block;
    block.id = readerBlockID(testDocumentID, 0, {0, 5});
    block.sourceRange = {0, 5};
    block.text = QStringLiteral("Hello");
    block.role = ReaderBlockRole::heading;
    block.startSegmentIndex = 0;
    block.endSegmentIndex = 0;
    // One channel is a fraction, so a round trip that cut colours to whole numbers would show.
    // 0.25 is exact in binary and can be compared for equality.
    block.colorRuns = {{SourceRange{1, 3}, ReaderTextColor{1, 0, 0.25, 1}}};
    presentation.blocks = {block};
    ReaderChapter chapter;
    chapter.id = readerChapterID(testDocumentID, ReaderChapterOrigin::detectedHeading, QStringLiteral("s0"));
    chapter.title = QStringLiteral("Hello");
    chapter.origin = ReaderChapterOrigin::detectedHeading;
    presentation.chapters = {chapter};
    return presentation;
}

QJsonObject encoded(const ReaderPresentation& presentation)
{
    return toJson(presentation).toObject();
}

} // namespace

TEST(ReaderPresentationCoding, RoundTripsAndWritesOnlyPresentMarkers)
{
    ReaderPresentation presentation = samplePresentation();
    const QJsonObject object = encoded(presentation);
    // An unset marker leaves its key out instead of writing null.
    EXPECT_FALSE(object.contains(u"bodyStartSegmentIndex"));
    EXPECT_FALSE(object.contains(u"leadingImageCoverEndSegmentIndex"));
    EXPECT_FALSE(object.contains(u"epubLinearSectionIndices"));
    // JSON carries the document id in upper case, whereas block and chapter ids hold it in lower
    // case.
    EXPECT_EQ(object.value(u"documentID").toString(), QStringLiteral("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9"));
    const QJsonObject block = object.value(u"blocks").toArray().at(0).toObject();
    EXPECT_EQ(block.value(u"role").toString(), QStringLiteral("heading"));
    EXPECT_EQ(object.value(u"chapters").toArray().at(0).toObject().value(u"origin").toString(),
              QStringLiteral("detectedHeading"));

    auto decoded = fromJson<ReaderPresentation>(object);
    // ASSERT ends the test on failure, which keeps the dereference below from running on an error.
    ASSERT_TRUE(decoded) << decoded.error().message().toStdString();
    EXPECT_EQ(*decoded, presentation);

    // Zero and an empty list are set values. An encoder that tested the value instead of its
    // presence would drop them, and the decoded copy would no longer equal the original.
    presentation.bodyStartSegmentIndex = 0;
    presentation.leadingImageCoverEndSegmentIndex = 3;
    presentation.epubLinearSectionIndices = QList<qint64>{};
    const QJsonObject marked = encoded(presentation);
    EXPECT_TRUE(marked.value(u"epubLinearSectionIndices").isArray());
    auto decodedMarked = fromJson<ReaderPresentation>(marked);
    ASSERT_TRUE(decodedMarked);
    EXPECT_EQ(*decodedMarked, presentation);
}

TEST(ReaderPresentationCoding, DecodingRules)
{
    const QJsonObject object = encoded(samplePresentation());
    // Qt's JSON classes are values, so a change to block reaches neither blocks nor copy until
    // each is written back, innermost first. The shared object stays as it was for the next case.
    auto withBlock = [&](auto change) {
        QJsonObject copy = object;
        QJsonArray blocks = copy.value(u"blocks").toArray();
        QJsonObject block = blocks.at(0).toObject();
        change(block);
        blocks[0] = block;
        copy.insert(u"blocks", blocks);
        return fromJson<ReaderPresentation>(copy);
    };

    // Colour runs may be missing and then decode as an empty list, unlike the block's text, whose
    // absence is an error.
    auto noRuns = withBlock([](QJsonObject& block) { block.remove(u"colorRuns"); });
    ASSERT_TRUE(noRuns);
    EXPECT_TRUE(noRuns->blocks[0].colorRuns.isEmpty());

    // An unknown role name makes the whole decode fail; it does not fall back to a default role.
    EXPECT_FALSE(withBlock([](QJsonObject& block) { block.insert(u"role", QStringLiteral("caption")); }));
    EXPECT_FALSE(withBlock([](QJsonObject& block) { block.remove(u"text"); }));
    EXPECT_FALSE(withBlock([](QJsonObject& block) {
        block.insert(u"sourceRange", QJsonObject{{"location", -1}, {"length", 2}});
    }));
    // Here the location stays valid at 1 and only the length is negative, inside a colour run, so
    // the range rule has to hold for nested ranges as well as for the block's own.
    EXPECT_FALSE(withBlock([](QJsonObject& block) {
        QJsonArray runs = block.value(u"colorRuns").toArray();
        QJsonObject run = runs.at(0).toObject();
        run.insert(u"range", QJsonObject{{"location", 1}, {"length", -3}});
        runs[0] = run;
        block.insert(u"colorRuns", runs);
    }));

    // Origins follow the same rule as roles: "outline" is not accepted in place of a known name,
    // and one bad chapter fails the whole presentation.
    QJsonObject badOrigin = object;
    QJsonArray chapters = badOrigin.value(u"chapters").toArray();
    QJsonObject chapter = chapters.at(0).toObject();
    chapter.insert(u"origin", QStringLiteral("outline"));
    chapters[0] = chapter;
    badOrigin.insert(u"chapters", chapters);
    EXPECT_FALSE(fromJson<ReaderPresentation>(badOrigin));

    // Decoding accepts the id in lower case although the encoder writes upper case.
    QJsonObject lower = object;
    lower.insert(u"documentID", QStringLiteral("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9"));
    auto decodedLower = fromJson<ReaderPresentation>(lower);
    ASSERT_TRUE(decodedLower);
    EXPECT_EQ(decodedLower->documentID, testDocumentID);
}

TEST(ReaderPresentationModel, EqualityIsCanonicalAndHashesAgree)
{
    // Both texts are the same word, spelled in four units or in five with the accent as a separate
    // mark. They must compare equal, and then also hash equal under the same seed, or a hash
    // container could hold both.
    ReaderPresentation composed = samplePresentation();
    composed.blocks[0].text = QStringLiteral("caf\u00e9");
    ReaderPresentation decomposed = composed;
    decomposed.blocks[0].text = QStringLiteral("cafe\u0301");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed, 3), qHash(decomposed, 3));
    // Without its accent the word is a different text: equality overlooks how a character is
    // encoded, not which character it is.
    decomposed.blocks[0].text = QStringLiteral("cafe");
    EXPECT_NE(composed, decomposed);
    ReaderPresentation other = composed;
    other.chapters[0].origin = ReaderChapterOrigin::fallbackSection;
    EXPECT_NE(composed, other);
}

TEST(ReaderPresentationModel, Identifiers)
{
    const QString doc = QStringLiteral("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9");
    // The range is written as start and end, so 120 + 45 gives 120-165. The flag adds an epub
    // part, which keeps ids apart when page index and range are the same.
    EXPECT_EQ(readerBlockID(testDocumentID, 3, {120, 45}), doc + QStringLiteral(":block:3:120-165"));
    EXPECT_EQ(readerBlockID(testDocumentID, 3, {120, 45}, true), doc + QStringLiteral(":block:epub:3:120-165"));
    EXPECT_EQ(readerChapterID(testDocumentID, ReaderChapterOrigin::detectedHeading, QStringLiteral("seg-7")),
              doc + QStringLiteral(":chapter:detectedHeading:seg-7"));
}

TEST(ReaderPresentationModel, ErrorDescriptionsAndEquality)
{
    const QString mismatch =
        QStringLiteral("The reader presentation no longer matches this document. Rebuild its reading plan.");
    // Four kinds share one message, and the values they carry do not appear in it, so the message
    // cannot tell them apart. Comparing the errors can, since equality includes the carried value.
    for (const DocumentPresentationError& error :
         {DocumentPresentationError::sourceMismatch(4), DocumentPresentationError::invalidPresentationMapping("x"),
          DocumentPresentationError::documentMismatch(), DocumentPresentationError::invalidReadingPlan()})
        EXPECT_EQ(error.message(), mismatch);
    EXPECT_EQ(DocumentPresentationError::fileMissing().message(),
              QStringLiteral("The managed document is missing. Import it again."));
    EXPECT_EQ(DocumentPresentationError::protectedDocument().message(),
              QStringLiteral("Password-protected PDFs cannot be prepared for reading."));
    EXPECT_EQ(DocumentPresentationError::sourceMismatch(2), DocumentPresentationError::sourceMismatch(2));
    EXPECT_NE(DocumentPresentationError::sourceMismatch(2), DocumentPresentationError::sourceMismatch(3));
    EXPECT_NE(DocumentPresentationError::invalidPresentationMapping("a"),
              DocumentPresentationError::invalidPresentationMapping("b"));
}

TEST(ReaderDisplayText, CollapsesWhiteSpaceCharacters)
{
    struct Case {
        QString source;
        QString display;
    };
    // White space shrinks to one space and vanishes at both ends; U+00A0 and U+2003 count as white
    // space. At a hyphen the neighbours decide: "elec-\ntric" has letters on both sides and loses
    // the break, "12-\n14" has a digit after it and gets a space, and "- \nitem" has no letter
    // before the hyphen. A soft hyphen acts alike, and spaces around the break go with it. A break
    // between Japanese characters is dropped, but between Japanese and Latin text it becomes a
    // space.
    const Case cases[] = {
        {QStringLiteral("  Hello   world\n"), QStringLiteral("Hello world")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a b")},
        {QStringLiteral("a\u00a0\u00a0b"), QStringLiteral("a b")},
        {QStringLiteral("a\u200bb"), QStringLiteral("a\u200bb")},         // a zero-width space is not white space
        {QStringLiteral("cafe\u0301 x"), QStringLiteral("cafe\u0301 x")}, // no composition
        {QStringLiteral(" \t\n "), QString()},
        {QString(), QString()},
        {QStringLiteral("x\u2003\U0001F600"), QStringLiteral("x \U0001F600")},
        // A word broken at a line end shows as one word, as the page sets it; a hyphen inside
        // a line, before a space or before a digit keeps the space.
        {QStringLiteral("the elec-\ntric light"), QStringLiteral("the elec-tric light")},
        {QStringLiteral("sen\u00ad \r\n tence"), QStringLiteral("sen\u00adtence")},
        {QStringLiteral("\u00e9lec-\n\u00e9tait \u4e00"), QStringLiteral("\u00e9lec-\u00e9tait \u4e00")},
        {QStringLiteral("well- known"), QStringLiteral("well- known")},
        {QStringLiteral("pages 12-\n14"), QStringLiteral("pages 12- 14")},
        {QStringLiteral("- \nitem"), QStringLiteral("- item")},
        // Lines of Chinese and Japanese join with nothing between them; Korean spaces its words.
        {QStringLiteral("\u65e5\u672c\n\u8a9e\u306e\u672c"), QStringLiteral("\u65e5\u672c\u8a9e\u306e\u672c")},
        {QStringLiteral("\u3060\u3002\n \u300c\u6b21"), QStringLiteral("\u3060\u3002\u300c\u6b21")},
        {QStringLiteral("\u65e5\u672c\nJapan"), QStringLiteral("\u65e5\u672c Japan")},
        {QStringLiteral("\ud55c\uad6d\n\uc5b4"), QStringLiteral("\ud55c\uad6d \uc5b4")},
        {QStringLiteral("\u65e5\u672c \u8a9e"), QStringLiteral("\u65e5\u672c \u8a9e")}, // a space, no break
    };
    for (const Case& c : cases)
        EXPECT_EQ(readerDisplayText(c.source), c.display) << c.source.toStdString();
    // size() counts UTF-16 units: c, a, f, e and the accent make five, where a composed text would
    // have four.
    EXPECT_EQ(readerDisplayText(QStringLiteral("cafe\u0301")).size(), 5);
    // The ideographic space U+3000 counts as white space and the zero-width space does not, so a
    // text holding the latter is not blank.
    EXPECT_TRUE(isReaderWhitespaceOnly(QStringLiteral(" \r\n\u3000")));
    EXPECT_FALSE(isReaderWhitespaceOnly(QStringLiteral(" \u200b")));
}

TEST(ReaderDisplayText, EditsShowWordsAsTheyAreSpoken)
{
    // Each stretch is a piece of a page starting at `offset`; the edits are in page coordinates.
    struct Case {
        const char* name;
        QString source;
        // With offset 100, an edit at 109 applies from unit 9 of source.
        qint64 offset;
        QList<ReaderDisplayEdit> edits;
        QString display;
    };
    // An edit covers the hyphen, the break and the rest of the word: {4, 10} runs from the e of
    // "elec" to the c of "tric". An empty replacement removes the rest of a word. Where that rest
    // fills its line, the break after it is left in front and trimmed. Ranges of several edits all
    // refer to the unedited source, so {19, 9} is not moved although the first edit shortens nine
    // units to seven.
    const Case cases[] = {
        {"a word joined at a line end",
         u"the elec-\ntric light"_qs,
         0,
         {{{4, 10}, u"electric"_qs}},
         u"the electric light"_qs},
        {"the broken word at the foot of a page",
         u"were not al-"_qs,
         100,
         {{{109, 3}, u"allowed"_qs}},
         u"were not allowed"_qs},
        {"its rest at the top of the next page", u"lowed to go"_qs, 40, {{{40, 6}, QString()}}, u"to go"_qs},
        {"a rest that fills its line", u"lowed\nto go"_qs, 0, {{{0, 5}, QString()}}, u"to go"_qs},
        {"two edits",
         u"an exam-\nple and a coun-\nter"_qs,
         0,
         {{{3, 9}, u"example"_qs}, {{19, 9}, u"counter"_qs}},
         u"an example and a counter"_qs},
        {"no edits", u"the elec-\ntric light"_qs, 0, {}, u"the elec-tric light"_qs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readerDisplayText(c.source, c.edits, c.offset), c.display) << c.name;
        // The layout has a text of its own, which must equal the plain function's result on each
        // row.
        EXPECT_EQ(readerDisplayLayout(c.source, c.edits, c.offset).text, c.display) << c.name;
    }
}

TEST(ReaderDisplayText, ColourRunsFollowTheEdits)
{
    const ReaderTextColor red{1, 0, 0, 1};
    const ReaderTextColor blue{0, 0, 1, 1};
    // Three sets of positions meet here: edits use the source with its line feed, incoming runs
    // use the plain display, and results use the edited display. The word "light" starts at 15, 14
    // and 13 in turn.
    const QString source = u"the elec-\ntric light"_qs; // plain display "the elec-tric light"
    const QList<ReaderDisplayEdit> joined{{{4, 10}, u"electric"_qs}};
    // "light" moves back one; a run inside the joined word colours all of it.
    EXPECT_EQ(colorRunsThroughEdits({{{14, 5}, red}}, source, joined, 0), (QList<ReaderTextColorRun>{{{13, 5}, red}}));
    // The run covers "tric", units 9 to 12 of the plain display. The edit replaces the word as a
    // whole, so the colour spreads to all eight units of "electric" from 4.
    EXPECT_EQ(colorRunsThroughEdits({{{9, 4}, blue}}, source, joined, 0), (QList<ReaderTextColorRun>{{{4, 8}, blue}}));
    // A run over a rest left out goes with it.
    EXPECT_EQ(colorRunsThroughEdits({{{0, 5}, red}, {{6, 2}, blue}}, u"lowed to go"_qs, {{{0, 6}, QString()}}, 0),
              (QList<ReaderTextColorRun>{{{0, 2}, blue}}));
    // With no edits the two displays are the same and the run keeps its place.
    EXPECT_EQ(colorRunsThroughEdits({{{0, 3}, red}}, source, {}, 0), (QList<ReaderTextColorRun>{{{0, 3}, red}}));
}
