#pragma once

// Turns a reading plan into the pieces of a reader presentation without looking at the source
// file: draft blocks cut from the plan's segments and page texts, blocks with their identifiers,
// and chapters from heading candidates or page spans. The PDF and EPUB builders share these
// steps; makeFallback builds a whole presentation from the plan alone, for the library store to
// use whenever a build fails. Pure, synchronous, never fails: unusable input shrinks the result.
//
// A fallback presentation is not validated, and its guarantees are weaker than a valid
// presentation's:
//   - it may have no block and no chapter at all (a plan without segments or mappable text);
//   - segments that do not match their page text belong to no block, so block segment spans may
//     leave gaps and the blocks need not reach the last segment;
//   - a block's text may be empty (a segment of white space only);
//   - block ids may repeat in a damaged plan (two segments over one range of one page).
// Chapters, when present, still cover segment 0 to the last without gap. Every reader of a
// presentation (text map, spoken-line progress, search, start policy, views) must accept such a
// presentation: look blocks up by bounds-checked search, never by assuming segment i is in a block.

#include "planning/model/reading_plan.h"
#include "reader/presentation/reader_presentation.h"

#include <QList>
#include <QString>

#include <functional>

namespace lumavoce::ReaderPresentationFactory {

// One paragraph-sized run of consecutive segments on one page.
struct DraftBlock {
    qint64 pageIndex = 0;
    // From the start of the first segment to the end of the last, in the page's text.
    SourceRange sourceRange;
    // The page text at sourceRange in display form, with displayEdits; may be empty.
    QString text;
    QList<ReaderDisplayEdit> displayEdits;
    ReadingStructuralRole baseRole = ReadingStructuralRole::paragraph;
    qint64 startSegmentIndex = 0;
    qint64 endSegmentIndex = 0;

    bool operator==(const DraftBlock&) const = default;
};

// An empty title means untitled (named later by its pages or sections).
struct ChapterCandidate {
    QString title;
    qint64 startSegmentIndex = 0;
    ReaderChapterOrigin origin = ReaderChapterOrigin::fallbackSection;

    bool operator==(const ChapterCandidate&) const = default;
};

// A candidate with the position of the block it came from.
struct BlockChapterCandidate {
    qsizetype blockIndex = 0;
    ChapterCandidate candidate;
};

// Asked when a paragraph segment could extend the open block across a single line break (no
// blank line, no visible or skipped text in the gap): true starts a new block. The PDF builder
// answers from the page layout; the plan-only drafting never splits there.
using ParagraphBreakTest =
    std::function<bool(const ReadingSegment& previous, const ReadingSegment& next, qint64 pageIndex)>;

ReaderBlockRole baseRole(ReadingStructuralRole role);

// True when the text holds a line that is empty or only spaces and tabs between two line breaks.
bool containsBlankLine(QStringView text);

// Called with each draft as soon as it is made, before the walk moves on to later segments.
using DraftObserver = std::function<void(const DraftBlock&)>;

QList<DraftBlock> draftBlocks(const ReadingPlan& plan, const ParagraphBreakTest& breaksParagraph = {},
                              const DraftObserver& observer = {});

// Empty when there are no drafts or the role count differs from the draft count.
QList<ReaderBlock> finalizeBlocks(const QList<DraftBlock>& drafts, const QList<ReaderBlockRole>& roles,
                                  const QUuid& documentID);

// A heading that directly follows another chapter heading (only title, heading or subtitle blocks
// between) replaces it, keeping the earlier start: "Chapter 1" then "The Beginning" is one
// chapter titled "The Beginning".
QList<ChapterCandidate> mergeChapterCandidates(QList<BlockChapterCandidate> candidates,
                                               const QList<ReaderBlock>& blocks);

// Sorted by start (stable), the first of each start kept.
QList<ChapterCandidate> uniqueChapterCandidates(QList<ChapterCandidate> candidates);

// Untitled sections of `span` pages from the first segment's page on.
QList<ChapterCandidate> fallbackSections(const ReadingPlan& plan, qint64 span);

// "Page 8", "Pages 1–10", "Section 1", "Sections 2–3" (one-based, en dash without spaces).
QString sectionTitle(qint64 firstPage, qint64 lastPage, bool isEPUB);

// Chapters covering every segment: the usable candidates in start order, an untitled front
// chapter when the first starts after segment 0, page spans when none is usable.
QList<ReaderChapter> assembleChapters(const QList<ChapterCandidate>& candidates, const ReadingPlan& plan, qint64 span,
                                      bool isEPUB);

// The plan-only presentation (not validated; see above). The library store passes span 1 and
// isEPUB true for an EPUB book, span 10 and false otherwise.
ReaderPresentation makeFallback(const ReadingPlan& plan, qint64 span, bool isEPUB);

} // namespace lumavoce::ReaderPresentationFactory
