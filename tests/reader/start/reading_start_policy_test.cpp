/*
 * Tests the choice of the segment where reading a book should start. Books are described as short
 * lists of blocks and chapters, from which a plan and a matching presentation are built with the
 * same factory functions the reader has. The policy takes both and returns a segment index, with 0
 * as the answer when nothing better is found or the two don't belong together. Since every block
 * gets exactly one segment, block and segment numbers are equal in these books. Heading
 * classification and the scanner for dotted contents lines are also tested on their own.
 */
#include "platform/text/regular_expression.h"
#include "platform/text/whitespace.h"
#include "reader/reader_test_plans.h"
#include "reader/start/reading_start_policy.h"
#include "reader/presentation/reader_presentation_factory.h"

#include <gtest/gtest.h>

#include <random>

using namespace lumavoce;
using namespace lumavoce::testing;
namespace Policy = lumavoce::ReadingStartPolicy;

namespace {

using Role = ReaderBlockRole;

// A block to be laid out on a page counted from zero. Shapes of one page must be listed in reading
// order, since their texts are joined in that order.
struct BlockShape {
    qint64 page = 0;
    QString text;
    Role role = Role::body;
};

// A chapter entry whose start is given as a position in the list of blocks; bookOf turns it into a
// segment index.
struct ChapterShape {
    QString title;
    qsizetype block = 0;
    ReaderChapterOrigin origin = ReaderChapterOrigin::embeddedOutline;
};

// Plan and presentation travel together because the policy compares them; some tests change one of
// the two to put them out of step.
struct Book {
    ReadingPlan plan;
    ReaderPresentation presentation;
};

// One segment per block, blocks of a page apart by a blank line; chapters start at their blocks.
Book bookOf(const QList<BlockShape>& shapes, const QList<ChapterShape>& chapters = {})
{
    QStringList texts;
    for (const BlockShape& shape : shapes) {
        // Fills skipped pages with empty text, so that a shape may name any later page.
        while (texts.size() <= shape.page)
            texts.append(QString());
        if (!texts[shape.page].isEmpty())
            texts[shape.page] += QStringLiteral("\n\n");
        texts[shape.page] += shape.text;
    }
    Book book;
    book.plan = planWithPages(texts);
    // Holds, for each page, where its latest segment ended, and is passed on as the start for the
    // next one. Texts repeat within a page: "Chapter One" as a heading also occurs inside the
    // dotted line before it, and must get its own later range.
    QHash<qint64, qint64> from;
    QList<ReaderBlockRole> roles;
    for (const BlockShape& shape : shapes) {
        from[shape.page] = addSegmentOver(book.plan, shape.page, shape.text, from.value(shape.page)).sourceRange.end();
        roles.append(shape.role);
    }
    // The factory divides the page text into blocks by itself. The roles are paired with its
    // drafts by position, so each shape has to come out as exactly one block, which the blank
    // lines between them are there for.
    const auto drafts = ReaderPresentationFactory::draftBlocks(book.plan);
    book.presentation.documentID = book.plan.documentID;
    book.presentation.blocks = ReaderPresentationFactory::finalizeBlocks(drafts, roles, book.plan.documentID);
    QList<ReaderPresentationFactory::ChapterCandidate> candidates;
    for (const ChapterShape& chapter : chapters)
        candidates.append({chapter.title, book.presentation.blocks[chapter.block].startSegmentIndex, chapter.origin});
    book.presentation.chapters = ReaderPresentationFactory::assembleChapters(candidates, book.plan, 1, false);
    // The versions must equal the plan's; with a mismatch the policy falls back to segment 0.
    book.presentation.extractionVersion = book.plan.extractionVersion;
    book.presentation.planVersion = book.plan.planVersion;
    return book;
}

const QString prose = QStringLiteral("The keeper climbed the stairs at dusk and lit the lamp.");

} // namespace

TEST(ReadingStartPolicy, Kinds)
{
    struct Case {
        QString text;
        Policy::Kind kind;
    };
    // Case, outer spaces and closing punctuation don't matter. A numbered chapter called
    // "Introduction" counts as an introduction and not as main text, and "Part Three" may be
    // followed by more words. A plain title such as "The Storm" stays unclassified.
    const Case cases[] = {
        {"INTRODUCTION.", Policy::Kind::introduction},
        {" Introduction ", Policy::Kind::introduction},
        {"Chapter 1: Introduction", Policy::Kind::introduction},
        {QString(241, QChar('a')), Policy::Kind::other},
        {"Preface", Policy::Kind::preliminary},
        {"Foreword", Policy::Kind::preliminary},
        {"Table of Contents", Policy::Kind::preliminary},
        {"Prologue", Policy::Kind::main},
        {"Part Three", Policy::Kind::main},
        {"Part Three of the Story", Policy::Kind::main},
        {"Chapter IV", Policy::Kind::main},
        {"The Storm", Policy::Kind::other},
        {"", Policy::Kind::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Policy::kind(c.text), c.kind) << c.text.toStdString();
    // Quotation marks and the exclamation mark go, the run of spaces becomes one, and the letters
    // are lowered.
    EXPECT_EQ(Policy::normalizedHeadingText(QStringLiteral("  \u201CThe   STORM!\u201D ")),
              QStringLiteral("the storm"));
}

TEST(ReadingStartPolicy, ChoosesTheStart)
{
    struct Case {
        const char* name;
        QList<BlockShape> blocks;
        QList<ChapterShape> chapters;
        qsizetype startBlock;
    };
    // The heading "Chapter One" in block 2 stands among dotted lines on the contents page, so the
    // start is its second appearance in block 4. An introduction wins only when it comes before
    // the first chapter. "The Storm" has no telling word in it, but its chapter entry makes it the
    // start once the dedication and preface are passed over.
    const Case cases[] = {
        {"contents, dotted lines, then the first chapter",
         {{0, "Contents", Role::heading},
          {0, "Chapter One ........ 7", Role::body},
          {0, "Chapter One", Role::heading},
          {0, "Chapter Two ........ 19", Role::body},
          {1, "Chapter One", Role::heading},
          {1, prose}},
         {},
         4},
        {"an introduction before chapter 1",
         {{0, "The Book", Role::title},
          {0, "Introduction", Role::heading},
          {0, prose},
          {1, "Chapter 1", Role::heading},
          {1, prose}},
         {},
         1},
        {"an introduction after chapter 1",
         {{0, "Chapter 1", Role::heading}, {0, prose}, {1, "Introduction", Role::heading}, {1, prose}},
         {},
         0},
        {"front matter, then a native chapter of another kind",
         {{0, "Dedication", Role::heading},
          {0, prose},
          {1, "Preface", Role::heading},
          {1, prose},
          {2, "The Storm", Role::heading},
          {2, prose}},
         {{"Dedication", 0}, {"Preface", 2}, {"The Storm", 4}},
         4},
        {"nothing recognised", {{0, prose}, {0, "More prose follows here, plain and simple."}}, {}, 0},
    };
    for (const Case& c : cases) {
        const Book book = bookOf(c.blocks, c.chapters);
        // Checks the built book first, so that a mistake in a case is not taken for a wrong choice
        // by the policy.
        ASSERT_TRUE(book.presentation.validate(book.plan)) << c.name;
        EXPECT_EQ(Policy::startSegmentIndex(book.presentation, book.plan),
                  book.presentation.blocks[c.startBlock].startSegmentIndex)
            << c.name;
    }
}

TEST(ReadingStartPolicy, MarkersAndUnusablePresentations)
{
    Book book = bookOf({{0, "Cover of the book"}, {1, prose}, {2, "Notes"}});
    ASSERT_TRUE(book.presentation.validate(book.plan));
    // The cover ends with segment 0, inclusive, so reading starts at the one after it.
    book.presentation.leadingImageCoverEndSegmentIndex = 0;
    EXPECT_EQ(Policy::startSegmentIndex(book.presentation, book.plan), 1);

    // Non-linear sections give no candidates; an empty list leaves no usable block.
    Book epub = bookOf(
        {{0, "Notes"}, {1, "Chapter 1", Role::heading}, {1, prose}, {2, "Introduction", Role::heading}, {2, prose}});
    // Section numbers equal page numbers here. Only pages 0 and 1 belong to the linear order,
    // which leaves "Chapter 1" in segment 1 as the start.
    epub.presentation.epubLinearSectionIndices = QList<qint64>{0, 1};
    ASSERT_TRUE(epub.presentation.validate(epub.plan));
    EXPECT_EQ(Policy::startSegmentIndex(epub.presentation, epub.plan), 1);
    epub.presentation.epubLinearSectionIndices = QList<qint64>{};
    EXPECT_EQ(Policy::startSegmentIndex(epub.presentation, epub.plan), 0);

    // Where the book marks its body matter, reading starts there: not on a title page, a contents
    // page or a chapter listed before the mark; an introduction before it still comes first.
    for (const char* third : {"Copyright Page", "Introduction"}) {
        Book marked = bookOf({{0, "Title Page", Role::heading},
                              {0, prose},
                              {1, "Brief Contents", Role::heading},
                              {1, "Chapter 1", Role::heading},
                              {1, prose},
                              {2, third, Role::heading},
                              {2, prose},
                              {3, "One", Role::heading},
                              {3, prose}},
                             {{"Title Page", 0}, {"Brief Contents", 2}, {third, 5}, {"One", 7}});
        // The mark points at "One" in block 7. "Chapter 1" in block 3 comes earlier but sits on
        // the contents page, so it must not win. When the third page is an introduction, block 5
        // is expected instead.
        marked.presentation.bodyStartSegmentIndex = marked.presentation.blocks[7].startSegmentIndex;
        ASSERT_TRUE(marked.presentation.validate(marked.plan));
        const qsizetype startBlock = QLatin1String(third) == QLatin1String("Introduction") ? 5 : 7;
        EXPECT_EQ(Policy::startSegmentIndex(marked.presentation, marked.plan),
                  marked.presentation.blocks[startBlock].startSegmentIndex)
            << third;
    }

    Book other = bookOf({{0, prose}, {1, "Chapter 1", Role::heading}, {1, prose}});
    // With its own plan this book would start at "Chapter 1" in segment 1, so a result of 0 shows
    // that the presentation was not used. The same holds for the plan without segments below.
    ReadingPlan newer = other.plan;
    newer.planVersion += 1;
    EXPECT_EQ(Policy::startSegmentIndex(other.presentation, newer), 0);
    ReadingPlan empty = other.plan;
    empty.segments.clear();
    EXPECT_EQ(Policy::startSegmentIndex(other.presentation, empty), 0);
}

TEST(ReadingStartPolicy, DottedLineScannerAgreesWithThePattern)
{
    // A leader is two or more full stops, one ellipsis character, or two or more middle dots. A
    // number in digits or Roman letters has to follow it and close the line.
    auto pattern = makeRegularExpression(QString::fromUtf8(R"((?:\.{2,}|…|·{2,})\s*(?:[0-9]+|[ivxlcdmIVXLCDM]+)\s*$)"));
    ASSERT_TRUE(pattern);
    // The full stop and the space are listed twice to make leaders and gaps more frequent. The
    // letters i, X and m can form a Roman number, while a and Q break one.
    const QList<QString> pieces = {".", ".", "\u2026", "\u00B7", "1", "7", "i", "X", "m", "a", "Q", " ", " ", "\t"};
    // The fixed seed repeats the same random sequence on each run, so a disagreement can be
    // reproduced.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> piece(0, int(pieces.size()) - 1);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        for (int k = length(random); k > 0; --k)
            text += pieces[piece(random)];
        // The scanner gets the raw text, the pattern a copy with white space collapsed and
        // trimmed. Agreement therefore also shows that the scanner copes with tabs and runs of
        // spaces.
        const QString collapsed = splitAtWhitespace(text).join(QLatin1Char(' '));
        ASSERT_EQ(Policy::isDottedContentsLine(text), pattern->containsMatch(collapsed)) << text.toStdString();
    }
    EXPECT_TRUE(Policy::isDottedContentsLine(QStringLiteral("Chapter One ........ 7")));
    EXPECT_TRUE(Policy::isDottedContentsLine(QStringLiteral("Preface \u2026 xii")));
    // No number follows the dots, so this is not a contents line. At this length, a scan that
    // started over at every dot would need billions of steps.
    EXPECT_FALSE(Policy::isDottedContentsLine(QString(100000, QChar('.'))));
}
