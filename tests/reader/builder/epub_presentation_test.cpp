/*
 * Turns EPUB publications and their reading plans into reader presentations and checks blocks,
 * chapters, cover and body markers, cancellation and refusals. Most tests describe sections as
 * small shapes, which publicationOf lays out as canonical text with exact ranges and planOf runs
 * through the real planner. Refusal tests then alter the publication or the plan after planning,
 * so that the two no longer agree. The tests at the end go the whole way from packed EPUB bytes
 * through a managed file, the extractor and the planner to the builder, and finally to the choice
 * of the segment where reading starts.
 */
#include "documents/epub/epub_extractor.h"
#include "support/epub/epub_test_book.h"
#include "documents/extraction/document_extractor.h"
#include "planning/builder/reading_planner.h"
#include "reader/builder/document_presentation_builder.h"
#include "reader/builder/epub_presentation.h"
#include "reader/reader_test_plans.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

using Error = DocumentPresentationError;
using Role = EPUBTextBlockRole;

struct BlockShape {
    QString text;
    Role role = Role::paragraph();
};

// Shapes carry text and flags but no ranges; publicationOf computes those. bodyStart is a UTF-16
// position within the section's own text, not within the whole book.
struct SectionShape {
    QList<BlockShape> blocks;
    bool isLinear = true;
    bool isImageOnlyCover = false;
    std::optional<qint64> bodyStart = std::nullopt;
};

// A fixed ID makes section and block IDs the same on every run, so a test can compute the expected
// block ID itself.
const QUuid bookID{QStringLiteral("5D7A1C2E-3B4F-4A6D-9E8F-0A1B2C3D4E5F")};

// A publication as the extractor builds one: blocks joined with a blank line, sections with a
// form feed.
EPUBPublication publicationOf(const QList<SectionShape>& shapes, QList<EPUBTOCEntry> toc = {})
{
    EPUBPublication publication;
    publication.documentID = bookID;
    publication.metadata.title = QStringLiteral("Book");
    publication.tableOfContents = std::move(toc);
    // Position of the current section in the joined text of the book, in UTF-16 units. It must
    // grow by exactly what is appended to the publication's canonicalText, or the global ranges
    // drift from the text.
    qint64 global = 0;
    for (qsizetype index = 0; index < shapes.size(); ++index) {
        EPUBSection section;
        section.sectionIndex = section.spineIndex = index;
        section.id = lowercasedDocumentID(bookID) + QStringLiteral(":epub-section:%1").arg(index);
        section.resourcePath = QStringLiteral("OEBPS/s%1.xhtml").arg(index);
        section.isLinear = shapes[index].isLinear;
        section.isImageOnlyCover = shapes[index].isImageOnlyCover;
        section.bodyStartLocationUTF16 = shapes[index].bodyStart;
        for (const BlockShape& shape : shapes[index].blocks) {
            // The separator goes in before the block's range is taken, so ranges cover block text
            // alone. In a section with "One" and a sentence, the heading is at 0 with length 3 and
            // the sentence starts at 5.
            if (!section.canonicalText.isEmpty())
                section.canonicalText += QStringLiteral("\n\n");
            EPUBTextBlock block;
            block.sectionIndex = index;
            block.sourceRange = {section.canonicalText.size(), shape.text.size()};
            block.text = shape.text;
            block.role = shape.role;
            // The ID is built from section, range and role, so it has to be made after those are
            // settled. Changing a role later, as some refusal cases do, leaves the old ID in
            // place.
            block.id = makeTextBlockID(bookID, index, block.sourceRange.location, block.sourceRange.length, shape.role);
            section.canonicalText += shape.text;
            section.blocks.append(block);
        }
        // The form feed belongs to the joined text but to no section. With fourSections, section 0
        // holds 14 + 2 + 38 = 54 units, the form feed sits at 54, and section 1 starts at 55.
        if (index > 0) {
            publication.canonicalText += QChar(0x000C);
            ++global;
        }
        section.globalUTF16Range = {global, section.canonicalText.size()};
        global += section.canonicalText.size();
        publication.canonicalText += section.canonicalText;
        publication.sections.append(section);
    }
    return publication;
}

ReadingPlan planOf(const EPUBPublication& publication)
{
    ManagedDocument document;
    document.id = publication.documentID;
    document.displayName = QStringLiteral("Book");
    // The path is a placeholder: the text to plan comes from the publication passed in, not from a
    // file on disk.
    document.localURL = QUrl::fromLocalFile(QStringLiteral("/nowhere/book.epub"));
    auto extracted = DocumentExtractor::extractedDocument(publication, document);
    EXPECT_TRUE(extracted);
    auto plan = ReadingPlanner{}.makePlan(*extracted);
    EXPECT_TRUE(plan) << plan.error().message().toStdString();
    // The expectations above do not stop the function, so a publication handed to it must be one
    // that can be extracted and planned.
    return *plan;
}

// An entry without a section has no target of its own but can still hold children that do. Leaving
// out the location points at the section as a whole.
EPUBTOCEntry entry(const QString& label, std::optional<qint64> section, std::optional<qint64> location = {},
                   QList<EPUBTOCEntry> children = {})
{
    EPUBTOCEntry made;
    made.label = label;
    made.sectionIndex = section;
    made.sourceLocationUTF16 = location;
    made.children = std::move(children);
    return made;
}

// An empty optional stands for success, so a build that wrongly succeeds compares unequal to the
// expected error and is reported.
std::optional<Error> errorOf(const Result<ReaderPresentation, Error>& built)
{
    if (built)
        return std::nullopt;
    return built.error();
}

QStringList titlesOf(const ReaderPresentation& presentation)
{
    QStringList titles;
    for (const ReaderChapter& chapter : presentation.chapters)
        titles.append(chapter.title);
    return titles;
}

const QString prose1 = QStringLiteral("The keeper climbed the stairs at dusk.");
const QString prose2 = QStringLiteral("Below, the harbour lay quiet and cold.");
const QString prose3 = QStringLiteral("Morning came with frost on the glass.");
const QString prose4 = QStringLiteral("He wrote the storm into the ledger.");

// Ten blocks in all: 2, 2, 4 and 2. The line of ornaments in the third section has no words to
// speak, which gives the tests a block that is shown but silent.
QList<SectionShape> fourSections()
{
    return {{{{QStringLiteral("The Lighthouse"), Role::title()}, {prose1}}},
            {{{QStringLiteral("One"), Role::heading(1)}, {prose2}}},
            {{{QStringLiteral("Two"), Role::heading(1)}, {prose3}, {QStringLiteral("\u2726 \u2726 \u2726")}, {prose4}}},
            {{{QStringLiteral("Three"), Role::heading(1)}, {prose1}}}};
}

const EPUBNavigationLimits limits;

} // namespace

// Starts from a publication and plan that build together and spoils one thing per case.
// Disagreement between the two is a sourceMismatch naming a section, with 0 for faults of the book
// as a whole; blocks or segments that do not fit are an invalidPresentationMapping with a reason.
TEST(EPUBPresentationTest, RefusesPublicationsThatNoLongerMatch)
{
    const EPUBPublication publication = publicationOf(fourSections());
    const ReadingPlan plan = planOf(publication);
    ASSERT_TRUE(buildEPUBPresentation(publication, plan, limits));

    struct Case {
        const char* name;
        std::function<void(EPUBPublication&, ReadingPlan&)> change;
        Error error;
    };
    const auto mapping = [](const char* reason) {
        return Error::invalidPresentationMapping(QString::fromLatin1(reason));
    };
    const Case cases[] = {
        {"page-number skip",
         [](EPUBPublication&, ReadingPlan& p) { addSkip(p, 1, 0, 3, SkippedSourceReason::standalonePageNumber); },
         Error::sourceMismatch(0)},
        {"joined text", [](EPUBPublication& e, ReadingPlan&) { e.canonicalText += QStringLiteral("!"); },
         Error::sourceMismatch(0)},
        {"other document", [](EPUBPublication& e, ReadingPlan&) { e.documentID = QUuid::createUuid(); },
         Error::sourceMismatch(0)},
        {"one section fewer", [](EPUBPublication& e, ReadingPlan&) { e.sections.removeLast(); },
         Error::sourceMismatch(0)},
        {"omission ranges off by one",
         [](EPUBPublication& e, ReadingPlan& p) {
             // Both sides hold one range of length 5, but it starts at 0 in the plan and at 1 in
             // the section. Comparing only the number or the length of the ranges would not
             // notice.
             p.sourcePages[3].narrationOmissionRanges = SourceRanges{{0, 5}};
             e.sections[3].narrationOmissionRanges = {{1, 5}};
         },
         Error::sourceMismatch(3)},
        {"global range", [](EPUBPublication& e, ReadingPlan&) { e.sections[2].globalUTF16Range.location += 1; },
         Error::sourceMismatch(2)},
        {"plain block without segments",
         [](EPUBPublication&, ReadingPlan& p) {
             // The segment of "Below, …" is gone: its block now shows unspoken text.
             for (qsizetype k = 0; k < p.segments.size(); ++k) {
                 if (p.segments[k].sourceText == prose2) {
                     p.segments.removeAt(k);
                     // Removing an element shifts the ones behind it, so the loop ends here
                     // instead of going on with an index that would skip a segment.
                     break;
                 }
             }
         },
         mapping("epub-block-boundary")},
        {"heading level 7", [](EPUBPublication& e, ReadingPlan&) { e.sections[1].blocks[0].role = Role::heading(7); },
         mapping("epub-heading-level")},
        {"list depth 0", [](EPUBPublication& e, ReadingPlan&) { e.sections[1].blocks[1].role = Role::listItem(0); },
         mapping("epub-list-depth")},
        {"segment leaves its block",
         [](EPUBPublication&, ReadingPlan& p) {
             // The heading "One" fills its block of 3 units. Two more units take the segment over
             // the blank line up to the start of the next block, so it no longer lies inside one
             // block.
             for (ReadingSegment& segment : p.segments) {
                 if (segment.sourceText == QStringLiteral("One"))
                     segment.sourceRange.length += 2;
             }
         },
         mapping("epub-segment-crosses-block")},
        {"segments after the last block", [](EPUBPublication& e, ReadingPlan&) { e.sections[3].blocks.removeLast(); },
         mapping("epub-block-coverage")},
        {"block text changed", [](EPUBPublication& e, ReadingPlan&) { e.sections[0].blocks[1].text[0] = QChar('t'); },
         mapping("epub-block-source")},
        {"block of another section", [](EPUBPublication& e, ReadingPlan&) { e.sections[2].blocks[1].sectionIndex = 1; },
         mapping("epub-block-source")},
    };
    for (const Case& c : cases) {
        // Each case changes fresh copies, so the faults never add up and the order of the cases
        // does not matter.
        EPUBPublication changed = publication;
        ReadingPlan changedPlan = plan;
        c.change(changed, changedPlan);
        EXPECT_EQ(errorOf(buildEPUBPresentation(changed, changedPlan, limits)), c.error) << c.name;
    }
}

TEST(EPUBPresentationTest, MakesOneBlockPerTextBlock)
{
    EPUBPublication publication = publicationOf(fourSections());
    // The range counts from the start of the block, not of the section, and colours the 6 units of
    // "Below,". The block built from it must carry the run over unchanged.
    publication.sections[1].blocks[1].colorRuns = {{{0, 6}, ReaderTextColor{1, 0, 0, 1}}};
    const ReadingPlan plan = planOf(publication);
    auto built = buildEPUBPresentation(publication, plan, limits);
    ASSERT_TRUE(built) << built.error().reason.toStdString();
    const QList<ReaderBlock>& blocks = built->blocks;
    // Every text block gives one reader block, the silent ornament included. The fixed indices
    // below depend on this count: section 1 starts at block 2 and section 2 at block 4.
    ASSERT_EQ(blocks.size(), 10);

    EXPECT_EQ(blocks[0].role, ReaderBlockRole::title);
    EXPECT_EQ(blocks[2].role, ReaderBlockRole::heading);
    EXPECT_EQ(blocks[2].id, readerBlockID(bookID, 1, {0, 3}, true));
    EXPECT_EQ(blocks[3].colorRuns, publication.sections[1].blocks[1].colorRuns);

    // The ornament was skipped as decoration: shown, silent, and one below its start.
    const ReaderBlock& ornament = blocks[6];
    EXPECT_EQ(ornament.text, QStringLiteral("\u2726 \u2726 \u2726"));
    EXPECT_TRUE(ornament.isSilent());
    // An end one below the start is how a block without segments is written. If the six blocks
    // before it hold one segment each, the ornament starts at 6 and ends at 5, and the next block
    // starts at 6 as well, so no segment is claimed twice or left out.
    EXPECT_EQ(ornament.endSegmentIndex, ornament.startSegmentIndex - 1);
    EXPECT_EQ(blocks[7].startSegmentIndex, ornament.startSegmentIndex);

    // No navigation: the three level-1 headings start chapters, the title opens the book.
    EXPECT_EQ(titlesOf(*built), (QStringList{"The Lighthouse", "One", "Two", "Three"}));
    EXPECT_EQ(built->chapters[1].origin, ReaderChapterOrigin::detectedHeading);
    EXPECT_EQ(built->epubLinearSectionIndices, (QList<qint64>{0, 1, 2, 3}));
    // Both markers stay empty because no section gives a body start and none is an image-only
    // cover.
    EXPECT_FALSE(built->bodyStartSegmentIndex);
    EXPECT_FALSE(built->leadingImageCoverEndSegmentIndex);
}

// Shows how the heading level for chapters is chosen when there is no navigation. One level-1
// heading is not enough to divide a book, so the three level-2 headings are used instead; a book
// with a single heading and no title falls back to one chapter per section.
TEST(EPUBPresentationTest, LaterTitlesAndHeadingLevelsMakeChapters)
{
    struct Case {
        const char* name;
        QList<SectionShape> sections;
        QStringList chapters;
    };
    const Case cases[] = {
        {"a second title is a level-1 heading",
         {{{{QStringLiteral("Book One"), Role::title()},
            {prose1},
            {QStringLiteral("Book Two"), Role::title()},
            {prose2}}}},
         {"Book One", "Book Two"}},
        {"level-2 headings under one level-1",
         {{{{QStringLiteral("Stories"), Role::heading(1)}, {QStringLiteral("Dusk"), Role::heading(2)}, {prose1}}},
          {{{QStringLiteral("Frost"), Role::heading(2)}, {prose2}}},
          {{{QStringLiteral("Storm"), Role::heading(2)}, {prose3}}}},
         // The level-1 heading before the first chapter is an untitled front part.
         {"Section 1", "Dusk", "Frost", "Storm"}},
        {"a single heading and no title",
         {{{{QStringLiteral("Dusk"), Role::heading(1)}, {prose1}}}, {{{prose2}}}, {{{prose3}}}},
         {"Section 1", "Section 2", "Section 3"}},
    };
    for (const Case& c : cases) {
        const EPUBPublication publication = publicationOf(c.sections);
        // The limits are the defaults and the table of contents is empty, so the titles can come
        // from headings or section numbers alone.
        auto built = buildEPUBPresentation(publication, planOf(publication), limits);
        ASSERT_TRUE(built) << c.name << ": " << built.error().reason.toStdString();
        EXPECT_EQ(titlesOf(*built), c.chapters) << c.name;
    }
}

TEST(EPUBPresentationTest, NavigationChapters)
{
    const QList<SectionShape> sections = {
        {{{QStringLiteral("Part One"), Role::heading(1)}, {QStringLiteral("Dusk"), Role::heading(2)}, {prose1}}},
        {{{prose2}, {prose3}, {prose4}}},
    };
    const EPUBPublication plain = publicationOf(sections);
    const ReadingPlan plan = planOf(plain);
    // Where "He wrote…" begins in section 1: the chapter starts at the segment that ends after it.
    const qint64 fourth = plain.sections[1].blocks[2].sourceRange.location;
    // The value -1 means not found. It is checked before use, so a change in how the planner cuts
    // sentences shows up here and not as a puzzling chapter index.
    qint64 fourthSegment = -1;
    for (qsizetype k = 0; k < plan.segments.size(); ++k) {
        if (plan.segments[k].sourceText == prose4)
            fourthSegment = k;
    }
    ASSERT_GE(fourthSegment, 0);
    qint64 sectionOneStart = -1;
    // The second condition stops the loop at the first match, which makes this the first segment
    // of section 1 and not its last.
    for (qsizetype k = 0; k < plan.segments.size() && sectionOneStart < 0; ++k) {
        if (plan.segments[k].pageRange.lowerBound == 1)
            sectionOneStart = k;
    }

    // The entries are chosen to be dropped or reordered. "Part One" and its child both lead to the
    // start of section 0 and the child remains, with its label trimmed. The label with nothing but
    // an ellipsis and the one of 241 characters are dropped. "No page" has no target, yet its
    // child is still reached.
    const QList<EPUBTOCEntry> toc = {
        entry(QStringLiteral("Part One"), 0, std::nullopt, {entry(QStringLiteral("  Dusk\n"), 0)}),
        entry(QStringLiteral("\u2026"), 1, std::nullopt, {entry(QStringLiteral("The Ledger"), 1, fourth - 1)}),
        entry(QString(241, QChar('x')), 1),
        entry(QStringLiteral("No page"), std::nullopt, std::nullopt, {entry(QStringLiteral("Harbour"), 1)}),
    };
    auto candidates = navigationChapterCandidates(toc, plan, limits);
    ASSERT_TRUE(candidates);
    using Candidate = ReaderPresentationFactory::ChapterCandidate;
    // Candidates come in reading order, not in the order of the table: "Harbour" is listed last
    // there but begins before "The Ledger". The dropped "…" entry does not take its child with it.
    const QList<Candidate> expected = {
        {QStringLiteral("Dusk"), 0, ReaderChapterOrigin::embeddedOutline},
        {QStringLiteral("Harbour"), sectionOneStart, ReaderChapterOrigin::embeddedOutline},
        {QStringLiteral("The Ledger"), fourthSegment, ReaderChapterOrigin::embeddedOutline},
    };
    EXPECT_EQ(*candidates, expected);

    EPUBPublication withTOC = plain;
    withTOC.tableOfContents = toc;
    auto built = buildEPUBPresentation(withTOC, plan, limits);
    ASSERT_TRUE(built) << built.error().reason.toStdString();
    // The book also has headings at two levels, but the navigation alone decides the titles once
    // it gives usable entries.
    EXPECT_EQ(titlesOf(*built), (QStringList{"Dusk", "Harbour", "The Ledger"}));

    // The walk's bounds: entries visited, depth.
    QList<EPUBTOCEntry> many;
    // All 5000 entries are usable and alternate between the two sections, so the count of 2048
    // comes from the limit and not from bad targets. Going over the limit cuts the list short and
    // is not an error.
    for (int k = 0; k < 5000; ++k)
        many.append(entry(QStringLiteral("Entry %1").arg(k), k % 2));
    auto collected = collectNavigationEntries(many, plan, limits);
    ASSERT_TRUE(collected);
    EXPECT_EQ(collected->size(), 2048);
    EPUBTOCEntry deep = entry(QStringLiteral("Level 1"), 0);
    // Each round wraps the previous entry, so "Level 20" ends up outermost at depth 1 and "Level
    // 1" innermost. The walk stops at depth 12, which is "Level 9", and the entries above it are
    // kept.
    for (int depth = 2; depth <= 20; ++depth)
        deep = entry(QStringLiteral("Level %1").arg(depth), 0, std::nullopt, {deep});
    auto deepEntries = collectNavigationEntries({deep}, plan, limits);
    ASSERT_TRUE(deepEntries);
    EXPECT_EQ(deepEntries->size(), 12);
    EXPECT_EQ(deepEntries->last().depth, 12);
}

TEST(EPUBPresentationTest, Markers)
{
    const QString coverText = QStringLiteral("Cover of The Lighthouse");
    struct Case {
        const char* name;
        QList<SectionShape> sections;
        std::optional<qint64> coverEnd;
        std::optional<QList<qint64>> linear;
    };
    // The cover's end is a segment index: one speaking cover block gives 0, and a cover without
    // blocks has no segment to name. A book that is nothing but its cover gets no marker either.
    // With no linear section the list is present but empty, which is different from having no
    // list.
    const Case cases[] = {
        {"cover with a speaking block", {{{{coverText}}, true, true}, {{{prose1}, {prose2}}}}, 0, QList<qint64>{0, 1}},
        {"cover without blocks", {{{}, true, true}, {{{prose1}}}}, std::nullopt, QList<qint64>{0, 1}},
        {"a book of one cover section", {{{{coverText}}, true, true}}, std::nullopt, QList<qint64>{0}},
        {"no linear section", {{{{prose1}}, false}}, std::nullopt, QList<qint64>{}},
    };
    for (const Case& c : cases) {
        const EPUBPublication publication = publicationOf(c.sections);
        auto built = buildEPUBPresentation(publication, planOf(publication), limits);
        ASSERT_TRUE(built) << c.name << ": " << built.error().reason.toStdString();
        EXPECT_EQ(built->leadingImageCoverEndSegmentIndex, c.coverEnd) << c.name;
        EXPECT_EQ(built->epubLinearSectionIndices, c.linear) << c.name;
    }

    // The body begins at the first block on or after the section's marked location.
    QList<SectionShape> sections = {{{{prose1}}}, {{{QStringLiteral("Contents")}, {prose2}, {prose3}}}};
    sections[1].bodyStart = QStringLiteral("Contents").size() + 2;
    const EPUBPublication publication = publicationOf(sections);
    const ReadingPlan plan = planOf(publication);
    auto built = buildEPUBPresentation(publication, plan, limits);
    ASSERT_TRUE(built) << built.error().reason.toStdString();
    // Block 0 is the first section's sentence and block 1 is "Contents", so the body starts with
    // block 2. The block's own start index is compared, which keeps the test free of assumptions
    // about how sentences were cut.
    EXPECT_EQ(built->bodyStartSegmentIndex, built->blocks[2].startSegmentIndex);
}

// The three entry points take the token separately and each has to answer with the cancelled
// error, since callers may use the block and navigation steps on their own.
TEST(EPUBPresentationTest, Cancellation)
{
    EPUBPublication publication = publicationOf(fourSections());
    const ReadingPlan plan = planOf(publication);
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(errorOf(buildEPUBPresentation(publication, plan, limits, cancelled)), Error::cancelled());
    EXPECT_EQ(makeEPUBBlocks(publication, plan, cancelled).error(), Error::cancelled());
    // The publication had no navigation until now. One entry with a target gives the walk
    // something to visit, so the cancelled error is not confused with the result of an empty
    // table.
    publication.tableOfContents = {entry(QStringLiteral("One"), 1)};
    EXPECT_EQ(navigationChapterCandidates(publication.tableOfContents, plan, limits, cancelled).error(),
              Error::cancelled());
}

// The two fixture books, extracted, planned and built through the builder from their files.
namespace {

// A book written into the folder as its managed copy, then extracted and planned; nothing (with
// the failure recorded) when a step fails.
std::optional<std::pair<ManagedDocument, ReadingPlan>> plannedCopy(const QTemporaryDir& folder, const QByteArray& bytes,
                                                                   const QString& name)
{
    ManagedDocument document;
    document.id = QUuid::createUuid();
    document.displayName = name;
    const QString path = folder.filePath(document.id.toString(QUuid::WithoutBraces) + ".epub");
    QFile file(path);
    // A short write counts as failure too; a truncated book would otherwise fail later, in the
    // extractor, with an error that hides the cause.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << name.toStdString();
        return std::nullopt;
    }
    // The file must be closed before the extractor opens it by path, because written bytes may
    // still sit in the buffer.
    file.close();
    document.localURL = QUrl::fromLocalFile(path);
    document.fileSizeBytes = bytes.size();

    // Records the failure and returns the empty result in one step. The test goes on after
    // ADD_FAILURE, so callers must check the optional before they use it.
    const auto failed = [&] {
        ADD_FAILURE() << "cannot extract and plan " << name.toStdString();
        return std::nullopt;
    };
    auto publication = EPUBExtractor().extract(document.localURL, document.id, document.displayName);
    if (!publication)
        return failed();
    auto extracted = DocumentExtractor::extractedDocument(*publication, document);
    if (!extracted)
        return failed();
    auto plan = ReadingPlanner{}.makePlan(*extracted);
    if (!plan)
        return failed();
    return std::pair{document, *plan};
}

} // namespace

TEST(EPUBPresentationTest, FixtureBooksBuildValidPresentations)
{
    QTemporaryDir folder;
    for (const char* name : {"lighthouse-epub3", "orchard-epub2"}) {
        // The source directory is a string literal supplied by the build and is joined to the path
        // at compile time, so the test finds its books whatever folder it is started from.
        const QByteArray bytes = packEPUBFolder(QStringLiteral(LUMAVOCE_SOURCE_DIR "/tests/fixtures/epub/") + name);
        ASSERT_FALSE(bytes.isEmpty()) << name;
        auto planned = plannedCopy(folder, bytes, QString::fromLatin1(name));
        ASSERT_TRUE(planned) << name;
        const ManagedDocument& document = planned->first;
        // Points into planned, which lives until the end of this round, so the plan is not copied.
        const ReadingPlan* plan = &planned->second;
        const QString path = document.localURL.toLocalFile();

        const DocumentPresentationBuilder builder;
        auto built = builder.buildNow(document, *plan);
        ASSERT_TRUE(built) << name << ": " << built.error().message().toStdString();
        EXPECT_TRUE(built->validate(*plan)) << name;
        // For an EPUB the list of linear sections has to be present, even where it is empty.
        EXPECT_TRUE(built->epubLinearSectionIndices) << name;
        EXPECT_FALSE(built->chapters.isEmpty()) << name;

        // A copy the extractor refuses passes the extractor's own error on.
        QFile broken(path);
        // Truncating the managed copy in place keeps the document, its ID and the plan as they
        // were; just the content on disk has changed since the successful build.
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The first four bytes are the signature that opens a ZIP entry, so the file looks like an
        // archive at its start but holds no directory of entries to read.
        broken.write("PK\x03\x04 not really an archive");
        broken.close();
        auto refused = builder.buildNow(document, *plan);
        ASSERT_FALSE(refused) << name;
        // The failure must arrive as an extraction error and not be turned into a presentation
        // error, so that callers can show the extractor's own reason.
        EXPECT_TRUE(refused.error().extractionError()) << name;
    }
}

#include "reader/start/reading_start_policy.h"

namespace {

// A book that opens with a cover page (its image described in text), a title page and a
// contents page before the first chapter, and says where its body matter begins in one way or
// another, or not at all.
enum class BodyMark {
    none,
    landmarks,
    // Landmarks, and every page marked as body matter in its text, title page and contents too.
    landmarksOverMarkedPages,
    // The older guide's "text" reference.
    guide,
};

// The four variants share the same pages and differ only in the marks, so a different starting
// point can be put down to the mark. Landmarks and guide both lead to the "start" anchor, which
// sits on the heading after the chapter's opening note.
QByteArray landmarkBook(BodyMark mark)
{
    const bool withLandmarks = mark == BodyMark::landmarks || mark == BodyMark::landmarksOverMarkedPages;
    const QByteArray landmarks = withLandmarks ? QByteArray(R"(<nav epub:type="landmarks"><ol>
<li><a epub:type="cover" href="cover.xhtml">Cover</a></li>
<li><a epub:type="bodymatter" href="chapter.xhtml#start">Begin</a></li></ol></nav>)")
                                               : QByteArray();
    const QByteArray guide = mark == BodyMark::guide
        ? QByteArray(R"(<guide><reference type="cover" href="cover.xhtml"/>)"
                     R"(<reference type="text" href="chapter.xhtml#start"/></guide>)")
        : QByteArray();
    // Wraps a page in a body matter section for the one variant that needs it. The cover is
    // written without this call, so it is never marked that way.
    const auto page = [&](const QByteArray& body) {
        return mark == BodyMark::landmarksOverMarkedPages ? R"(<section epub:type="bodymatter">)" + body + "</section>"
                                                          : body;
    };
    EPUBTestBook book;
    // The spine order is cover, title, nav, chapter. The contents page is part of the spine, so
    // its text is read like any other page and stands before the chapter.
    book.add("OEBPS/content.opf",
             epubPackage(epubItem("cover", "cover.xhtml") + epubItem("title", "title.xhtml")
                             + epubItem("nav", "nav.xhtml", "application/xhtml+xml", "nav")
                             + epubItem("chapter", "chapter.xhtml"),
                         R"(<itemref idref="cover"/><itemref idref="title"/><itemref idref="nav"/>)"
                         R"(<itemref idref="chapter"/>)",
                         {}, {}, guide));
    // The chapter opens with a note placed before the anchor. Starting at the top of the chapter
    // file would give the note, so the expected "The Storm" shows that the anchor within the file
    // is followed.
    book.add("OEBPS/cover.xhtml", xhtmlDocument("<p>Cover Image</p>"))
        .add("OEBPS/title.xhtml", xhtmlDocument(page("<p>title page</p><p>The Keeper of the Light</p>")))
        .add("OEBPS/nav.xhtml", xhtmlDocument(landmarks + page(R"(<nav epub:type="toc"><h1>Table</h1><ol>
<li><a href="chapter.xhtml#start">The Storm</a></li><li><a href="chapter.xhtml#calm">The Calm</a></li></ol></nav>)")))
        .add("OEBPS/chapter.xhtml",
             xhtmlDocument(page(R"(<p>A note before the chapter.</p><h1 id="start">The Storm</h1>)"
                                R"(<p>The wind rose over the harbour before dawn.</p>)"
                                R"(<h1 id="calm">The Calm</h1><p>By noon the sea was flat again.</p>)")));
    return book.build();
}

} // namespace

// Where the book marks its body matter (landmarks, else the guide's "text" reference), reading
// starts there rather than on the cover, title and contents pages, even where those pages call
// themselves body matter; without a mark it starts at the first block, as before.
TEST(EPUBPresentationTest, LandmarksBodyMatterIsWhereReadingStarts)
{
    QTemporaryDir folder;
    // Without a mark the expected text is the cover's description, the first thing in the spine.
    // This case keeps the other three from passing by a rule that always skips ahead.
    const std::pair<BodyMark, QString> cases[] = {
        {BodyMark::landmarks, QStringLiteral("The Storm")},
        {BodyMark::landmarksOverMarkedPages, QStringLiteral("The Storm")},
        {BodyMark::guide, QStringLiteral("The Storm")},
        {BodyMark::none, QStringLiteral("Cover Image")},
    };
    for (const auto& [mark, expected] : cases) {
        // The assertions are the same for each variant, so the trace adds the enumerator's number
        // to a failure message.
        SCOPED_TRACE(int(mark));
        auto planned = plannedCopy(folder, landmarkBook(mark), QStringLiteral("Landmarks"));
        ASSERT_TRUE(planned);
        const ManagedDocument& document = planned->first;
        const ReadingPlan* plan = &planned->second;
        auto built = DocumentPresentationBuilder().buildNow(document, *plan);
        ASSERT_TRUE(built) << built.error().message().toStdString();

        const qint64 start = ReadingStartPolicy::startSegmentIndex(*built, *plan);
        // Guards the lookup that follows: an index equal to the number of segments would make at()
        // fail its bounds check and end the whole test program in a debug build.
        ASSERT_LT(start, plan->segments.size());
        EXPECT_EQ(plan->segments.at(start).sourceText, expected);
    }
}
