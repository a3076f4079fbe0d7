/*
 * Builds small page layouts from hand-written lines and checks the reader roles, title and
 * chapters inferred from their text and font metrics. A line becomes a draft block and a layout
 * metric at the same list index, and the functions under test receive the two lists side by side.
 * The tests go from text features and the body font size, through the choice of a title, to the
 * full list of roles. The last one turns roles into finished blocks and takes chapter candidates
 * from them.
 */
#include "reader/builder/pdf_roles.h"
#include "reader/reader_test_plans.h"

#include <gtest/gtest.h>

using namespace lumavoce;

namespace {

using ReaderPresentationFactory::DraftBlock;
using Role = ReaderBlockRole;

const QString longParagraph = QStringLiteral("The keeper climbed the stairs at dusk and lit the lamp for the night.");

// Rows fill these fields by position, so inserting one in the middle shifts the values after it.
// For instance {big, 0, heading, 14, 1, 0, 0.1} means page 0, a heading, size 14, fully bold, not
// italic, a tenth of the way down. A row may stop early, which leaves size and position unset
// rather than zero.
struct Line {
    QString text;
    qint64 page = 0;
    ReadingStructuralRole baseRole = ReadingStructuralRole::paragraph;
    std::optional<double> size = std::nullopt;
    double bold = 0;
    double italic = 0;
    std::optional<double> position = std::nullopt;
};

struct Layout {
    QList<DraftBlock> drafts;
    QList<LayoutMetric> metrics;
};

Layout layoutOf(const QList<Line>& lines)
{
    Layout layout;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const Line& line = lines[index];
        DraftBlock draft;
        draft.pageIndex = line.page;
        draft.text = line.text;
        draft.baseRole = line.baseRole;
        // Line i is segment i, so a draft covers exactly one segment and no two drafts share one.
        draft.startSegmentIndex = draft.endSegmentIndex = index;
        layout.drafts.append(draft);
        LayoutMetric metric;
        metric.averageFontSize = line.size;
        metric.maximumFontSize = line.size;
        metric.boldFraction = line.bold;
        metric.italicFraction = line.italic;
        metric.positionFromTop = line.position;
        layout.metrics.append(metric);
    }
    return layout;
}

QList<Role> rolesOf(const QList<Line>& lines, const QString& displayName = QStringLiteral("Book.pdf"))
{
    const Layout layout = layoutOf(lines);
    return assignRoles(layout.drafts, layout.metrics, displayName, 3);
}

constexpr auto heading = ReadingStructuralRole::heading;
constexpr auto para = ReadingStructuralRole::paragraph;

} // namespace

TEST(PDFRoles, TextFeaturesAndHeadingText)
{
    const TextFeatures features = textFeatures(QStringLiteral("The Old LIGHTHOUSE keeper 42"));
    // The ratios count different things. Of the 22 letters, T, O and the ten of LIGHTHOUSE are
    // capitals, hence 12/22. The digits of 42 make a fifth word but hold no letter, so the
    // capitalized ratio is three out of four words.
    EXPECT_EQ(features.wordCount, 5);
    EXPECT_EQ(features.utf16Length, 28);
    EXPECT_DOUBLE_EQ(features.uppercaseRatio, 12.0 / 22.0);
    EXPECT_DOUBLE_EQ(features.capitalizedWordRatio, 3.0 / 4.0);
    // Comma, underscore and hyphen all act as word breaks, which lets a title on the page match a
    // file name written with other separators.
    EXPECT_EQ(normalizedWords(QStringLiteral("My Book, Title")), QStringLiteral("my book title"));
    EXPECT_EQ(normalizedWords(QStringLiteral("my_book-title")), QStringLiteral("my book title"));
    EXPECT_EQ(textFeatures(QString()), TextFeatures{});

    struct Case {
        const char* text;
        bool heading;
    };
    // A closing full stop does not settle the matter alone: "Chapter 3." passes while "The end."
    // fails. The long row has nineteen words, and blank text is refused as well.
    const Case cases[] = {
        {"Chapter 3.", true},
        {"The end.", false},
        {"Where now?", false},
        {"Prologue!", true},
        {"Contents", true},
        {"A Quiet Harbour", true},
        {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
         "seventeen eighteen nineteen",
         false},
        {"   ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isHeadingText(QString::fromUtf8(c.text)), c.heading) << c.text;
}

TEST(PDFRoles, BodySize)
{
    // The two long paragraphs have the same length, at 10 and 11, and the larger size wins. The
    // short line at 30 must not pull the result up.
    EXPECT_EQ(
        bodyFontSize(
            layoutOf(
                {{longParagraph, 0, para, 10}, {longParagraph, 0, para, 11}, {QStringLiteral("Short"), 0, para, 30}})
                .drafts,
            layoutOf(
                {{longParagraph, 0, para, 10}, {longParagraph, 0, para, 11}, {QStringLiteral("Short"), 0, para, 30}})
                .metrics),
        11);
    // With nothing but short lines the middle size counts: 9, 14, 20 gives 14.
    const Layout shortOnes = layoutOf(
        {{QStringLiteral("A"), 0, para, 9}, {QStringLiteral("B"), 0, para, 20}, {QStringLiteral("C"), 0, para, 14}});
    EXPECT_EQ(bodyFontSize(shortOnes.drafts, shortOnes.metrics), 14);
    // A layout without a single measured size falls back to 12.
    const Layout none = layoutOf({{longParagraph}});
    EXPECT_EQ(bodyFontSize(none.drafts, none.metrics), 12);
}

TEST(PDFRoles, Title)
{
    struct Case {
        const char* name;
        QList<Line> lines;
        QString displayName;
        std::optional<qsizetype> title;
    };
    const QString big = QStringLiteral("The Lighthouse");
    // The expected title is an index into the row's lines. Where a row says "no size", the
    // candidates are set at 10 like the long paragraph, so size cannot decide and the file's name
    // or the capitals must.
    const Case cases[] = {
        {"bold line atop page 0 beats a larger one low on page 1",
         {{longParagraph, 0, para, 10, 0, 0, 0.5},
          {big, 0, heading, 14, 1, 0, 0.1},
          {longParagraph, 0, para, 10, 0, 0, 0.6},
          {QStringLiteral("Larger Still"), 1, heading, 30, 1, 0, 0.6}},
         QStringLiteral("Book.pdf"),
         1},
        {"equal scores: the earlier",
         {{big, 0, heading, 20, 0, 0, 0.1}, {big, 0, heading, 20, 0, 0, 0.1}, {longParagraph, 0, para, 10}},
         QStringLiteral("Book.pdf"),
         0},
        {"no size: the file's name",
         {{QStringLiteral("A Preface"), 0, heading, 10},
          {QStringLiteral("My Book, Title"), 0, para, 10},
          {longParagraph, 0, para, 10}},
         QStringLiteral("my_book-title.pdf"),
         1},
        {"no size, no name: capitals",
         {{longParagraph, 0, para, 10}, {QStringLiteral("THE LIGHTHOUSE"), 0, heading, 10}},
         QStringLiteral("Book.pdf"),
         1},
        {"a lower-case heading is no title",
         {{longParagraph, 0, para, 10}, {QStringLiteral("the lighthouse"), 0, heading, 10}},
         QStringLiteral("Book.pdf"),
         std::nullopt},
        {"off page 0 without a position",
         {{longParagraph, 0, para, 10}, {big, 1, heading, 30}},
         QStringLiteral("Book.pdf"),
         std::nullopt},
    };
    for (const Case& c : cases) {
        const Layout layout = layoutOf(c.lines);
        const double body = bodyFontSize(layout.drafts, layout.metrics);
        EXPECT_EQ(chooseTitleBlock(layout.drafts, layout.metrics, c.displayName, 3, body), c.title) << c.name;
    }
}

TEST(PDFRoles, RolesAndSubtitles)
{
    // The long paragraphs are set at 10. At 11.5 a line becomes a heading only when it is bold,
    // while 14 is enough for the plain "Chapter 3.". "The end." loses its heading role to its
    // wording, and a list item stays one even at 20.
    const QList<Role> roles = rolesOf({
        {QStringLiteral("The Lighthouse"), 0, heading, 24, 1, 0, 0.1},
        {QStringLiteral("A story of the sea"), 0, para, 16, 0, 1, 0.2},
        {QStringLiteral("Part One"), 0, heading, 18, 1, 0, 0.3},
        {QStringLiteral("Another Heading"), 0, heading, 18, 1, 0, 0.4},
        {longParagraph, 0, para, 10},
        {QStringLiteral("Chapter 3."), 1, para, 14},
        {QStringLiteral("The end."), 1, heading, 20},
        {QStringLiteral("First item"), 1, ReadingStructuralRole::listItem, 20},
        {QStringLiteral("Slightly Larger Bold"), 1, para, 11.5, 1},
        {QStringLiteral("Slightly Larger Plain"), 1, para, 11.5},
        {longParagraph, 1, para, 10},
    });
    const QList<Role> expected = {Role::title, Role::subtitle, Role::subtitle, Role::heading, Role::body, Role::heading,
                                  Role::body,  Role::list,     Role::heading,  Role::body,    Role::body};
    EXPECT_EQ(roles, expected);

    // Drafts and metrics of different counts keep the base roles.
    Layout layout = layoutOf({{QStringLiteral("Title"), 0, heading, 30}, {longParagraph}});
    // Two drafts now face one metric, so the lists no longer pair up. The result then comes from
    // the base roles alone, and no title is picked.
    layout.metrics.removeLast();
    EXPECT_EQ(assignRoles(layout.drafts, layout.metrics, QStringLiteral("Book"), 3),
              (QList<Role>{Role::heading, Role::body}));
}

TEST(PDFRoles, HeadingChapters)
{
    // "small heading" is a heading by its base role but is set at 10 like the paragraphs, so it
    // must not open a chapter.
    const Layout layout = layoutOf({
        {QStringLiteral("The Lighthouse"), 0, heading, 24, 1},
        {longParagraph, 0, para, 10},
        {QStringLiteral("Dusk"), 1, heading, 16},
        {longParagraph, 1, para, 10},
        {QStringLiteral("small heading"), 1, heading, 10},
        {longParagraph, 1, para, 10},
        {QStringLiteral("Frost"), 2, heading, 16},
        {longParagraph, 2, para, 10},
    });
    const QList<Role> roles = assignRoles(layout.drafts, layout.metrics, QStringLiteral("Book"), 3);
    QList<ReaderBlock> blocks =
        ReaderPresentationFactory::finalizeBlocks(layout.drafts, roles, lumavoce::testing::testDocumentID);
    // One block per draft is needed here, because the candidates are worked out from blocks,
    // drafts and metrics together.
    ASSERT_EQ(blocks.size(), 8);
    const auto candidates = headingChapterCandidates(blocks, layout.drafts, layout.metrics);
    QStringList titles;
    for (const auto& candidate : candidates)
        titles.append(candidate.title);
    EXPECT_EQ(titles, (QStringList{"The Lighthouse", "Dusk", "Frost"}));
    // Seven blocks against eight drafts cannot be paired, so the answer is an empty list rather
    // than chapters taken from the wrong lines.
    EXPECT_TRUE(headingChapterCandidates(blocks.mid(1), layout.drafts, layout.metrics).isEmpty());
}
