#pragma once

// The plan builder: one extracted document becomes a validated reading plan. Page by page it
// decides which passages are spoken and which are skipped (page furniture, EPUB navigation and
// image labels, decorations), divides the spoken text into structural blocks, dialogue and
// sentence pieces no longer than the segment limit, rewrites each piece for speech, gives every
// segment its role pauses, joins sentences that run across PDF page breaks, and checks the result
// against its pages.
//
// ReadingPlanner is a plain value; makePlan reads only its argument and the configuration, keeps
// no state and may run on any thread, several at once. Inside one call the pages are planned on a
// few worker threads (the configuration's `workers`) and joined in page order, so the plan and the
// error are the same whatever the number of workers.

#include "documents/document_language.h"
#include "documents/extracted_document.h"
#include "documents/source_range.h"
#include "foundation/ordered_parallel.h"
#include "foundation/result.h"
#include "planning/model/reading_plan.h"
#include "planning/model/reading_planning_error.h"

#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace lumavoce {

// Time spent in each stage of one makePlan call, for measurements. The per-page stages (lines,
// pageChecks, blocks, sentences, preparation) are work time summed over all pages, whichever
// worker did them: with several workers they add up to more than the wall time. `pages` is the
// wall time of planning the pages; `furniture` is the wall time of the book-wide furniture pass
// (with the lines it makes, also counted in `lines`) plus the summed time of the pages' own
// furniture passes; continuations and validation are wall time.
struct PlanningStageTimes {
    std::chrono::nanoseconds lines{0};
    std::chrono::nanoseconds furniture{0};
    std::chrono::nanoseconds pageChecks{0}; // math, semantic and omission checks, decorations
    std::chrono::nanoseconds blocks{0};     // structural roles and the dialogue split
    std::chrono::nanoseconds sentences{0};
    std::chrono::nanoseconds preparation{0}; // speech edits and cutting to the limit
    std::chrono::nanoseconds pages{0};
    std::chrono::nanoseconds continuations{0};
    std::chrono::nanoseconds validation{0};

    PlanningStageTimes& operator+=(const PlanningStageTimes& other);
};

struct ReadingPlanner {
    struct Configuration {
        // Non-empty lines at the top and at the bottom of a page examined for running headers
        // and footers.
        qint64 repeatedEdgeLineLimit = 2;
        // Share of pages on which such a line must recur.
        double repeatedEdgePageFraction = 0.75;
        // No segment's spoken text is longer.
        qint64 maximumSegmentUTF16Units = 480;
        // The book's reading-language override: replaces the document's own language tags.
        std::optional<DocumentLanguageTag> languageOverride;
        // Worker threads that plan pages (and check them) at once; 1 or less plans on the calling
        // thread alone. The plan does not depend on it.
        int workers = defaultParallelWorkers();

        bool operator==(const Configuration&) const = default;
    };

    Configuration configuration;

    // How pages are spread over the workers, for planning and for checking a plan.
    ParallelOptions parallelOptions() const;

    // The validated plan, or the first failure: noReadableSegments, invalidSourceMapping with its
    // reason, speechSegmentTooLong, or the validation's error. `times`, when given, receives the
    // time of each stage.
    Result<ReadingPlan, ReadingPlanningError> makePlan(const ExtractedDocument& document,
                                                       PlanningStageTimes* times = nullptr) const;
};

// Seconds of silence around a block's segments: `before` on its first, `after` on its last.
PauseMetadata rolePause(ReadingStructuralRole role);

// True when every tag's primary subtag is "en" or "eng" (vacuously for no tags).
bool hasOnlyEnglishTags(const QList<DocumentLanguageTag>& tags);
// Whether the English-only rules apply: no language metadata at all, or only recognised English
// tags (at least one).
bool usesEnglishRules(const std::optional<DocumentLanguageMetadata>& effectiveMetadata);
// The override's tag alone when one is set, else the document's own metadata.
std::optional<DocumentLanguageMetadata> effectiveLanguageMetadata(
    const std::optional<DocumentLanguageMetadata>& documentMetadata,
    const std::optional<DocumentLanguageTag>& languageOverride);

// Why a passage (its text, starting at `location` on the page) is not read, or none: only generic
// image labels and navigation labels remain once those ranges are removed, or it is nothing but
// decorative symbols that stand alone on the page.
std::optional<SkippedSourceReason> skipReason(const QString& text, qint64 location,
                                              const QList<SourceRange>& imageLabelRanges,
                                              const QList<SourceRange>& omissionRanges,
                                              const QSet<SourceRange>& decorativeRanges);

} // namespace lumavoce
