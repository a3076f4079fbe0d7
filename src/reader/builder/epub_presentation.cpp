/*
 * Turns an extracted EPUB and its reading plan into a checked reader presentation. The sections
 * are first matched one to one against the plan's pages, and the later steps rely on that match
 * when they use a section index as a page index. The text blocks are then swept in order while one
 * cursor hands out the plan's segments, so that each segment lands in exactly one block. Chapters
 * come from the table of contents, or from the headings found among those blocks when it yields
 * none. Body start and cover end are read off the same blocks before they are moved into the
 * result. A failing step ends the build with its own error, and cancellation is reported as an
 * error too.
 */
#include "reader/builder/epub_presentation.h"

#include "documents/pdf/pdf_page_quality.h"
#include "platform/text/control_characters.h"
#include "platform/text/normalization.h"
#include "reader/presentation/display_text.h"
#include "reader/presentation/presentation_validation.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace lumavoce {

namespace {

using Error = DocumentPresentationError;
using ReaderPresentationFactory::BlockChapterCandidate;
using ReaderPresentationFactory::ChapterCandidate;

// Stands between two sections, never after the last, when their texts are joined for comparison
// with the publication's whole text.
constexpr QChar sectionSeparator = QChar(0x000C);

// Compares by Unicode canonical equivalence, so a precomposed é equals an e followed by a
// combining accent although their UTF-16 lengths differ.
bool sameText(const QString& a, const QString& b)
{
    return isCanonicallyEquivalent(a, b);
}

// A page without recorded ranges counts as one with an empty list, so an absent value matches a
// section that has none.
bool sameRanges(const std::optional<SourceRanges>& pageRanges, const QList<SourceRange>& sectionRanges)
{
    return pageRanges.value_or(SourceRanges{}) == sectionRanges;
}

// Exclusive end: a segment at 10 with length 5 ends at 15, where the next one may start.
qint64 segmentEnd(const ReadingSegment& segment)
{
    return segment.sourceRange.location + segment.sourceRange.length;
}

bool containsAlphanumeric(const QString& text)
{
    return alphanumericScalarCount(text) > 0;
}

// Segment indices grouped by the first page of their range, in plan order.
Result<QHash<qint64, QList<qint64>>, Error> segmentsByPage(const ReadingPlan& plan, const CancellationToken& token)
{
    QHash<qint64, QList<qint64>> byPage;
    for (qsizetype index = 0; index < plan.segments.size(); ++index) {
        // Polled on the first segment and then every 128, which keeps the check cheap on long
        // plans.
        if (index % 128 == 0 && token.isCancelled())
            return fail(Error::cancelled());
        // A segment that spans pages is listed under its first page alone.
        byPage[plan.segments[index].pageRange.lowerBound].append(index);
    }
    return byPage;
}

// State of one pass over the table of contents. It holds references, so plan, limits, token and
// page map must outlive it. The two flags end the pass differently: `stopped` keeps the entries
// gathered so far, while `cancelled` makes the caller discard them.
struct NavigationWalk {
    const ReadingPlan& plan;
    const EPUBNavigationLimits& limits;
    const CancellationToken& token;
    const QHash<qint64, QList<qint64>>& byPage;
    QHash<qint64, bool> endsAscend; // per page, computed once
    // Counts the entries visited, including those `take` drops, and doubles as each kept entry's
    // position in document order.
    qint64 counter = 0;
    bool stopped = false;
    bool cancelled = false;
    QList<EPUBNavigationEntry> entries;

    // Tells whether the segment ends never decrease in plan order, which the binary search in
    // `startOn` needs. Equal neighbouring ends are allowed. The answer is kept per page because
    // many entries can point into one section.
    bool ascending(qint64 page, const QList<qint64>& segments)
    {
        auto found = endsAscend.constFind(page);
        if (found != endsAscend.constEnd())
            return *found;
        bool ascends = true;
        for (qsizetype k = 1; k < segments.size() && ascends; ++k)
            ascends = segmentEnd(plan.segments[segments[k - 1]]) <= segmentEnd(plan.segments[segments[k]]);
        endsAscend.insert(page, ascends);
        return ascends;
    }

    // The first segment of the page (in plan order) that ends after `location`, else the first.
    qint64 startOn(qint64 page, const QList<qint64>& segments, std::optional<qint64> location)
    {
        // An entry that names just the section, or carries a negative location, starts at the
        // section's first segment.
        if (!location || *location < 0)
            return segments.first();
        const qint64 target = *location;
        if (ascending(page, segments)) {
            // Finds the first end strictly greater than the target. With ends 10, 25 and 40,
            // target 24 gives the second segment and target 25 the third, because ends are
            // exclusive. Target 40 finds none and falls back to the first segment.
            auto it = std::upper_bound(segments.begin(), segments.end(), target, [&](qint64 value, qint64 index) {
                return value < segmentEnd(plan.segments[index]);
            });
            return it == segments.end() ? segments.first() : *it;
        }
        // Unordered ends rule out the binary search, so the same question is answered by a scan in
        // plan order.
        for (qint64 index : segments) {
            if (segmentEnd(plan.segments[index]) > target)
                return index;
        }
        return segments.first();
    }

    // Visits each entry before its children, with the top level at depth 1. Entries below the
    // maximum depth are skipped without ending the walk, so their shallower neighbours are still
    // visited.
    void walk(const QList<EPUBTOCEntry>& level, qint64 depth)
    {
        if (stopped || cancelled || depth > limits.maximumDepth)
            return;
        for (const EPUBTOCEntry& entry : level) {
            if (token.isCancelled()) {
                cancelled = true;
                return;
            }
            // Tested before counting, so exactly the maximum number of entries is visited. With a
            // limit of 2 and A (child B) followed by C, A and B are visited and C ends the walk.
            if (counter >= limits.maximumEntries) {
                stopped = true;
                return;
            }
            ++counter;
            take(entry, depth);
            walk(entry.children, depth + 1);
            // A limit or cancellation met among the children must also end this level, or the loop
            // would go on to the next sibling.
            if (stopped || cancelled)
                return;
        }
    }

    // Records the entry if its label is presentable and its section has a segment to start at. A
    // rejected entry does not take its children with it, since `walk` descends into them
    // regardless.
    void take(const EPUBTOCEntry& entry, qint64 depth)
    {
        if (!entry.sectionIndex || *entry.sectionIndex < 0)
            return;
        // The length limit applies to the raw label, before it is prepared for display.
        if (entry.label.size() > limits.maximumLabelUTF16Units || containsNonWhitespaceControlCharacter(entry.label))
            return;
        const QString label = readerDisplayText(entry.label);
        // Drops labels that hold nothing but punctuation or symbols, such as a row of asterisks.
        if (label.isEmpty() || !containsAlphanumeric(label))
            return;
        // A section in which no segment begins has no place to jump to, so entries pointing there
        // are dropped.
        auto segments = byPage.constFind(*entry.sectionIndex);
        if (segments == byPage.constEnd() || segments->isEmpty())
            return;
        entries.append({label, depth, counter, startOn(*entry.sectionIndex, *segments, entry.sourceLocationUTF16)});
    }
};

} // namespace

// Proves that the publication is the one the plan was made from. Disagreements about the book as a
// whole report section 0; those found in the section loop report the first section that differs.
Status<Error> verifyEPUBSource(const EPUBPublication& publication, const ReadingPlan& plan,
                               const CancellationToken& token)
{
    QList<SourcePage> pages = plan.sourcePages;
    // Works on a sorted copy, because the loop below pairs pages with sections by position and the
    // plan's own list may be in another order.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const SourcePage& a, const SourcePage& b) { return a.pageIndex < b.pageIndex; });
    if (publication.documentID != plan.documentID || publication.sections.isEmpty()
        || publication.sections.size() != pages.size())
        return fail(Error::sourceMismatch(0));
    // One skip whose reason is not silent is enough to refuse the whole source.
    for (const SkippedSource& skip : plan.skips) {
        if (!isSilentSkipReason(skip.reason))
            return fail(Error::sourceMismatch(0));
    }
    // Rebuilds the whole text from its sections: "ab" and "cd" must give "ab", the separator, then
    // "cd".
    QString joined;
    for (qsizetype index = 0; index < publication.sections.size(); ++index) {
        if (index > 0)
            joined += sectionSeparator;
        joined += publication.sections[index].canonicalText;
    }
    if (!sameText(joined, publication.canonicalText))
        return fail(Error::sourceMismatch(0));

    for (qsizetype index = 0; index < publication.sections.size(); ++index) {
        if (token.isCancelled())
            return fail(Error::cancelled());
        const EPUBSection& section = publication.sections[index];
        const SourcePage& page = pages[index];
        // Both indices must equal the position, which rules out gaps and duplicates and lets later
        // code look up a page by section index. The ranges are compared as well as the text, since
        // they can differ while the text agrees.
        if (section.sectionIndex != index || page.pageIndex != index
            || !sameText(section.canonicalText, page.canonicalText)
            || !sameRanges(page.narrationOmissionRanges, section.narrationOmissionRanges)
            || !sameRanges(page.genericImageLabelRanges, section.genericImageLabelRanges)
            || !sameRanges(page.chapterOrdinalRanges, section.chapterOrdinalRanges)
            || page.globalUTF16Range != section.globalUTF16Range)
            return fail(Error::sourceMismatch(index));
    }
    return success();
}

// Assigns the plan's segments to the blocks in one forward sweep. The cursor never moves back, so
// segments must follow section order and, within a section, block order. Call it after
// `verifyEPUBSource` has succeeded.
Result<EPUBBlocks, Error> makeEPUBBlocks(const EPUBPublication& publication, const ReadingPlan& plan,
                                         const CancellationToken& token)
{
    QHash<qint64, const SourcePage*> pageByIndex;
    // The map points into the plan's own pages, so it is valid for as long as the plan is left
    // unchanged.
    for (const SourcePage& page : plan.sourcePages)
        pageByIndex.insert(page.pageIndex, &page);
    const QHash<qint64, QList<SkippedSource>> silentSkips = silentSkipsByPage(plan.skips);
    const qint64 segmentCount = plan.segments.size();
    qint64 cursor = 0;
    bool titleMade = false;
    EPUBBlocks result;

    for (const EPUBSection& section : publication.sections) {
        const SourcePage* page = pageByIndex.value(section.sectionIndex, nullptr);
        if (!page)
            return fail(Error::sourceMismatch(section.sectionIndex));
        const QList<SkippedSource> pageSkips = silentSkips.value(section.sectionIndex);
        const qint64 textLength = section.canonicalText.size();
        auto isSilent = [&](qint64 location, qint64 length) {
            return isSilentSourceRange(location, length, *page, pageSkips);
        };
        // Reset for each section because block locations count from the start of their section.
        qint64 previousEnd = 0;
        for (const EPUBTextBlock& block : section.blocks) {
            if (token.isCancelled())
                return fail(Error::cancelled());
            const qint64 location = block.sourceRange.location;
            const qint64 length = block.sourceRange.length;
            // Blocks may touch but not overlap or run backwards. The length is compared with the
            // text remaining after the location, not added to it, so a huge length cannot
            // overflow.
            if (block.sectionIndex != section.sectionIndex || location < previousEnd || length < 1
                || location > textLength || length > textLength - location
                || !sameText(section.canonicalText.mid(location, length), block.text))
                return fail(Error::invalidPresentationMapping(QStringLiteral("epub-block-source")));
            const qint64 end = location + length;

            const qint64 first = cursor;
            // Takes the segments that start before the block's end. For a block covering 10 to 30,
            // segments at 10 (length 8) and 19 (length 11) are taken, and one at 30 is left for
            // the next block.
            while (cursor < segmentCount) {
                const ReadingSegment& segment = plan.segments[cursor];
                if (segment.pageRange.lowerBound != section.sectionIndex || segment.sourceRange.location >= end)
                    break;
                // A taken segment must lie wholly inside the block. In a block ending at 30, a
                // segment at 19 may have length 11 but not 12. One that starts before the block,
                // in a gap between blocks, fails here too.
                if (segment.pageRange.upperBound != section.sectionIndex || segment.sourceRange.location < location
                    || segment.sourceRange.length > end - segment.sourceRange.location)
                    return fail(Error::invalidPresentationMapping(QStringLiteral("epub-segment-crosses-block")));
                ++cursor;
            }
            const bool ownsSegments = cursor > first;
            bool silentEdges = false;
            if (ownsSegments) {
                const qint64 head = plan.segments[first].sourceRange.location;
                const qint64 tail = segmentEnd(plan.segments[cursor - 1]);
                // Text outside the segments at either edge must be silent, or the reader would
                // show words that are never spoken without accounting for them. For a block from
                // 10 to 30 whose segments cover 12 to 28, the ranges tested are 10 to 12 and 28 to
                // 30.
                silentEdges = isSilent(location, head - location) && isSilent(tail, end - tail);
            } else {
                // A block without segments must be silent from end to end.
                silentEdges = isSilent(location, length);
            }
            if (!silentEdges)
                return fail(Error::invalidPresentationMapping(QStringLiteral("epub-block-boundary")));

            ReaderBlockRole role = ReaderBlockRole::body;
            int level = 0;
            switch (block.role.kind()) {
            case EPUBTextBlockRole::Kind::heading:
                level = block.role.level();
                if (level < 1 || level > 6)
                    return fail(Error::invalidPresentationMapping(QStringLiteral("epub-heading-level")));
                role = ReaderBlockRole::heading;
                break;
            case EPUBTextBlockRole::Kind::listItem:
                if (block.role.depth() < 1)
                    return fail(Error::invalidPresentationMapping(QStringLiteral("epub-list-depth")));
                role = ReaderBlockRole::list;
                break;
            case EPUBTextBlockRole::Kind::subtitle:
                role = ReaderBlockRole::subtitle;
                break;
            case EPUBTextBlockRole::Kind::paragraph:
                role = ReaderBlockRole::body;
                break;
            case EPUBTextBlockRole::Kind::title:
                // Once a title that owns segments has been made, later ones become level 1
                // headings and can serve as chapters.
                if (titleMade) {
                    role = ReaderBlockRole::heading;
                    level = 1;
                } else {
                    role = ReaderBlockRole::title;
                    // A title block without segments leaves the flag unset, so the next title
                    // block can still become the title.
                    titleMade = ownsSegments;
                }
                break;
            }

            ReaderBlock made;
            made.id = readerBlockID(plan.documentID, section.sectionIndex, block.sourceRange, true);
            made.pageIndex = section.sectionIndex;
            made.sourceRange = block.sourceRange;
            made.text = readerDisplayText(block.text);
            made.role = role;
            made.startSegmentIndex = first;
            // For a block without segments the end falls one below the start: with the cursor at 7
            // the range is 7 to 6, which is empty.
            made.endSegmentIndex = cursor - 1;
            made.colorRuns = block.colorRuns;
            // The key is the index the block is about to get, so this must run before the append.
            // Headings without segments are left out because no chapter could start at them.
            if (role == ReaderBlockRole::heading && ownsSegments)
                result.headingLevels.insert(result.blocks.size(), level);
            result.blocks.append(std::move(made));
            previousEnd = end;
        }
    }
    // Segments left over belong to text that no block covers, or stand out of order in the plan.
    if (cursor != segmentCount || result.blocks.isEmpty())
        return fail(Error::invalidPresentationMapping(QStringLiteral("epub-block-coverage")));
    return result;
}

// Returns the usable entries in document order. Reaching the entry limit is not an error and
// yields what was found up to there; cancellation is one.
Result<QList<EPUBNavigationEntry>, Error> collectNavigationEntries(const QList<EPUBTOCEntry>& tableOfContents,
                                                                   const ReadingPlan& plan,
                                                                   const EPUBNavigationLimits& limits,
                                                                   const CancellationToken& token)
{
    auto byPage = segmentsByPage(plan, token);
    if (!byPage)
        return byPage.failure();
    NavigationWalk walk{plan, limits, token, *byPage, {}, 0, false, false, {}};
    walk.walk(tableOfContents, 1);
    if (walk.cancelled)
        return fail(Error::cancelled());
    return walk.entries;
}

// Reduces the entries to one candidate for each start segment, in rising segment order.
Result<QList<ChapterCandidate>, Error> navigationChapterCandidates(const QList<EPUBTOCEntry>& tableOfContents,
                                                                   const ReadingPlan& plan,
                                                                   const EPUBNavigationLimits& limits,
                                                                   const CancellationToken& token)
{
    auto collected = collectNavigationEntries(tableOfContents, plan, limits, token);
    if (!collected)
        return collected.failure();
    QList<EPUBNavigationEntry> entries = *collected;
    std::stable_sort(entries.begin(), entries.end(), [](const EPUBNavigationEntry& a, const EPUBNavigationEntry& b) {
        if (a.startSegmentIndex != b.startSegmentIndex)
            return a.startSegmentIndex < b.startSegmentIndex;
        // Where several entries start at the same segment the deepest comes first and wins. If
        // "Part One" (depth 1) and "Chapter 1" (depth 2) both start at segment 40, "Chapter 1" is
        // kept. At equal depth the earlier entry wins.
        if (a.depth != b.depth)
            return a.depth > b.depth;
        return a.order < b.order;
    });
    QList<ChapterCandidate> candidates;
    for (const EPUBNavigationEntry& entry : entries) {
        // Sorting has put equal starts side by side, so comparing with the last candidate is
        // enough.
        if (!candidates.isEmpty() && candidates.last().startSegmentIndex == entry.startSegmentIndex)
            continue;
        candidates.append({entry.label, entry.startSegmentIndex, ReaderChapterOrigin::embeddedOutline});
    }
    return candidates;
}

// Derives chapters from a single heading level, plus the book title when it opens the narration.
QList<ChapterCandidate> epubHeadingChapterCandidates(const QList<ReaderBlock>& blocks,
                                                     const QMap<qsizetype, int>& headingLevels)
{
    if (headingLevels.isEmpty())
        return {};
    QMap<int, qsizetype> blocksPerLevel;
    for (int level : headingLevels)
        ++blocksPerLevel[level];
    // Picks the topmost level that occurs at least twice, since a lone heading divides nothing.
    // Counts of 1, 12 and 30 for levels 1, 2 and 3 choose level 2. If no level repeats, the
    // topmost one present stays chosen.
    int chapterLevel = blocksPerLevel.firstKey();
    for (auto it = blocksPerLevel.cbegin(); it != blocksPerLevel.cend(); ++it) {
        if (it.value() >= 2) {
            chapterLevel = it.key();
            break;
        }
    }
    QList<BlockChapterCandidate> pairs;
    for (auto it = headingLevels.cbegin(); it != headingLevels.cend(); ++it) {
        const qsizetype index = it.key();
        if (it.value() != chapterLevel || index < 0 || index >= blocks.size() || blocks[index].isSilent())
            continue;
        pairs.append(
            {index, {blocks[index].text, blocks[index].startSegmentIndex, ReaderChapterOrigin::detectedHeading}});
    }
    // Looks at the first title block that is not silent and stops there. It becomes a candidate if
    // it owns the plan's first segment, so that the opening is not left without a chapter of its
    // own.
    for (qsizetype index = 0; index < blocks.size(); ++index) {
        const ReaderBlock& block = blocks[index];
        if (block.role != ReaderBlockRole::title || block.isSilent())
            continue;
        if (block.startSegmentIndex == 0)
            pairs.append({index, {block.text, 0, ReaderChapterOrigin::detectedHeading}});
        break;
    }
    QList<ChapterCandidate> merged = ReaderPresentationFactory::mergeChapterCandidates(std::move(pairs), blocks);
    // A single chapter is no division of the book, so it is treated like having found none.
    if (merged.size() < 2)
        merged.clear();
    return merged;
}

// Finds the first segment of the body from the first linear section that declares a body start and
// has a spoken block at or after it. A section with no such block is passed over in favour of the
// next one. No result means no section qualified.
std::optional<qint64> epubBodyStartSegmentIndex(const EPUBPublication& publication, const QList<ReaderBlock>& blocks)
{
    // Blocks come in section order: the blocks of one page are one run.
    QHash<qint64, std::pair<qsizetype, qsizetype>> runOfPage;
    for (qsizetype index = 0; index < blocks.size(); ++index) {
        auto run = runOfPage.find(blocks[index].pageIndex);
        if (run == runOfPage.end())
            runOfPage.insert(blocks[index].pageIndex, {index, index + 1});
        else
            run->second = index + 1;
    }
    for (const EPUBSection& section : publication.sections) {
        if (!section.isLinear || !section.bodyStartLocationUTF16)
            continue;
        // A section without blocks gets the empty run 0 to 0, so the loop below does nothing.
        const auto run = runOfPage.value(section.sectionIndex, {0, 0});
        for (qsizetype index = run.first; index < run.second; ++index) {
            const ReaderBlock& block = blocks[index];
            // The block must start at or after the declared location; one that straddles it is
            // passed over. With a body start at 50 and blocks at 40 to 60 and 60 to 90, the second
            // is chosen.
            if (!block.isSilent() && block.pageIndex == section.sectionIndex
                && block.sourceRange.location >= *section.bodyStartLocationUTF16)
                return block.startSegmentIndex;
        }
    }
    return std::nullopt;
}

// Gives the last segment spoken on the image-only cover sections that open the book, or nothing
// when there are none or they have no spoken block.
std::optional<qint64> epubLeadingImageCoverEndSegmentIndex(const EPUBPublication& publication,
                                                           const QList<ReaderBlock>& blocks, const ReadingPlan& plan)
{
    QSet<qint64> coverPages;
    for (const EPUBSection& section : publication.sections) {
        // The leading run ends at the first section that has blocks and is not such a cover.
        // Sections without blocks do not interrupt it.
        if (!section.blocks.isEmpty() && !section.isImageOnlyCover)
            break;
        if (section.isImageOnlyCover)
            coverPages.insert(section.sectionIndex);
    }
    if (coverPages.isEmpty())
        return std::nullopt;
    // Searches from the end, so the first match is the last spoken cover block.
    for (qsizetype index = blocks.size() - 1; index >= 0; --index) {
        const ReaderBlock& block = blocks[index];
        if (block.isSilent() || !coverPages.contains(block.pageIndex))
            continue;
        // Something must follow the cover. In a plan of 12 segments a cover ending at segment 3 is
        // reported, while one ending at 11 covers the rest of the book and gives no result.
        if (block.endSegmentIndex < qint64(plan.segments.size()) - 1)
            return block.endSegmentIndex;
        return std::nullopt;
    }
    return std::nullopt;
}

QList<qint64> epubLinearSectionIndices(const EPUBPublication& publication)
{
    QList<qint64> indices;
    for (const EPUBSection& section : publication.sections) {
        if (section.isLinear)
            indices.append(section.sectionIndex);
    }
    return indices;
}

// Runs the steps in the order their assumptions need and passes the first failure on unchanged.
Result<ReaderPresentation, Error> buildEPUBPresentation(const EPUBPublication& publication, const ReadingPlan& plan,
                                                        const EPUBNavigationLimits& limits,
                                                        const CancellationToken& token)
{
    if (auto verified = verifyEPUBSource(publication, plan, token); !verified)
        return verified.failure();
    auto made = makeEPUBBlocks(publication, plan, token);
    if (!made)
        return made.failure();
    if (token.isCancelled())
        return fail(Error::cancelled());
    auto candidates = navigationChapterCandidates(publication.tableOfContents, plan, limits, token);
    if (!candidates)
        return candidates.failure();
    QList<ChapterCandidate> chosen = *candidates;
    // Headings are consulted when the table of contents yields nothing at all; a single usable
    // entry there already takes precedence over them.
    if (chosen.isEmpty())
        chosen = epubHeadingChapterCandidates(made->blocks, made->headingLevels);

    ReaderPresentation presentation;
    presentation.documentID = plan.documentID;
    presentation.chapters = ReaderPresentationFactory::assembleChapters(chosen, plan, 1, true);
    presentation.bodyStartSegmentIndex = epubBodyStartSegmentIndex(publication, made->blocks);
    presentation.leadingImageCoverEndSegmentIndex =
        epubLeadingImageCoverEndSegmentIndex(publication, made->blocks, plan);
    presentation.epubLinearSectionIndices = epubLinearSectionIndices(publication);
    // Moved after the body start and cover end have been computed, because both read these blocks.
    presentation.blocks = std::move(made->blocks);
    presentation.extractionVersion = plan.extractionVersion;
    presentation.planVersion = plan.planVersion;
    presentation.presentationVersion = currentPresentationVersion;
    // The finished presentation is checked against the plan before it is handed out, so a caller
    // never receives one that fails validation.
    if (auto valid = presentation.validate(plan); !valid)
        return valid.failure();
    return presentation;
}

} // namespace lumavoce
