/*
 * Walks the plan's segments once, joining neighbours into draft blocks, then gives the drafts
 * roles and ids and derives chapters from headings or page spans. Drafts and roles are parallel
 * lists, so roles must be settled before finalizeBlocks runs, and chapter candidates are taken
 * from the finished blocks. Candidates are merged by block position first and made unique by start
 * segment afterwards, inside assembleChapters. No state outlives a call; unusable segments, drafts
 * or candidates are dropped rather than reported.
 */
#include "reader/presentation/reader_presentation_factory.h"

#include "planning/text/speech_text_helpers.h"
#include "platform/text/normalization.h"
#include "reader/presentation/display_text.h"

#include <QHash>

#include <algorithm>

namespace lumavoce::ReaderPresentationFactory {

namespace {

// Compares length with the space left instead of adding location and length, which could overflow.
// With 100 units of text, location 90 allows length 10 but not 11; location 100 allows only length
// 0.
bool rangeInside(qint64 location, qint64 length, qint64 textLength)
{
    return location >= 0 && length >= 0 && location <= textLength && length <= textLength - location;
}

// A segment can join a block only if it lies on a single page, its range fits that page and the
// text there is what the segment recorded. The plain comparison comes first, so canonical
// equivalence is worked out only for texts that differ unit by unit.
bool isMappable(const ReadingSegment& segment, const SourcePage* page)
{
    if (!page || segment.pageRange.lowerBound != segment.pageRange.upperBound)
        return false;
    const SourceRange& range = segment.sourceRange;
    if (!rangeInside(range.location, range.length, page->canonicalText.size()))
        return false;
    const QStringView text = QStringView(page->canonicalText).sliced(range.location, range.length);
    return text == segment.sourceText || isCanonicallyEquivalent(text.toString(), segment.sourceText);
}

// The run being grown by draftBlocks: first and last are inclusive segment indices, start and end
// are page text offsets with end exclusive.
struct OpenBlock {
    qint64 pageIndex = 0;
    ReadingStructuralRole role = ReadingStructuralRole::paragraph;
    qint64 first = 0;
    qint64 last = 0;
    qint64 start = 0;
    qint64 end = 0;
};

} // namespace

// Title and subtitle are never produced here, since they depend on a block's position and not on
// its segment role; makeFallback assigns them afterwards.
ReaderBlockRole baseRole(ReadingStructuralRole role)
{
    switch (role) {
    case ReadingStructuralRole::heading:
        return ReaderBlockRole::heading;
    case ReadingStructuralRole::paragraph:
    case ReadingStructuralRole::dialogue:
        return ReaderBlockRole::body;
    case ReadingStructuralRole::listItem:
        return ReaderBlockRole::list;
    }
    return ReaderBlockRole::body;
}

bool containsBlankLine(QStringView text)
{
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return false;
    // "\r\n" must be replaced before the lone "\r"; the other way round, one Windows line break
    // would turn into two breaks and look like a blank line.
    QString lines = text.toString();
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    const QList<QStringView> pieces = QStringView(lines).split(u'\n');
    // The first and last pieces are skipped because they lack a break on one side. "a\n \nb"
    // splits into "a", " " and "b", and the middle piece counts as blank; "a\nb" has no middle
    // piece. An empty piece passes all_of as well.
    for (qsizetype index = 1; index + 1 < pieces.size(); ++index) {
        const QStringView piece = pieces[index];
        if (std::all_of(piece.begin(), piece.end(), [](QChar unit) { return unit == u' ' || unit == u'\t'; }))
            return true;
    }
    return false;
}

// Keeps at most one open run. Each segment either extends it or closes it and opens the next, so
// the segments of a draft are consecutive, share page and role, and have ranges that move forward
// without overlap.
QList<DraftBlock> draftBlocks(const ReadingPlan& plan, const ParagraphBreakTest& breaksParagraph,
                              const DraftObserver& observer)
{
    QList<DraftBlock> drafts;
    if (plan.segments.isEmpty())
        return drafts;

    // If two pages carry the same index, the first one is used. The map holds pointers into the
    // plan, which must stay unchanged during the walk.
    QHash<qint64, const SourcePage*> pages;
    for (const SourcePage& page : plan.sourcePages) {
        if (!pages.contains(page.pageIndex))
            pages.insert(page.pageIndex, &page);
    }
    QHash<qint64, QList<const SkippedSource*>> skipsByPage;
    for (const SkippedSource& skip : plan.skips)
        skipsByPage[skip.pageIndex].append(&skip);

    std::optional<OpenBlock> open;
    // Closes the open run and turns it into a draft. A run of zero length yields no draft, so its
    // segments end up in no block, but the run is reset either way.
    auto flush = [&] {
        if (!open)
            return;
        const SourcePage* page = pages.value(open->pageIndex, nullptr);
        if (page && open->start < open->end
            && rangeInside(open->start, open->end - open->start, page->canonicalText.size())) {
            DraftBlock draft;
            draft.pageIndex = open->pageIndex;
            draft.sourceRange = {open->start, open->end - open->start};
            // The edits come first because the display text is made from them; open->start tells
            // readerDisplayText where the slice begins in the page.
            draft.displayEdits = readerDisplayEdits(plan, open->first, open->last, draft.sourceRange);
            draft.text =
                readerDisplayText(QStringView(page->canonicalText).sliced(open->start, open->end - open->start),
                                  draft.displayEdits, open->start);
            draft.baseRole = open->role;
            draft.startSegmentIndex = open->first;
            draft.endSegmentIndex = open->last;
            drafts.append(std::move(draft));
            // The observer receives a reference into the growing list, so it must not keep it: a
            // later append may move the drafts.
            if (observer)
                observer(drafts.last());
        }
        open.reset();
    };
    auto openFrom = [&](const ReadingSegment& segment, qint64 index) {
        open = OpenBlock{segment.pageRange.lowerBound,
                         segment.role,
                         index,
                         index,
                         segment.sourceRange.location,
                         segment.sourceRange.location + segment.sourceRange.length};
    };

    for (qint64 index = 0; index < plan.segments.size(); ++index) {
        const ReadingSegment& segment = plan.segments[index];
        const SourcePage* page = pages.value(segment.pageRange.lowerBound, nullptr);
        // A segment that cannot be mapped also ends the run before it, so no block reaches across
        // it.
        if (!isMappable(segment, page)) {
            flush();
            continue;
        }
        const qint64 location = segment.sourceRange.location;
        const qint64 segmentEnd = location + segment.sourceRange.length;
        if (!open) {
            openFrom(segment, index);
            continue;
        }
        // A range starting before the run's end would make the block's text go backwards or
        // repeat. With the run ending at 120, a segment at 110 opens a new block, while one at
        // exactly 120 may continue with an empty gap.
        if (segment.pageRange.lowerBound != open->pageIndex || segment.role != open->role || location < open->end) {
            flush();
            openFrom(segment, index);
            continue;
        }
        const QString& pageText = page->canonicalText;
        const QStringView gap = rangeInside(open->end, location - open->end, pageText.size())
            ? QStringView(pageText).sliced(open->end, location - open->end)
            : QStringView();

        bool startsNew = false;
        // Looks for skipped source overlapping the gap. For a gap from 100 to 110, a skip covering
        // 95 to 100 only touches it and does not count, while one covering 100 to 103 splits the
        // block.
        for (const SkippedSource* skip : skipsByPage.value(open->pageIndex)) {
            if (skip->sourceRange.location < location
                && skip->sourceRange.location + skip->sourceRange.length > open->end) {
                startsNew = true;
                break;
            }
        }
        const bool lineBreak = gap.contains(u'\n') || gap.contains(u'\r');
        if (!startsNew)
            startsNew = hasNonWhitespaceContent(gap.toString()) || containsBlankLine(gap);
        // Only a line break can still split here. For headings, list items and dialogue a single
        // break is enough; in a paragraph it may be mere wrapping, so the caller's test decides.
        // An empty test must not be called, as std::function would throw, and then the paragraph
        // goes on.
        if (!startsNew) {
            if (segment.role == ReadingStructuralRole::paragraph)
                startsNew = lineBreak && breaksParagraph
                    && breaksParagraph(plan.segments[open->last], segment, open->pageIndex);
            else
                startsNew = lineBreak;
        }
        if (startsNew) {
            flush();
            openFrom(segment, index);
        } else {
            open->last = index;
            open->end = segmentEnd;
        }
    }
    // The last run has no following segment to close it.
    flush();
    return drafts;
}

// Roles are matched to drafts by position, which is why differing counts give no blocks at all.
// Ids take the form without "epub", and colour runs are left empty.
QList<ReaderBlock> finalizeBlocks(const QList<DraftBlock>& drafts, const QList<ReaderBlockRole>& roles,
                                  const QUuid& documentID)
{
    QList<ReaderBlock> blocks;
    if (drafts.isEmpty() || roles.size() != drafts.size())
        return blocks;
    blocks.reserve(drafts.size());
    for (qsizetype index = 0; index < drafts.size(); ++index) {
        const DraftBlock& draft = drafts[index];
        ReaderBlock block;
        block.id = readerBlockID(documentID, draft.pageIndex, draft.sourceRange);
        block.pageIndex = draft.pageIndex;
        block.sourceRange = draft.sourceRange;
        block.text = draft.text;
        block.displayEdits = draft.displayEdits;
        block.role = roles[index];
        block.startSegmentIndex = draft.startSegmentIndex;
        block.endSegmentIndex = draft.endSegmentIndex;
        blocks.append(std::move(block));
    }
    return blocks;
}

QList<ChapterCandidate> mergeChapterCandidates(QList<BlockChapterCandidate> candidates,
                                               const QList<ReaderBlock>& blocks)
{
    QList<ChapterCandidate> result;
    if (candidates.isEmpty())
        return result;
    // Merging compares each candidate with the one before it, so block order is needed; the stable
    // sort keeps candidates of the same block in their given order.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const BlockChapterCandidate& a, const BlockChapterCandidate& b) { return a.blockIndex < b.blockIndex; });
    auto isHeadingLike = [&](qsizetype index) {
        if (index < 0 || index >= blocks.size())
            return false;
        const ReaderBlockRole role = blocks[index].role;
        return role == ReaderBlockRole::title || role == ReaderBlockRole::heading || role == ReaderBlockRole::subtitle;
    };
    QList<BlockChapterCandidate> output;
    for (const BlockChapterCandidate& pair : candidates) {
        bool merge = false;
        // Two candidates on the same block are not merged; both are passed on.
        if (!output.isEmpty() && output.last().blockIndex < pair.blockIndex) {
            merge = true;
            // The check includes the candidate's own block, so a candidate on a body block never
            // replaces the one before it. An index outside the blocks also prevents merging.
            for (qsizetype index = output.last().blockIndex + 1; index <= pair.blockIndex; ++index) {
                if (!isHeadingLike(index)) {
                    merge = false;
                    break;
                }
            }
        }
        if (merge) {
            // The start segment stays while the block index moves on, which lets a chain collapse:
            // candidates on heading blocks 0, 1 and 2 become one chapter that starts with block 0
            // and bears the title of block 2.
            BlockChapterCandidate& last = output.last();
            last.blockIndex = pair.blockIndex;
            last.candidate.title = pair.candidate.title;
            last.candidate.origin = pair.candidate.origin;
        } else {
            output.append(pair);
        }
    }
    result.reserve(output.size());
    for (const BlockChapterCandidate& pair : output)
        result.append(pair.candidate);
    return result;
}

QList<ChapterCandidate> uniqueChapterCandidates(QList<ChapterCandidate> candidates)
{
    // Stability decides who wins: among candidates with equal starts, the one earliest in the
    // input survives.
    std::stable_sort(candidates.begin(), candidates.end(), [](const ChapterCandidate& a, const ChapterCandidate& b) {
        return a.startSegmentIndex < b.startSegmentIndex;
    });
    QList<ChapterCandidate> unique;
    for (const ChapterCandidate& candidate : candidates) {
        if (unique.isEmpty() || unique.last().startSegmentIndex != candidate.startSegmentIndex)
            unique.append(candidate);
    }
    return unique;
}

// The anchor moves to the page actually reached, not by a fixed step. With span 10 and segments
// from page 0, a book without text on page 10 starts its next section on page 11 and the one after
// on page 21 or later. The span should be at least 1, as assembleChapters ensures; with 0,
// segments on the anchor page would each start a section.
QList<ChapterCandidate> fallbackSections(const ReadingPlan& plan, qint64 span)
{
    QList<ChapterCandidate> sections;
    if (plan.segments.isEmpty())
        return sections;
    qint64 anchor = plan.segments[0].pageRange.lowerBound;
    sections.append({QString(), 0, ReaderChapterOrigin::fallbackSection});
    for (qint64 index = 1; index < plan.segments.size(); ++index) {
        const qint64 page = plan.segments[index].pageRange.lowerBound;
        // page >= anchor + span, without overflow.
        if (page >= anchor && page - anchor >= span) {
            sections.append({QString(), index, ReaderChapterOrigin::fallbackSection});
            anchor = page;
        }
    }
    return sections;
}

// Page indices are zero-based and shown one-based, so 7 and 7 give "Page 8".
QString sectionTitle(qint64 firstPage, qint64 lastPage, bool isEPUB)
{
    if (firstPage == lastPage)
        return (isEPUB ? QStringLiteral("Section ") : QStringLiteral("Page ")) + QString::number(firstPage + 1);
    return (isEPUB ? QStringLiteral("Sections ") : QStringLiteral("Pages ")) + QString::number(firstPage + 1)
        + QChar(0x2013) + QString::number(lastPage + 1);
}

QList<ReaderChapter> assembleChapters(const QList<ChapterCandidate>& candidates, const ReadingPlan& plan, qint64 span,
                                      bool isEPUB)
{
    QList<ReaderChapter> chapters;
    const qint64 count = plan.segments.size();
    if (count == 0)
        return chapters;
    QList<ChapterCandidate> usable;
    // Starts outside the plan are removed here, so the segment lookups below stay in bounds.
    for (const ChapterCandidate& candidate : candidates) {
        if (candidate.startSegmentIndex >= 0 && candidate.startSegmentIndex < count)
            usable.append(candidate);
    }
    usable = uniqueChapterCandidates(std::move(usable));
    if (usable.isEmpty())
        usable = fallbackSections(plan, std::max<qint64>(span, 1));
    else if (usable.first().startSegmentIndex > 0)
        usable.prepend({QString(), 0, ReaderChapterOrigin::fallbackSection});

    chapters.reserve(usable.size());
    for (qsizetype index = 0; index < usable.size(); ++index) {
        const ChapterCandidate& candidate = usable[index];
        const qint64 first = candidate.startSegmentIndex;
        // Starts are strictly ascending by now, so each chapter holds at least one segment. With
        // 100 segments and starts 0 and 40, the chapters cover 0 to 39 and 40 to 99.
        const qint64 last = index + 1 < usable.size() ? usable[index + 1].startSegmentIndex - 1 : count - 1;
        const qint64 pageIndex = plan.segments[first].pageRange.lowerBound;
        qint64 lastPage = pageIndex;
        // Takes the highest page of the whole chapter, as the last segment need not lie on it.
        for (qint64 segment = first; segment <= last; ++segment)
            lastPage = std::max(lastPage, plan.segments[segment].pageRange.upperBound);
        ReaderChapter chapter;
        chapter.id = readerChapterID(plan.documentID, candidate.origin, plan.segments[first].id);
        chapter.title = candidate.title.isEmpty() ? sectionTitle(pageIndex, lastPage, isEPUB) : candidate.title;
        chapter.startSegmentIndex = first;
        chapter.endSegmentIndex = last;
        chapter.pageIndex = pageIndex;
        chapter.origin = candidate.origin;
        chapters.append(std::move(chapter));
    }
    return chapters;
}

ReaderPresentation makeFallback(const ReadingPlan& plan, qint64 span, bool isEPUB)
{
    const QList<DraftBlock> drafts = draftBlocks(plan);
    QList<ReaderBlockRole> roles;
    roles.reserve(drafts.size());
    for (const DraftBlock& draft : drafts)
        roles.append(baseRole(draft.baseRole));
    if (!plan.segments.isEmpty()) {
        const qint64 firstPage = plan.segments[0].pageRange.lowerBound;
        // The first heading among the first three drafts becomes the title if it is on the opening
        // page, and up to two headings directly after it become subtitles. Body, heading, heading,
        // body thus becomes body, title, subtitle, body.
        for (qsizetype index = 0; index < std::min<qsizetype>(3, drafts.size()); ++index) {
            if (drafts[index].pageIndex != firstPage || drafts[index].baseRole != ReadingStructuralRole::heading)
                continue;
            roles[index] = ReaderBlockRole::title;
            for (qsizetype next = index + 1; next < std::min<qsizetype>(index + 3, drafts.size()); ++next) {
                if (drafts[next].pageIndex != drafts[index].pageIndex
                    || drafts[next].baseRole != ReadingStructuralRole::heading)
                    break;
                roles[next] = ReaderBlockRole::subtitle;
            }
            break;
        }
    }

    ReaderPresentation presentation;
    presentation.documentID = plan.documentID;
    presentation.blocks = finalizeBlocks(drafts, roles, plan.documentID);
    QList<BlockChapterCandidate> candidates;
    for (qsizetype index = 0; index < presentation.blocks.size(); ++index) {
        const ReaderBlock& block = presentation.blocks[index];
        // A title opens a chapter only if it starts at segment 0. Subtitles are no candidates, but
        // they let a title and a heading after them merge into one chapter.
        if (block.role == ReaderBlockRole::heading
            || (block.role == ReaderBlockRole::title && block.startSegmentIndex == 0))
            candidates.append({index, {block.text, block.startSegmentIndex, ReaderChapterOrigin::detectedHeading}});
    }
    QList<ChapterCandidate> merged = mergeChapterCandidates(std::move(candidates), presentation.blocks);
    // A single heading would leave the book with barely any division, so page spans are used
    // instead: an empty list makes assembleChapters fall back to them.
    if (merged.size() < 2)
        merged.clear();
    presentation.chapters = assembleChapters(merged, plan, span, isEPUB);
    presentation.extractionVersion = plan.extractionVersion;
    presentation.planVersion = plan.planVersion;
    presentation.presentationVersion = currentPresentationVersion;
    return presentation;
}

} // namespace lumavoce::ReaderPresentationFactory
