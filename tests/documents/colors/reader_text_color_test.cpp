/*
 * Checks which colours count as distinct and how colour runs over a source text move onto the same
 * text with its white space collapsed. The mapping cases are tables of text, input runs and
 * expected runs: input ranges count UTF-16 units of the source, expected ranges those of the
 * collapsed text. Input runs must be ascending, non-overlapping, inside the text and of a distinct
 * colour, or the result is empty. Two text forms go through the same function and give different
 * offsets where characters are composed or lines are joined.
 */
#include "documents/colors/reader_text_color.h"

#include <gtest/gtest.h>

#include <QSet>

#include <limits>

using namespace lumavoce;

namespace {

const ReaderTextColor red{1, 0, 0, 1};
const ReaderTextColor blue{0, 0, 1, 1};

// The forms differ in two ways. The display form counts characters as they are written and joins
// broken words and Japanese lines, while the block form composes characters and keeps a space at
// line breaks. An "e" with a combining acute is two units in the first and one in the second.
constexpr CollapsedTextForm display = CollapsedTextForm::readerDisplay;
constexpr CollapsedTextForm composed = CollapsedTextForm::composedBlockText;

// Red is the default because the cases mostly need some distinct colour and vary only the ranges.
ReaderTextColorRun run(qint64 location, qint64 length, ReaderTextColor color = red)
{
    return {SourceRange{location, length}, color};
}

} // namespace

TEST(ReaderTextColor, DistinctOnlyForVisibleNonGreyColoursWithinRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        ReaderTextColor color;
        bool distinct;
    };
    // A colour is distinct when its components all lie in 0 to 1, alpha is above 0 and the largest
    // of red, green and blue exceeds the smallest by more than 0.04. NaN and infinity fail even
    // when the other components would pass.
    const Case cases[] = {
        {{1, 0, 0, 1}, true},        {{0, 0, 0.05, 1}, true},
        {{0, 0, 0.04, 1}, false}, // a spread of exactly 0.04 is still grey
        {{0, 0, 0, 1}, false},       {{1, 1, 1, 1}, false},
        {{0.5, 0.5, 0.5, 1}, false}, {{1, 0, 0, 0}, false}, // transparent
        {{1, 0, 0, 0.01}, true},     {{nan, 0, 0, 1}, false},
        {{1, 0, 0, nan}, false},     {{infinity, 0, 0, 1}, false},
        {{1.5, 0, 0, 1}, false},     {{1, -0.1, 0, 1}, false},
        {{1, -0.0, 0, 1}, true}, // -0 counts as 0
        {{1, 0, 0, 1.01}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.isDistinct(), c.distinct)
            << c.color.red << ' ' << c.color.green << ' ' << c.color.blue << ' ' << c.color.alpha;
}

// 0.0 and -0.0 compare equal but differ in their bits, so a hash over the raw bits would break the
// rule that equal keys hash alike.
TEST(ReaderTextColor, EqualValuesHashAlikeIncludingSignedZero)
{
    const ReaderTextColor positive{1, 0, 0, 1};
    const ReaderTextColor negative{1, -0.0, 0, 1};
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(qHash(positive, 7), qHash(negative, 7));
    EXPECT_NE(positive, blue);

    // Two of the four runs are identical and collapse into one; a different colour or location
    // keeps a run apart, leaving three.
    QSet<ReaderTextColorRun> runs{run(0, 2), run(0, 2), run(0, 2, blue), run(1, 2)};
    EXPECT_EQ(runs.size(), 3);
}

TEST(CollapsedTextColorRuns, MapsRunsOntoCollapsedText)
{
    const ReaderTextColor green{0, 1, 0, 1};
    struct Case {
        const char* name;
        QString text;
        QList<ReaderTextColorRun> runs;
        CollapsedTextForm form;
        QList<ReaderTextColorRun> expected;
    };
    const QString decomposed = QStringLiteral("e\u0301");
    // Take "ab \n\t cd" with red on 0..1 and 6..7: the four white-space units become one space,
    // giving "ab cd". As red stands on both sides, the space is taken in and the result is a
    // single run {0, 5}. With blue on the right, as in "ab  cd", the space stays uncoloured: {0,
    // 2} and {3, 2}. In "a elec-\ntric b" the display form drops the break but keeps the hyphen,
    // so "tric" moves from 8 to 7.
    const Case cases[] = {
        {"word after double space", "Hello  world", {run(7, 5)}, display, {run(6, 5)}},
        {"whole text merges across the collapsed space", "Hello  world", {run(0, 12)}, display, {run(0, 11)}},
        {"touching runs of one colour merge", "Hello", {run(0, 2), run(2, 3)}, display, {run(0, 5)}},
        {"touching runs of two colours stay apart",
         "Hello",
         {run(0, 2), run(2, 3, blue)},
         display,
         {run(0, 2), run(2, 3, blue)}},
        {"leading spaces drop", "  Hi", {run(2, 2)}, display, {run(0, 2)}},
        {"run over white space only vanishes", "  Hi", {run(0, 2)}, display, {}},
        {"same colour on both sides of a collapsed space merges",
         "ab \n\t cd",
         {run(0, 2), run(6, 2)},
         display,
         {run(0, 5)}},
        {"a run ending in white space does not colour the space",
         "ab  cd",
         {run(0, 3), run(4, 2, blue)},
         display,
         {run(0, 2), run(3, 2, blue)}},
        {"composed character counted once", decomposed, {run(0, 2)}, composed, {run(0, 1)}},
        {"part of a composed character is dropped", decomposed, {run(0, 1)}, composed, {}},
        {"raw lengths without composing", decomposed, {run(0, 2)}, display, {run(0, 2)}},
        {"part of a character without composing", decomposed, {run(0, 1)}, display, {run(0, 1)}},
        {"trailing white space ends the walk", "ab   ", {run(0, 5)}, display, {run(0, 2)}},
        {"two colours inside one character without composing",
         "ab",
         {run(0, 1, green), run(1, 1)},
         display,
         {run(0, 1, green), run(1, 1)}},
        {"a word broken at a line end shows joined", "a elec-\ntric b", {run(8, 4)}, display, {run(7, 4)}},
        {"a run over the broken word stays whole", "a elec-  \n tric", {run(2, 13)}, display, {run(2, 9)}},
        {"a hyphen without a line break keeps its space", "elec- tric", {run(6, 4)}, display, {run(6, 4)}},
        {"lines of Japanese show joined", u"日本\n語の本"_qs, {run(3, 3)}, display, {run(2, 3)}},
        {"Japanese punctuation joins its line", u"本だ。\n「次」"_qs, {run(4, 3)}, display, {run(3, 3)}},
        {"a Latin word after Japanese keeps its space", u"本\nword"_qs, {run(2, 4)}, display, {run(2, 4)}},
        // An EPUB block's text keeps a space at every break.
        {"a block's text keeps the space of a broken word", "a elec-\ntric b", {run(8, 4)}, composed, {run(8, 4)}},
        {"a block's text keeps the space between Japanese lines", u"日本\n語"_qs, {run(3, 1)}, composed, {run(3, 1)}},
        {"no runs", "text", {}, composed, {}},
        {"empty text, no runs", "", {}, display, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(collapsedTextColorRuns(c.text, c.runs, c.form), c.expected) << c.name;
}

TEST(CollapsedTextColorRuns, OneUnusableRunDiscardsAll)
{
    const QString text = QStringLiteral("Hello world");
    // The first five rows open with a run that is usable by itself, so the empty result shows that
    // good runs are discarded along with the bad one. In the last row location plus length exceeds
    // qint64, so the end cannot be found by plain addition.
    const QList<ReaderTextColorRun> bad[] = {
        {run(0, 2), run(4, 2, ReaderTextColor{0, 0, 0.04, 1})}, // grey
        {run(0, 2), run(3, 0)},                                 // empty
        {run(0, 4), run(3, 2)},                                 // overlaps the previous
        {run(4, 2), run(0, 2)},                                 // out of order
        {run(0, 2), run(10, 2)},                                // past the end
        {run(-1, 2)},
        {run(2, std::numeric_limits<qint64>::max())},
    };
    for (const auto& runs : bad)
        EXPECT_TRUE(collapsedTextColorRuns(text, runs, composed).isEmpty()) << runs.size();
}

TEST(CollapsedTextColorRuns, GraphemeClustersAndSurrogatesStayWhole)
{
    // U+1F319 is one character of two units; CR LF is one white-space character.
    const QString text = QStringLiteral("a\r\n\U0001F319b");
    // The moon takes units 3 and 4 and "b" unit 5. CR LF shrinks to one space, so the run moves
    // from 3 to 2 and keeps its three units.
    EXPECT_EQ(collapsedTextColorRuns(text, {run(3, 3)}, composed), QList<ReaderTextColorRun>{run(2, 3)});
    // No-break space collapses like any white space.
    EXPECT_EQ(collapsedTextColorRuns(QStringLiteral("x\u00A0\u00A0y"), {run(3, 1)}, display),
              QList<ReaderTextColorRun>{run(2, 1)});
}
