#pragma once

// One source range becomes prepared segments whose spoken text fits the segment limit, cutting
// the range in halves as often as needed.

#include "documents/source_range.h"
#include "foundation/result.h"
#include "planning/model/reading_plan.h"
#include "planning/model/reading_planning_error.h"
#include "planning/segments/segment_speech_edits.h"
#include "planning/segments/sentence_segmentation.h"
#include "planning/text/planner_working_types.h"

#include <QList>
#include <QString>

namespace lumavoce {

// The prepared segments of `range` in text order; `speechSegmentTooLong` when a range whose
// spoken text is too long cannot be cut into at least two strictly shorter pieces (one composed
// character, or one that protected ranges keep whole).
Result<QList<PreparedSegment>, ReadingPlanningError> prepareSegments(const QString& pageText, const SourceRange& range,
                                                                     ReadingStructuralRole blockRole,
                                                                     qint64 blockLocation,
                                                                     const SpeechEditContext& context,
                                                                     qint64 limit = maximumSegmentUTF16Units);

// The actions of the three hyphenation kinds, in their order.
QList<NormalizationAction> hyphenationActions(const QList<NormalizationAction>& actions);

} // namespace lumavoce
