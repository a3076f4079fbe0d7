#pragma once

// Narration order and page continuations. Segments are cut page by page and block by block, but
// a book is heard in reading order: pages ascending, each page by its block reading order, with
// footnotes that would interrupt a sentence running onto the next page deferred behind that
// sentence's paragraph; and a sentence that runs over a page break or a split paragraph is heard
// without a pause at the seam.
//
// The plan builder runs PDF segments through applyingPageContinuations; plan validation
// recomputes narrationOrderedSegments and repeats continuesAcrossBreak for every segment flagged
// continuesPreviousSentence, with the spoken blocks of the same segments, so both decide alike.
// Pure functions; any thread.

#include "documents/source_page.h"
#include "planning/model/reading_plan.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <vector>

namespace lumavoce {

// Pages by their pageIndex (indexes are distinct in any plan that reaches here). The pages must
// outlive the map.
using SourcePagesByIndex = QHash<qint64, const SourcePage*>;
SourcePagesByIndex sourcePagesByIndex(const QList<SourcePage>& pages);

// By pageIndex, the ranges of the text blocks that hold (wholly) at least one of the segments.
// Only such blocks count as a page's first or last body block: a running header or page number
// the plan leaves out is a block of its own that nothing is read from, and must not stand between
// the two halves of a sentence.
using SpokenBlocksByPage = QHash<qint64, QSet<SourceRange>>;
SpokenBlocksByPage spokenBlocksByPage(const QList<ReadingSegment>& segments, const SourcePagesByIndex& pages);

// The segments in narration order; segments whose page is not among `pages` are left out.
QList<ReadingSegment> narrationOrderedSegments(const QList<ReadingSegment>& segments, const QList<SourcePage>& pages);
// The same order as positions in `segments`, for callers that only compare it.
std::vector<qsizetype> narrationOrder(const QList<ReadingSegment>& segments, const QList<SourcePage>& pages);

// Whether paragraph segment `next` continues the sentence of `previous`, across a split block on
// one page or across a page break. `spokenBlocks` comes from all the plan's segments.
bool continuesAcrossBreak(const ReadingSegment& previous, const ReadingSegment& next, const SourcePagesByIndex& pages,
                          const SpokenBlocksByPage& spokenBlocks);

// The narration-ordered segments with every continuing seam joined: no pause on either side of
// it, and the later segment flagged continuesPreviousSentence.
QList<ReadingSegment> applyingPageContinuations(const QList<ReadingSegment>& segments, const QList<SourcePage>& pages);

// --- Helpers, exposed for their tests ---

// Trimmed, then closing quotes and brackets at the very end removed, then trimmed again.
QString trimmedOfTrailingClosers(const QString& text);
bool liesInFootnote(const ReadingSegment& segment, const SourcePage& page);
enum class EdgeBlock { first, last };
// Whether the segment lies in the page's first (last) paragraph block in reading order that is no
// footnote and is one of `spokenBlocks`, the page's blocks that hold a segment.
bool liesInEdgeBodyBlock(const ReadingSegment& segment, const SourcePage& page, EdgeBlock edge,
                         const QSet<SourceRange>& spokenBlocks);
// Kana, Han or Devanagari anywhere in the text.
bool containsCJKOrDevanagari(const QString& text);

} // namespace lumavoce
