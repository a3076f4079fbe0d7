/*
 * Checks how a piece of page text becomes spoken text and how a block is cut until each spoken
 * piece fits. The first group passes hand-made contexts to applySpeechEdits and compares the
 * spoken text and the kinds of the returned actions. The second group runs prepareSegments over
 * whole blocks and checks size, order and source text of its segments. Both rely on one property:
 * replaying the actions over the source must give exactly the spoken text, which a seeded random
 * test repeats on mixed fragments.
 */
#include "planning/segments/segment_preparation.h"
#include "planning/segments/segment_speech_edits.h"
#include "planning/text/speech_text_helpers.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace lumavoce {
namespace {

using Kind = NormalizationActionKind;

// The whole text is one piece that starts at page location at. Ranges in the context and in the
// returned actions count from the page, so index i of text is location at + i.
SpokenPiece edited(const QString& text, SpeechEditContext context = {}, bool listItemStart = false, qint64 at = 0)
{
    return applySpeechEdits(text, {at, text.size()}, listItemStart, context);
}

// Applies actions (ascending, disjoint, page coordinates) to the source, independently of the
// implementation.
QString applied(const QString& source, qint64 location, const QList<NormalizationAction>& actions)
{
    QString result;
    qint64 cursor = 0;
    for (const NormalizationAction& action : actions) {
        // Subtracting location turns a page location into an index. For "Mr. Smith  went home" at
        // 100, the action {100, 3} gives "Mister" and cursor 3; {109, 2} then copies " Smith",
        // adds one space and leaves cursor 11, and the return adds "went home".
        const qint64 start = action.sourceRange.location - location;
        // Fails when actions are out of order or overlap, since the cursor already stands past the
        // end of the previous one.
        EXPECT_GE(start, cursor);
        EXPECT_EQ(source.mid(start, action.sourceRange.length), action.originalText);
        result += source.mid(cursor, start - cursor) + action.replacementText;
        cursor = start + action.sourceRange.length;
    }
    return result + source.mid(cursor);
}

TEST(SegmentSpeechEditsTest, Sources)
{
    struct Case {
        const char* name;
        QString text;
        bool english;
        QString spoken;
        QList<Kind> kinds;
    };
    // The kinds are listed in source order, because the comparison below is on the whole list. A
    // joined line break becomes a space between Latin words and in Korean, but nothing between two
    // Japanese or Chinese characters or after Chinese punctuation; a hyphen at the line end stays
    // and only the break goes.
    const Case cases[] = {
        {"honorific and doubled space",
         u"Mr. Smith  went home"_qs,
         true,
         u"Mister Smith went home"_qs,
         {Kind::contextualHonorific, Kind::collapsedWhitespace}},
        {"no English rules", u"Mr. Smith  went home"_qs, false, u"Mr. Smith went home"_qs, {Kind::collapsedWhitespace}},
        {"line break", u"one\ntwo"_qs, true, u"one two"_qs, {Kind::joinedLineBreak}},
        {"line break in Japanese", u"日本\n語の本"_qs, true, u"日本語の本"_qs, {Kind::joinedLineBreak}},
        {"line break after Chinese punctuation", u"好。\n  下一句"_qs, true, u"好。下一句"_qs, {Kind::joinedLineBreak}},
        {"line break between Japanese and Latin", u"日本\nJapan"_qs, true, u"日本 Japan"_qs, {Kind::joinedLineBreak}},
        {"line break in Korean", u"한국\n어"_qs, true, u"한국 어"_qs, {Kind::joinedLineBreak}},
        {"tab", u"one\ttwo"_qs, true, u"one two"_qs, {Kind::collapsedWhitespace}},
        {"no-break space", QStringLiteral("one\u00A0two"), true, u"one two"_qs, {Kind::collapsedWhitespace}},
        {"hyphen at a line end", u"an exam-\n ple"_qs, true, u"an exam-ple"_qs, {Kind::preservedHyphenatedLineBreak}},
        {"soft hyphen", QStringLiteral("in\u00ADside"), true, u"inside"_qs, {Kind::discretionaryHyphen}},
        {"roman numeral", u"Henry VIII ruled"_qs, true, u"Henry the eighth ruled"_qs, {Kind::contextualRomanNumeral}},
        {"nothing to do", u"Plain words here."_qs, true, u"Plain words here."_qs, {}},
    };
    for (const Case& c : cases) {
        SpeechEditContext context;
        context.englishRules = c.english;
        // A start of 100 instead of 0 exposes actions that report an index in the piece where a
        // page location is due.
        const SpokenPiece piece = edited(c.text, context, false, 100);
        EXPECT_EQ(piece.spokenText, c.spoken) << c.name;
        QList<Kind> kinds;
        for (const NormalizationAction& action : piece.actions)
            kinds.append(action.kind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
        EXPECT_EQ(applied(c.text, 100, piece.actions), piece.spokenText) << c.name;
    }

    // Pins the full contents of the actions, including the original text, which the table checks
    // only by replay.
    const SpokenPiece mister = edited(u"Mr. Smith  went home"_qs);
    ASSERT_EQ(mister.actions.size(), 2);
    EXPECT_EQ(mister.actions[0], (NormalizationAction{{0, 3}, Kind::contextualHonorific, u"Mr."_qs, u"Mister"_qs}));
    EXPECT_EQ(mister.actions[1], (NormalizationAction{{9, 2}, Kind::collapsedWhitespace, u"  "_qs, u" "_qs}));
}

TEST(SegmentSpeechEditsTest, PageContext)
{
    // Text "• \u2728 Item XII" at page location 10: bullet, sparkles, chapter ordinal.
    const QString text = QStringLiteral("\u2022  Item \u2728 XII");
    // The context uses page locations, hence the 10 added to each index: the sparkles are at index
    // 8 and XII at 10 to 12. The symbol is spoken as a space between its two neighbours, which
    // gives the three spaces before "Chapter".
    SpeechEditContext context;
    context.decorativeRanges.insert({10 + 8, 1});
    context.chapterOrdinalRanges = {{10 + 10, 3}};
    SpokenPiece piece = edited(text, context, true, 10);
    EXPECT_EQ(piece.spokenText, u"Item   Chapter twelve"_qs);
    piece = edited(text, context, false, 10); // a later piece of the block keeps its bullet
    EXPECT_EQ(piece.spokenText, QStringLiteral("\u2022 Item   Chapter twelve"));
    // Without English rules the ordinal keeps its letters, while the decorative symbol and the
    // doubled space are still edited.
    context.englishRules = false;
    EXPECT_EQ(edited(text, context, false, 10).spokenText, QStringLiteral("\u2022 Item   XII"));

    // Labels and omissions are cut to the piece; a later source overlapping them is dropped.
    context = {};
    // The label covers page locations 5 to 15 and the piece starts at 10, so the part left is {10,
    // 5}, the word "image". It is spoken as nothing.
    context.genericImageLabelRanges = {{5, 10}}; // starts before the piece: only "image" is in it
    context.narrationOmissionRanges = {{21, 1}}; // "b"
    // The first replacement hits "=" at index 9. The second has the same range as the omission of
    // "b", and the omission wins, so " plus " must not appear. The space before "b" and the
    // collapsed pair after it both remain, hence two spaces before "c".
    context.mathReplacements = {{{19, 1}, u"equals"_qs}, {{21, 1}, u" plus "_qs}};
    piece = edited(u"image  a = b  c"_qs, context, false, 10);
    EXPECT_EQ(piece.spokenText, u" a equals  c"_qs);
    QList<Kind> kinds;
    for (const NormalizationAction& action : piece.actions)
        kinds.append(action.kind);
    EXPECT_EQ(kinds,
              (QList<Kind>{Kind::epubGenericImageLabel, Kind::collapsedWhitespace, Kind::contextualMath,
                           Kind::epubNavigationLabel, Kind::collapsedWhitespace}));
    EXPECT_EQ(piece.actions.first().sourceRange, (SourceRange{10, 5}));
}

// A default context has the English rules switched on: the default call in the Sources test
// already expects "Mister".
SpeechEditContext englishContext()
{
    return SpeechEditContext{};
}

TEST(SegmentPreparationTest, CutsUntilTheSpokenTextFits)
{
    // Builds a text of exactly length units ending in a full stop: it overshoots in steps of five,
    // cuts to length - 1 and adds the stop. Nothing in it needs a speech edit, so source and
    // spoken lengths are equal.
    const auto words = [](qsizetype length) {
        QString text;
        while (text.size() < length)
            text += u"word "_qs;
        text.truncate(length - 1);
        return text + u"."_qs;
    };
    QString text = words(480);
    auto prepared = prepareSegments(text, {0, text.size()}, ReadingStructuralRole::paragraph, 0, englishContext());
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->size(), 1);

    // One unit over the limit of 480 is enough to force a cut.
    text = words(481);
    prepared = prepareSegments(text, {0, text.size()}, ReadingStructuralRole::paragraph, 0, englishContext());
    ASSERT_TRUE(prepared);
    EXPECT_GE(prepared->size(), 2);

    text = words(1900);
    prepared = prepareSegments(text, {0, text.size()}, ReadingStructuralRole::paragraph, 0, englishContext());
    ASSERT_TRUE(prepared);
    qint64 cursor = 0;
    for (const PreparedSegment& segment : *prepared) {
        EXPECT_LE(segment.spokenText.size(), 480);
        // Segments must not overlap or go backwards, but a gap is allowed, since the space at a
        // cut belongs to neither side.
        EXPECT_GE(segment.sourceRange.location, cursor);
        EXPECT_EQ(segment.sourceText, text.mid(segment.sourceRange.location, segment.sourceRange.length));
        cursor = segment.sourceRange.end();
    }
    EXPECT_GE(prepared->size(), 4); // 1900 -> about 950 -> about 475

    // One base letter with a long run of combining marks cannot be cut.
    text = u"a"_qs + QString(600, QChar(0x0301));
    const auto tooLong = prepareSegments(text, {0, text.size()}, ReadingStructuralRole::paragraph, 0, englishContext());
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error(), ReadingPlanningError::speechSegmentTooLong());

    // An empty range is no error: the result holds an empty list, even over a text that fails when
    // taken whole.
    EXPECT_TRUE(prepareSegments(text, {0, 0}, ReadingStructuralRole::paragraph, 0, englishContext())->isEmpty());
}

TEST(SegmentPreparationTest, ListMarkerOnlyInTheFirstPieceAndActionsReplay)
{
    // Each repeat has 55 source units but 62 spoken ones: "Mister" adds 3, "the eighth" adds 6,
    // and the joined line and the doubled space take 1 each. A source piece within the limit can
    // therefore be too long once spoken.
    QString text = QStringLiteral("\u2022  ");
    while (text.size() < 700)
        text += u"Mr. Smith met Henry VIII at ex-\nactly the right  time, "_qs;
    const auto prepared = prepareSegments(text, {0, text.size()}, ReadingStructuralRole::listItem, 0, englishContext());
    ASSERT_TRUE(prepared);
    ASSERT_GE(prepared->size(), 2);
    EXPECT_TRUE(prepared->first().spokenText.startsWith(u"Mister"_qs));
    int markers = 0;
    for (const PreparedSegment& segment : *prepared) {
        for (const NormalizationAction& action : segment.actions)
            markers += action.kind == Kind::listMarkerAsPause;
        // The actions of a later segment still use page locations, so the replay needs that
        // segment's own start.
        EXPECT_EQ(applied(segment.sourceText, segment.sourceRange.location, segment.actions), segment.spokenText);
        EXPECT_FALSE(segment.spokenText.contains(u"Mr."_qs)); // no cut split a title from its name
    }
    // The bullet is edited once in the whole block; a second marker would mean that a later piece
    // was treated as the start of the item.
    EXPECT_EQ(markers, 1);
    EXPECT_EQ(hyphenationActions(prepared->first().actions).size(),
              std::count_if(prepared->first().actions.begin(), prepared->first().actions.end(),
                            [](const NormalizationAction& a) { return a.kind == Kind::preservedHyphenatedLineBreak; }));
}

} // namespace
} // namespace lumavoce

namespace lumavoce {
namespace {

TEST(SegmentSpeechEditsTest, ActionsReplayToTheSpokenTextOnRandomText)
{
    const QString pieces[] = {u"Mr."_qs,
                              u"Smith"_qs,
                              u"Henry"_qs,
                              u"VIII"_qs,
                              u"exam-\nple"_qs,
                              QStringLiteral("in\u00ADside"),
                              u"  "_qs,
                              u" "_qs,
                              u"\t"_qs,
                              u"\r\n"_qs,
                              QStringLiteral("\u2728"),
                              QStringLiteral("\u2022"),
                              u"x"_qs,
                              u"="_qs,
                              u"2"_qs,
                              QStringLiteral("\u00A0"),
                              QStringLiteral("\U0001F319")};
    // The fixed seed gives the same texts on every run, so a failing round can be repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = int(random.bounded(1, 25));
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        SpeechEditContext context;
        // The two remainders are independent, so six rounds in a row cover all four pairings of
        // English rules and list item start.
        context.englishRules = round % 3 != 0;
        const qint64 at = 40;
        // The finders return ranges relative to text, and the context needs page locations, so
        // each range is shifted by at. Without the shift the edits would miss their symbols.
        for (const SourceRange& symbol : decorativeSymbolRanges(text))
            context.decorativeRanges.insert({at + symbol.location, symbol.length});
        for (const MathSpeechReplacement& math : ContextualMathSpeech::mathSpeechReplacements(text, u"en"_qs))
            context.mathReplacements.append({{at + math.range.location, math.range.length}, math.text});
        const SpokenPiece piece = applySpeechEdits(text, {at, text.size()}, round % 2 == 0, context);
        ASSERT_EQ(applied(text, at, piece.actions), piece.spokenText) << text.toStdString();
    }
}

} // namespace
} // namespace lumavoce
