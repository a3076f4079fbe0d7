#pragma once

// Narration order and page continuations. Segments are cut page by page and block by block, but
// a book is heard in reading order: pages ascending, each page by its block reading order, with
// footnotes that would interrupt a sentence running onto the next page deferred behind that
// sentence's paragraph; and a sentence that runs over a page break or a split paragraph is heard
// without a pause at the seam.
//
// The plan builder runs PDF segments through applyingPageContinuations; plan validation
// recomputes narrationOrderedSegments and repeats continuesAcrossBreak for every segment flagged
// continuesPreviousSentence. Pure functions; any thread.

#include "documents/source_page.h"
#include "planning/model/reading_plan.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace lumavoce {

// Pages by their pageIndex (indexes are distinct in any plan that reaches here). The pages must
// outlive the map.
using SourcePagesByIndex = QHash<qint64, const SourcePage*>;
SourcePagesByIndex sourcePagesByIndex(const QList<SourcePage>& pages);

// The segments in narration order; segments whose page is not among `pages` are left out.
QList<ReadingSegment> narrationOrderedSegments(const QList<ReadingSegment>& segments, const QList<SourcePage>& pages);
// The same order as positions in `segments`, for callers that only compare it.
std::vector<qsizetype> narrationOrder(const QList<ReadingSegment>& segments, const QList<SourcePage>& pages);

// Whether paragraph segment `next` continues the sentence of `previous`, across a split block on
// one page or across a page break.
bool continuesAcrossBreak(const ReadingSegment& previous, const ReadingSegment& next, const SourcePagesByIndex& pages);

// The narration-ordered segments with every continuing seam joined: no pause on either side of
// it, and the later segment flagged continuesPreviousSentence.
QList<ReadingSegment> applyingPageContinuations(const QList<ReadingSegment>& segments, const QList<SourcePage>& pages);

// --- Helpers, exposed for their tests ---

// Trimmed, then closing quotes and brackets at the very end removed, then trimmed again.
QString trimmedOfTrailingClosers(const QString& text);
bool liesInFootnote(const ReadingSegment& segment, const SourcePage& page);
enum class EdgeBlock { first, last };
bool liesInEdgeBodyBlock(const ReadingSegment& segment, const SourcePage& page, EdgeBlock edge);
// Kana, Han or Devanagari anywhere in the text.
bool containsCJKOrDevanagari(const QString& text);

} // namespace lumavoce
