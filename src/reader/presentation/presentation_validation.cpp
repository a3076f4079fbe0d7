/*
 * Compares a reader presentation with its reading plan in numbered steps, each relying on what the
 * earlier ones established, and returns at the first mismatch. The pages and silent skips indexed
 * early on feed the block step, which rebuilds each block's display text from the page and walks
 * its segments. Page text that a block shows before its first or after its last segment, and the
 * whole of a silent block, must pass isSilentSourceRange, which believes a skip only after
 * checking it against the page. Blocks and then chapters are held to segment order by a running
 * `expected` index.
 */
#include "reader/presentation/presentation_validation.h"

#include "planning/text/speech_text_helpers.h"
#include "platform/text/normalization.h"
#include "platform/text/whitespace.h"
#include "reader/presentation/display_text.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

namespace lumavoce {

namespace {

using Failure = DocumentPresentationError;

Failure reject(const QString& reason)
{
    return DocumentPresentationError::invalidPresentationMapping(reason);
}

// Canonical equivalence lets composed and decomposed forms match, such as U+00E9 and "e" with
// U+0301, so equal texts may differ in length.
bool textsEqual(const QString& a, const QString& b)
{
    return isCanonicallyEquivalent(a, b);
}

// Subtracts instead of adding location and length, so a huge length cannot overflow. With a text
// of 10 and location 8, length 2 fits and 3 does not; an empty range at 10 still fits.
bool rangeFits(qint64 location, qint64 length, qint64 textLength)
{
    return location >= 0 && length >= 0 && location <= textLength && length <= textLength - location;
}

// The ranges are half-open, so touching ones do not intersect: for 0 to 3 and 3 to 5 the test is 3
// < 3. An empty range intersects nothing.
bool intersects(qint64 aLocation, qint64 aLength, qint64 bLocation, qint64 bLength)
{
    return std::max(aLocation, bLocation) < std::min(aLocation + aLength, bLocation + bLength);
}

// Whether each of the block's display edits is one the voice makes to the block's segments, in
// their order: the reader shows a word otherwise than printed only as it is spoken.
bool showsAsSpoken(const ReaderBlock& block, const ReadingPlan& plan)
{
    if (block.displayEdits.isEmpty())
        return true;
    // A silent block speaks no segment, so no voice action could back an edit in it.
    if (block.isSilent())
        return false;
    // The block's end index is not yet checked at this point. One past the plan gives an empty
    // list here, so a block with edits is then rejected by its id.
    const QList<ReaderDisplayEdit> spoken =
        readerDisplayEdits(plan, block.startSegmentIndex, block.endSegmentIndex, block.sourceRange);
    qsizetype next = 0;
    for (const ReaderDisplayEdit& edit : block.displayEdits) {
        // Matches in order and may pass over spoken edits the block does not show. With A, B, C
        // spoken, a block showing A, C is accepted and one showing C, A is not.
        while (next < spoken.size() && spoken.at(next) != edit)
            ++next;
        if (next == spoken.size())
            return false;
        ++next;
    }
    return true;
}

// The accepted block ranges of one page, disjoint and keyed by location, so the overlap test of a
// new block looks at its one neighbour below its end instead of every earlier block.
class PageRanges {
public:
    // Ranges starting at or after the new end cannot overlap. Of those starting earlier, the
    // nearest also ends last, because the stored ranges are disjoint, so it alone decides. With 0
    // to 5 and 8 to 12 stored, a new 5 to 8 is compared with 0 to 5 and is free, since 5 > 5 is
    // false.
    bool overlaps(const SourceRange& range) const
    {
        auto after = m_ranges.lower_bound(range.end());
        if (after == m_ranges.begin())
            return false;
        --after;
        return after->second > range.location;
    }
    // Call only after overlaps() returned false: the lookup relies on disjoint ranges, and emplace
    // would keep an existing entry with the same start.
    void add(const SourceRange& range) { m_ranges.emplace(range.location, range.end()); }

private:
    // Start of each range mapped to its exclusive end.
    std::map<qint64, qint64> m_ranges;
};

// Checks one skip against its page: identity, range and text first, then the evidence its reason
// demands. `pageSymbols` is a cache the caller keeps for a single page; it is filled at the first
// ornament and must not be reused for another page.
bool verifiedSilentSkip(const SkippedSource& skip, const SourcePage& page,
                        std::optional<QSet<SourceRange>>& pageSymbols)
{
    const QString& text = page.canonicalText;
    if (skip.pageIndex != page.pageIndex || skip.documentID != page.documentID)
        return false;
    if (!rangeFits(skip.sourceRange.location, skip.sourceRange.length, text.size()))
        return false;
    if (!textsEqual(text.mid(skip.sourceRange.location, skip.sourceRange.length), skip.sourceText))
        return false;
    const QList<SourceRange> omissions = page.narrationOmissionRanges.value_or(SourceRanges());
    switch (skip.reason) {
    case SkippedSourceReason::decorativeOrnament: {
        if (!isDecorativeOrnamentText(skip.sourceText))
            return false;
        if (!pageSymbols) {
            const QList<SourceRange> found = decorativeSymbolRanges(text);
            pageSymbols = QSet<SourceRange>(found.begin(), found.end());
        }
        // Symbols are found relative to the skip's text and shifted to page offsets: one at 1 in a
        // skip at 40 must be among the page's symbols at 41. A symbol recognised only when the
        // skip is read on its own is refused.
        for (const SourceRange& symbol : decorativeSymbolRanges(skip.sourceText)) {
            if (!pageSymbols->contains(SourceRange{symbol.location + skip.sourceRange.location, symbol.length}))
                return false;
        }
        return true;
    }
    case SkippedSourceReason::epubNavigationLabel:
        return remainsEmptyAfterRemovingRanges(skip.sourceText, skip.sourceRange.location, omissions);
    case SkippedSourceReason::epubGenericImageLabel: {
        const QList<SourceRange> labels = page.genericImageLabelRanges.value_or(SourceRanges());
        const qint64 skipLength = skip.sourceText.size();
        bool touchesLabel = false;
        for (const SourceRange& label : labels) {
            if (intersects(skip.sourceRange.location, skipLength, label.location, label.length)) {
                touchesLabel = true;
                break;
            }
        }
        // Touching a label is required as well, or a skip covered by omissions alone would pass
        // under this reason.
        return touchesLabel
            && remainsEmptyAfterRemovingRanges(skip.sourceText, skip.sourceRange.location, labels + omissions);
    }
    default:
        return false;
    }
}

bool whitespaceBetween(const QString& text, qint64 from, qint64 to)
{
    // Skips may overlap the part already covered, which leaves no gap to test; returning here also
    // keeps a negative length from sliced().
    if (to <= from)
        return true;
    return isReaderWhitespaceOnly(QStringView(text).sliced(from, to - from));
}

} // namespace

// Keep in step with the cases of verifiedSilentSkip: a reason accepted here but not handled there
// makes every range that meets such a skip fail.
bool isSilentSkipReason(SkippedSourceReason reason)
{
    return reason == SkippedSourceReason::decorativeOrnament || reason == SkippedSourceReason::epubNavigationLabel
        || reason == SkippedSourceReason::epubGenericImageLabel;
}

QHash<qint64, QList<SkippedSource>> silentSkipsByPage(const QList<SkippedSource>& skips)
{
    QHash<qint64, QList<SkippedSource>> byPage;
    for (const SkippedSource& skip : skips)
        byPage[skip.pageIndex].append(skip);
    return byPage;
}

// Moves a cursor through the range, from skip to skip, and demands white space in between. For 10
// to 20 with a skip at 12 to 15, the text at 10 to 12 and 15 to 20 must be blank. Skips are taken
// in list order, so they should ascend by location: a later one listed first leaves the earlier
// one's text in the gap, and the range fails.
bool isSilentSourceRange(qint64 location, qint64 length, const SourcePage& page, const QList<SkippedSource>& skips)
{
    const QString& text = page.canonicalText;
    const qint64 textLength = text.size();
    if (!rangeFits(location, length, textLength))
        return false;
    if (length == 0)
        return true;
    const qint64 end = location + length;
    qint64 cursor = location;
    std::optional<QSet<SourceRange>> pageSymbols;
    for (const SkippedSource& skip : skips) {
        const qint64 skipLocation = skip.sourceRange.location;
        const qint64 skipLength = skip.sourceRange.length;
        // Passed over: ends at or before the cursor, or starts at or after the end. A skip whose
        // end would overflow is not passed over; it fails the range check below.
        if ((skipLength >= 0 && skipLocation <= std::numeric_limits<qint64>::max() - skipLength
             && skipLocation + skipLength <= cursor)
            || skipLocation >= end)
            continue;
        // One bad skip fails the whole range. Its range check also has to come before the end is
        // computed below, which could otherwise overflow.
        if (!verifiedSilentSkip(skip, page, pageSymbols))
            return false;
        if (!whitespaceBetween(text, cursor, skipLocation))
            return false;
        const qint64 skipEnd = skipLocation + skipLength;
        // A skip may reach beyond the range; what it covers past the end does not matter here.
        if (skipEnd >= end)
            return true;
        cursor = skipEnd;
    }
    return whitespaceBetween(text, cursor, end);
}

Status<DocumentPresentationError> ReaderPresentation::validate(const ReadingPlan& plan) const
{
    const qint64 count = plan.segments.size();

    // 1. Metadata.
    if (presentationVersion != currentPresentationVersion || documentID != plan.documentID
        || extractionVersion != plan.extractionVersion || planVersion != plan.planVersion || count < 1
        || blocks.isEmpty() || chapters.isEmpty())
        return fail(reject(QStringLiteral("metadata")));

    // 2. Pages.
    QHash<qint64, const SourcePage*> pages;
    pages.reserve(plan.sourcePages.size());
    for (const SourcePage& page : plan.sourcePages) {
        // A repeated index would make it unclear which page text a block refers to.
        if (pages.contains(page.pageIndex))
            return fail(reject(QStringLiteral("pages")));
        pages.insert(page.pageIndex, &page);
    }

    // 3. EPUB reading order.
    if (epubLinearSectionIndices) {
        const QList<qint64>& indices = *epubLinearSectionIndices;
        for (qsizetype index = 0; index < indices.size(); ++index) {
            // Strictly ascending, so duplicates fail too: 0, 2, 5 passes and 0, 2, 2 does not.
            if ((index > 0 && indices[index] <= indices[index - 1]) || indices[index] < 0
                || !pages.contains(indices[index]))
                return fail(reject(QStringLiteral("epub-reading-order")));
        }
    }

    // 4. Silent skips.
    QList<SkippedSource> silent;
    for (const SkippedSource& skip : plan.skips) {
        // Skips with other reasons must stay out, because isSilentSourceRange fails on any skip it
        // meets that it cannot verify.
        if (isSilentSkipReason(skip.reason))
            silent.append(skip);
    }
    const QHash<qint64, QList<SkippedSource>> silentByPage = silentSkipsByPage(silent);
    // Gives the lambda below an empty list that outlives the call, as it returns a reference.
    const QList<SkippedSource> noSkips;
    auto skipsOf = [&](qint64 pageIndex) -> const QList<SkippedSource>& {
        auto found = silentByPage.constFind(pageIndex);
        return found == silentByPage.constEnd() ? noSkips : *found;
    };

    // 5. Blocks.
    qint64 expected = 0;
    QSet<QString> blockIDs;
    blockIDs.reserve(blocks.size());
    QHash<qint64, PageRanges> accepted;
    for (const ReaderBlock& block : blocks) {
        const SourcePage* page = pages.value(block.pageIndex, nullptr);
        // `expected` is the segment the next block must start at. A silent block leaves it
        // unchanged: after a block of segments 0 to 3, a silent one has start 4 and end 3, and the
        // next speaking block starts at 4 again.
        if (block.id.isEmpty() || blockIDs.contains(block.id) || block.startSegmentIndex != expected || !page)
            return fail(reject(QStringLiteral("block")));
        blockIDs.insert(block.id);

        const QString& pageText = page->canonicalText;
        const SourceRange range = block.sourceRange;
        // The range test has to precede sliced(), which requires a range inside the text.
        if (range.length < 1 || !rangeFits(range.location, range.length, pageText.size()) || block.text.isEmpty()
            || !showsAsSpoken(block, plan)
            || !textsEqual(readerDisplayText(QStringView(pageText).sliced(range.location, range.length),
                                             block.displayEdits, range.location),
                           block.text))
            return fail(reject(block.id));

        PageRanges& pageRanges = accepted[block.pageIndex];
        if (pageRanges.overlaps(range))
            return fail(reject(QStringLiteral("block-overlap")));
        pageRanges.add(range);

        // Colour runs count in the block's display text, not in the page. They may touch or leave
        // gaps but not overlap or go backwards.
        qint64 previousRunEnd = 0;
        for (const ReaderTextColorRun& run : block.colorRuns) {
            const qint64 location = run.range.location;
            const qint64 length = run.range.length;
            if (location < previousRunEnd || length < 1 || !rangeFits(location, length, block.text.size())
                || !run.color.isDistinct())
                return fail(reject(QStringLiteral("block-colors")));
            previousRunEnd = location + length;
        }

        const qint64 blockEnd = range.end();
        const QList<SkippedSource>& pageSkips = skipsOf(block.pageIndex);
        if (block.endSegmentIndex >= block.startSegmentIndex) {
            // Must come before the segments are read by index below.
            if (block.startSegmentIndex < 0 || block.endSegmentIndex >= count)
                return fail(reject(QStringLiteral("block-segments")));
            const ReadingSegment& first = plan.segments[block.startSegmentIndex];
            const ReadingSegment& last = plan.segments[block.endSegmentIndex];
            const qint64 firstLocation = first.sourceRange.location;
            const qint64 lastEnd = last.sourceRange.location + last.sourceRange.length;
            // The block may begin before its first segment and end after its last, but only over
            // white space and verified skips.
            if (first.pageRange.lowerBound != block.pageIndex || last.pageRange.lowerBound != block.pageIndex
                || firstLocation < range.location || lastEnd > blockEnd
                || !isSilentSourceRange(range.location, firstLocation - range.location, *page, pageSkips)
                || !isSilentSourceRange(lastEnd, blockEnd - lastEnd, *page, pageSkips))
                return fail(reject(QStringLiteral("block-boundary")));
            qint64 previousEnd = range.location;
            for (qint64 index = block.startSegmentIndex; index <= block.endSegmentIndex; ++index) {
                const ReadingSegment& segment = plan.segments[index];
                const qint64 location = segment.sourceRange.location;
                const qint64 length = segment.sourceRange.length;
                // Both page bounds must name the block's page, so a segment spanning two pages
                // fails. The length is compared with the room left in the block instead of adding
                // it to the location.
                if (segment.pageRange.lowerBound != block.pageIndex || segment.pageRange.upperBound != block.pageIndex
                    || location < previousEnd || location < range.location || length > blockEnd - location)
                    return fail(reject(block.id));
                previousEnd = location + length;
            }
            // Only an end exactly one below the start means a silent block; a lower one is an
            // error.
            expected = block.endSegmentIndex + 1;
        } else if (block.endSegmentIndex != block.startSegmentIndex - 1
                   || !isSilentSourceRange(range.location, range.length, *page, pageSkips)) {
            return fail(reject(QStringLiteral("silent-block")));
        }
    }

    // 6. Coverage.
    if (expected != count)
        return fail(reject(QStringLiteral("block-coverage")));

    // Silent blocks are left out because they carry the start index of the speaking block after
    // them, so an index match alone would not prove that speech starts there.
    auto speakingBlockStartsAt = [&](qint64 segment) {
        return std::any_of(blocks.begin(), blocks.end(), [&](const ReaderBlock& block) {
            return !block.isSilent() && block.startSegmentIndex == segment;
        });
    };
    auto speakingBlockEndsAt = [&](qint64 segment) {
        return std::any_of(blocks.begin(), blocks.end(), [&](const ReaderBlock& block) {
            return !block.isSilent() && block.endSegmentIndex == segment;
        });
    };

    // 7. Body start.
    if (bodyStartSegmentIndex) {
        const qint64 start = *bodyStartSegmentIndex;
        if (start < 0 || start >= count || !speakingBlockStartsAt(start))
            return fail(reject(QStringLiteral("body-start")));
    }

    // 8. Image cover end.
    if (leadingImageCoverEndSegmentIndex) {
        const qint64 end = *leadingImageCoverEndSegmentIndex;
        // The cover needs a speaking block after it, so with 10 segments the last possible end is
        // 8.
        if (end < 0 || end >= count - 1 || !speakingBlockEndsAt(end) || !speakingBlockStartsAt(end + 1))
            return fail(reject(QStringLiteral("image-cover-end")));
    }

    // 9. Chapters.
    expected = 0;
    QSet<QString> chapterIDs;
    for (const ReaderChapter& chapter : chapters) {
        // The order matters: start equals `expected`, end is not below start and end is below the
        // count, so the segment lookup in the last test stays inside the plan. Unlike blocks,
        // chapters cannot be empty.
        if (chapter.id.isEmpty() || chapterIDs.contains(chapter.id) || isBlank(chapter.title)
            || chapter.startSegmentIndex != expected || chapter.endSegmentIndex < chapter.startSegmentIndex
            || chapter.endSegmentIndex >= count
            || plan.segments[chapter.startSegmentIndex].pageRange.lowerBound != chapter.pageIndex)
            return fail(reject(QStringLiteral("chapter")));
        chapterIDs.insert(chapter.id);
        expected = chapter.endSegmentIndex + 1;
    }

    // 10. Chapter coverage.
    if (expected != count)
        return fail(reject(QStringLiteral("chapter-coverage")));
    return success();
}

} // namespace lumavoce
