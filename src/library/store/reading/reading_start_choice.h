#pragma once

// Where an opened book starts: the saved position mapped onto the (possibly rebuilt) plan, or the
// reading-start policy's segment for a book without a meaningful position, and the migration of a
// saved EPUB position across a new extraction. Pure; any thread.

#include "library/model/document_record_values.h"
#include "planning/model/reading_plan.h"

#include <optional>

namespace lumavoce::ReadingStartChoice {

// The policy version written to every opened record; records at 3 or below are re-examined.
inline constexpr qint64 currentPolicyVersion = 4;

// The segment that holds the saved page and location: the first containing it, else the nearest
// one after it on that page, else the first on a later page, else the last (0 without segments).
qint64 savedSegmentIndex(const ReadingPlan& plan, qint64 sourcePage, qint64 sourceLocation);

// Whether the record holds a position worth returning to.
bool isMeaningful(const DocumentRecordValues& record, const ReadingPlan& plan);

// The start segment: the saved one when it is meaningful or was resolved before and the policy
// does not override it (an old policy version, not completed, saved before the policy start).
qint64 startSegmentIndex(const DocumentRecordValues& record, const ReadingPlan& plan, qint64 savedIndex,
                         qint64 policyStart);
// Whether startSegmentIndex uses the saved segment.
bool usesSavedSegment(const DocumentRecordValues& record, const ReadingPlan& plan, qint64 savedIndex,
                      qint64 policyStart);

// What a rebuild of an EPUB's plan does to its saved position: a new location and a zero offset,
// and whether the book's highlights are carried over.
struct PositionMigration {
    // The new source location and segment offset; none leaves the record as it is.
    std::optional<qint64> sourceLocation;
    std::optional<double> segmentOffset;
    bool migratesHighlights = false;
};
// `oldPlan` is the decoded cache, if any; `isEPUB` the managed copy's kind.
PositionMigration migrationAfterRebuild(const DocumentRecordValues& record, const std::optional<ReadingPlan>& oldPlan,
                                        const ReadingPlan& newPlan, bool isEPUB);

} // namespace lumavoce::ReadingStartChoice
