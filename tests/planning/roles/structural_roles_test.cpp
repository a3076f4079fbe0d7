/*
 * Checks how a page is cut into blocks and which role each block gets. Single lines are judged by
 * their words and marks alone; whole pages then show how neighbouring lines join, close or start
 * blocks. Blocks are turned back into text and role before they are compared, so the expected
 * values hold words instead of offsets. Lines left out as furniture are named by their index from
 * 0, which has to be adjusted when a test text gains or loses lines. A page with text blocks takes
 * its roles from those; a page without them is read line by line.
 */
#include "planning/roles/structural_roles.h"

#include "planning/roles/section_number_headings.h"

#include "platform/text/whitespace.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using Role = ReadingStructuralRole;

const char* roleName(Role role)
{
    switch (role) {
    case Role::heading:
        return "heading";
    case Role::paragraph:
        return "paragraph";
    case Role::dialogue:
        return "dialogue";
    case Role::listItem:
        return "listItem";
    }
    return "?";
}

// The blocks of a page as (text, role), to compare without counting offsets by hand.
using Blocks = QList<std::pair<QString, Role>>;

// The page index is checked here with EXPECT, so the tests that compare blocks also check it, and
// a mismatch is reported without ending the test.
Blocks blockTexts(const SourcePage& page, const QList<PlannerBlock>& blocks)
{
    Blocks texts;
    for (const PlannerBlock& block : blocks) {
        EXPECT_EQ(block.pageIndex, page.pageIndex);
        texts.append({page.canonicalText.mid(block.sourceRange.location, block.sourceRange.length), block.role});
    }
    return texts;
}

// No text blocks are set, which makes the block building work from the lines. The page index 3
// differs from 0, so a block left with a zero index would fail the check in blockTexts.
Blocks linePageBlocks(const QString& text, const QSet<qint64>& leftOut = {}, bool english = true)
{
    SourcePage page;
    page.pageIndex = 3;
    page.canonicalText = text;
    return blockTexts(page, pageBlocks(page, sourceLines(text), english, leftOut));
}

std::string describe(const Blocks& blocks)
{
    std::string out;
    for (const auto& [text, role] : blocks)
        out += "[" + text.toStdString() + " | " + roleName(role) + "] ";
    return out;
}

TEST(StructuralRolesTest, LineRoles)
{
    // Twelve capitalised words still make a heading; the thirteenth turns the line into a
    // paragraph.
    const QString thirteen = u"One Two Three Four Five Six Seven Eight Nine Ten Eleven Twelve Thirteen"_qs;
    const QString twelve = u"One Two Three Four Five Six Seven Eight Nine Ten Eleven Twelve"_qs;
    // 6 units, ten times 11 and 4 more make 120, spread over only 12 words, so length alone is
    // tested. This still passes as a heading; the extra "e" in the last case makes 121 and a
    // paragraph.
    const QString long121 = u"Title "_qs + QString(u"Abcdefghij "_qs).repeated(10) + u"Abcd"_qs; // 120
    // "1. Introduction" is a list item but "1.5 litres" is not, since no white space follows the
    // point. In "Of and The" the words are all minor, so all count, and two capitals in three are
    // too few for a heading; "Of The" has two in two.
    const std::pair<QString, Role> cases[] = {
        {u"1. Introduction"_qs, Role::listItem},
        {u"12) Twelfth"_qs, Role::listItem},
        {u"b) second point"_qs, Role::listItem},
        {u"\u2022 item"_qs, Role::listItem},
        {u"\u2013 item"_qs, Role::listItem}, // a dash with white space and text: never dialogue
        {u"- item"_qs, Role::listItem},
        {u"1.5 litres of water were poured"_qs, Role::paragraph},
        {u"\u201CWhere?\u201D she asked."_qs, Role::dialogue},
        {u"\"Come in,\" he said."_qs, Role::dialogue},
        {u"'Tis the season."_qs, Role::dialogue},
        {u"JOHN: Come here."_qs, Role::dialogue},
        {u"\u2014"_qs, Role::paragraph}, // a lone dash is no dialogue
        {u"A Study in Scarlet"_qs, Role::heading},
        {u"A study in scarlet"_qs, Role::paragraph},
        {u"THE END"_qs, Role::heading},
        {u"The End of the Story."_qs, Role::paragraph},
        {u"Why Now?"_qs, Role::paragraph},
        {u"Of The"_qs, Role::heading}, // only minor words: all of them count
        {u"Of and The"_qs, Role::paragraph},
        {u"of and the"_qs, Role::paragraph},
        {u"\u00C9t\u00E9 \u00C0 Paris"_qs, Role::heading},
        {u"1984"_qs, Role::paragraph}, // no letters
        {twelve, Role::heading},
        {thirteen, Role::paragraph},
        {long121, Role::heading},
        {long121 + u"e"_qs, Role::paragraph},
    };
    for (const auto& [text, role] : cases)
        EXPECT_EQ(lineRole(text), role) << text.toStdString() << " -> " << roleName(lineRole(text));
}

// Minor words are left out of the count: "NASA and the Moon" has capitals on both words that
// count, while "The name of the rose" lacks them on "name" and "rose".
TEST(StructuralRolesTest, HeadingLook)
{
    const std::pair<QString, bool> cases[] = {
        {u"The Name of the Rose"_qs, true}, {u"The name of the rose"_qs, false},
        {u"iPhone Review"_qs, false}, // one of two words capitalised
        {u"NASA and the Moon"_qs, true},    {u"\u2014 \u2014"_qs, false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(looksLikeHeading(splitAtWhitespace(text), text), expected) << text.toStdString();
}

// Within a run of lines without a blank one, a line joins the one above unless the look of either
// line or a finished sentence parts them. "2. Next step" starts a list item after "Do this first."
// but stays in the paragraph after "We counted up to".
TEST(StructuralRolesTest, LinePages)
{
    struct Case {
        QString text;
        Blocks blocks;
    };
    const Case cases[] = {
        // Wrapped lines of one paragraph form one block with the break inside; a blank line parts.
        {u"It was late when the\nlast train left.\n\nNobody saw it go."_qs,
         {{u"It was late when the\nlast train left."_qs, Role::paragraph}, {u"Nobody saw it go."_qs, Role::paragraph}}},
        // A structural heading before lower case stays a heading; a plain title joins the text.
        {u"Chapter Two\nand then the rain came."_qs,
         {{u"Chapter Two"_qs, Role::heading}, {u"and then the rain came."_qs, Role::paragraph}}},
        {u"Old Friends\nand then the rain came."_qs, {{u"Old Friends\nand then the rain came."_qs, Role::paragraph}}},
        {u"OLD FRIENDS\nand then the rain came."_qs,
         {{u"OLD FRIENDS"_qs, Role::heading}, {u"and then the rain came."_qs, Role::paragraph}}},
        // A heading never takes a second line.
        {u"The Voyage Out\nThe Voyage Home"_qs,
         {{u"The Voyage Out"_qs, Role::heading}, {u"The Voyage Home"_qs, Role::heading}}},
        // Bullets always start a block; a numbered item after a sentence too, but not mid-sentence.
        {u"Take these:\n\u2022 bread\n\u2022 salt"_qs,
         {{u"Take these:"_qs, Role::paragraph},
          {u"\u2022 bread"_qs, Role::listItem},
          {u"\u2022 salt"_qs, Role::listItem}}},
        {u"Do this first.\n2. Next step\n3. Last step"_qs,
         {{u"Do this first."_qs, Role::paragraph},
          {u"2. Next step"_qs, Role::listItem},
          {u"3. Last step"_qs, Role::listItem}}},
        {u"We counted up to\n2. Next step"_qs, {{u"We counted up to\n2. Next step"_qs, Role::paragraph}}},
        // Dialogue after a finished sentence starts a block, after an open one it joins.
        {u"He looked up.\n\u201CWho is there?\u201D\nshe called, and\n\u201Cthe door\u201D was open."_qs,
         {{u"He looked up."_qs, Role::paragraph},
          {u"\u201CWho is there?\u201D\nshe called, and\n\u201Cthe door\u201D was open."_qs, Role::dialogue}}},
        // A chapter heading after a sentence starts a block; another title-like line joins.
        {u"The night was long.\nCHAPTER TWO"_qs,
         {{u"The night was long."_qs, Role::paragraph}, {u"CHAPTER TWO"_qs, Role::heading}}},
        {u"The night was long.\nThe Morning After"_qs,
         {{u"The night was long.\nThe Morning After"_qs, Role::paragraph}}},
        {u"The night was long, and\nChapter Two began"_qs,
         {{u"The night was long, and\nChapter Two began"_qs, Role::paragraph}}},
        {u""_qs, {}},
        {u"\n \n\t"_qs, {}},
    };
    for (const Case& c : cases) {
        const Blocks blocks = linePageBlocks(c.text);
        EXPECT_EQ(blocks, c.blocks) << c.text.toStdString() << "\n got " << describe(blocks);
    }
}

TEST(StructuralRolesTest, LeftOutLinesCloseBlocks)
{
    // A furniture line in the middle of a paragraph parts it; it also stops a heading from
    // looking at the next line.
    const QString text = u"The story went on\n12\nand on until the end.\n\nOld Friends\nIV\nand then"_qs;
    const Blocks blocks = linePageBlocks(text, {1, 5});
    EXPECT_EQ(blocks,
              (Blocks{{u"The story went on"_qs, Role::paragraph},
                      {u"and on until the end."_qs, Role::paragraph},
                      {u"Old Friends"_qs, Role::heading},
                      {u"and then"_qs, Role::paragraph}}))
        << describe(blocks);
}

TEST(StructuralRolesTest, TextBlocksLoseFurnitureLines)
{
    SourcePage page;
    page.pageIndex = 5;
    page.canonicalText =
        u"Running Head\nFirst part of a paragraph\n  17  \nthat goes on.\n\u2022 A listed point\nRunning Head"_qs;
    const QList<SourceLine> lines = sourceLines(page.canonicalText);
    const auto rangeOf = [&](const QString& part) {
        return SourceRange{page.canonicalText.indexOf(part), part.size()};
    };
    page.textBlocks = QList<SourceTextBlock>{
        {rangeOf(u"Running Head\nFirst part of a paragraph\n  17  \nthat goes on."_qs), SourceTextBlockRole::paragraph},
        {rangeOf(u"\u2022 A listed point"_qs), SourceTextBlockRole::listItem},
        {SourceRange{page.canonicalText.lastIndexOf(u"Running Head"_qs), 12}, SourceTextBlockRole::heading},
    };
    // Roles come from the text blocks, not from the lines; a block of furniture alone vanishes.
    const Blocks blocks = blockTexts(page, pageBlocks(page, lines, true, {0, 2, 5}));
    EXPECT_EQ(blocks,
              (Blocks{{u"First part of a paragraph"_qs, Role::paragraph},
                      {u"that goes on."_qs, Role::paragraph},
                      {u"\u2022 A listed point"_qs, Role::listItem}}))
        << describe(blocks);

    // Without furniture the blocks are kept whole (trimmed), headings included.
    page.textBlocks = QList<SourceTextBlock>{{SourceRange{0, 13}, SourceTextBlockRole::heading}};
    // The range takes in the 12 units of the title and the line break after it; trimming removes
    // the break.
    EXPECT_EQ(blockTexts(page, pageBlocks(page, lines, true, {})), (Blocks{{u"Running Head"_qs, Role::heading}}));
}

} // namespace
} // namespace lumavoce

namespace lumavoce {
namespace {

// A section number makes a heading of the title after it, though "Installing the package" would
// otherwise join the paragraph, as the last case shows. With a counter left out in between, one
// unbroken range would take the counter in, so number and title stay two blocks and the first is
// flagged to run into the next.
TEST(StructuralRolesTest, ASectionNumberStaysWithItsTitle)
{
    const QString paragraph = u"The package is installed with the system."_qs;
    struct Case {
        const char* name;
        QString text;
        QSet<qint64> leftOut;
        Blocks blocks;
        bool runsIn; // the number's block runs into its title's
    };
    const Case cases[] = {
        {"a page counter between number and title",
         u"1.1.4\n3 / 244\nInstalling the package\n"_qs + paragraph,
         {1},
         {{u"1.1.4"_qs, Role::heading}, {u"Installing the package"_qs, Role::heading}, {paragraph, Role::paragraph}},
         true},
        {"the title on the next line",
         u"2.3.\nInstalling the package\n"_qs + paragraph,
         {},
         {{u"2.3.\nInstalling the package"_qs, Role::heading}, {paragraph, Role::paragraph}},
         false},
        {"a number followed by a sentence",
         u"1.1.4\n3 / 244\nthe package is installed.\n"_qs + paragraph,
         {1},
         {{u"1.1.4"_qs, Role::paragraph}, {u"the package is installed.\n"_qs + paragraph, Role::paragraph}},
         false},
        {"one part is no section number",
         u"12\n3 / 244\nInstalling the package\n"_qs + paragraph,
         {1},
         {{u"12"_qs, Role::paragraph}, {u"Installing the package\n"_qs + paragraph, Role::paragraph}},
         false},
    };
    for (const Case& c : cases) {
        SourcePage page;
        page.pageIndex = 3;
        page.canonicalText = c.text;
        const QList<PlannerBlock> made = pageBlocks(page, sourceLines(c.text), true, c.leftOut);
        const Blocks blocks = blockTexts(page, made);
        EXPECT_EQ(blocks, c.blocks) << c.name << ": " << describe(blocks);
        // An empty result must be ruled out before first() is called, since that needs at least
        // one block. Only the first block's flag is looked at, because each case opens with its
        // number.
        EXPECT_EQ(!made.isEmpty() && made.first().runsIntoNext, c.runsIn) << c.name;
    }
    EXPECT_TRUE(isSectionNumber(u"1.1.4"_qs));
    // These three are refused for different reasons: an empty part between two points, four digits
    // in one part, and seven parts in a row.
    EXPECT_FALSE(isSectionNumber(u"1..4"_qs));
    EXPECT_FALSE(isSectionNumber(u"1234.5"_qs));
    EXPECT_FALSE(isSectionNumber(u"1.2.3.4.5.6.7"_qs));
}

} // namespace
} // namespace lumavoce
