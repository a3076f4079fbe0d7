#pragma once

// The check that a reading plan still matches its source pages exactly: every page is the page
// it claims to be, every segment and skip reads precisely the text it names, every rewrite is one
// the planner makes and reproduces the spoken text, continuations and narration order hold, and
// each page's non-whitespace text is owned by exactly one segment or skip. It repeats the plan
// builder's decisions through the same functions. The first failing check decides the error, so
// the order of the checks is part of the contract.
//
// Beyond the planner's own rules, a plan is refused when a pause is not finite or lies outside
// 0 ... maximumPlannedPauseSeconds, or when a segment reads more than maximumReadingSegmentUTF16Units of
// source: the player trusts both, and a damaged cache must not hand it an endless silence or an
// unbounded passage.
//
// Pure; any thread, several plans at once.

#include "documents/source_page.h"
#include "foundation/ordered_parallel.h"
#include "foundation/result.h"
#include "planning/model/reading_plan.h"
#include "planning/model/reading_planning_error.h"
#include "planning/text/page_break_hyphenation.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

namespace lumavoce {

// The largest value of the plan builder's pause table (a heading's pause after).
inline constexpr double maximumPlannedPauseSeconds = 0.7;

// unsupportedCachedVersion, or invalidSourceMapping with a reason code or the identifier of the
// segment or skip that does not match. The segments' own checks (their text and rewrites) run on
// `parallel`'s workers, a page's run of segments at a time; the answer is the same for any number
// of them.
Status<ReadingPlanningError> validateReadingPlan(const ReadingPlan& plan,
                                                 const ParallelOptions& parallel = ParallelOptions{1});

// --- Steps, exposed for their tests ---

// One segment's or skip's claim on the text of its page.
struct SourceOwnership {
    qint64 pageIndex = 0;
    SourceRange sourceRange;
    QString identifier;

    bool operator==(const SourceOwnership&) const = default;
};

// Math replacements of a page: range to spoken text.
using MathReplacementMap = QHash<SourceRange, QString>;

// `footnoteMarkers`: the page's markers (footnoteMarkerRanges with the page's furniture).
bool isValidNormalizationAction(const NormalizationAction& action, const ReadingSegment& segment,
                                const SourcePage& page, const QSet<SourceRange>& decorativeRanges,
                                const MathReplacementMap& mathReplacements, const ReadingPlan& plan,
                                const DocumentHyphenation& hyphenation = {},
                                const QList<SourceRange>& footnoteMarkers = {});
Status<ReadingPlanningError> validateSegmentActions(const ReadingSegment& segment, const SourcePage& page,
                                                    const QSet<SourceRange>& decorativeRanges,
                                                    const MathReplacementMap& mathReplacements, const ReadingPlan& plan,
                                                    const DocumentHyphenation& hyphenation = {},
                                                    const QList<SourceRange>& footnoteMarkers = {});
Status<ReadingPlanningError> validatePageCoverage(const SourcePage& page, QList<SourceOwnership> owners);

} // namespace lumavoce
