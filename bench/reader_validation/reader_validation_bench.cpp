// Validating a reader presentation, as every book open does, against validating its reading
// plan: one section of 5000 paragraphs and 20000 sentence segments (a long EPUB chapter), so the
// per-page block overlap test meets its worst case. Compare validatePresentation with
// validatePlan (the plan's own check, also run on every open).

#include "planning/validation/reading_plan_validation.h"
#include "reader/presentation/reader_presentation_factory.h"
#include "reader_generated_books.h"

#include <benchmark/benchmark.h>

namespace lumavoce {
namespace {

const ReadingPlan& sectionPlan()
{
    static const ReadingPlan plan = bench::plannedProse(1, 5000, 4, QStringLiteral(".epub"), true);
    return plan;
}

const ReaderPresentation& sectionPresentation()
{
    static const ReaderPresentation presentation = ReaderPresentationFactory::makeFallback(sectionPlan(), 1, true);
    return presentation;
}

void validatePresentation(benchmark::State& state)
{
    const ReadingPlan& plan = sectionPlan();
    const ReaderPresentation& presentation = sectionPresentation();
    for (auto _ : state) {
        auto result = presentation.validate(plan);
        if (!result)
            state.SkipWithError(result.error().reason.toStdString().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.counters["blocks"] = double(presentation.blocks.size());
    state.counters["segments"] = double(plan.segments.size());
}

void validatePlan(benchmark::State& state)
{
    const ReadingPlan& plan = sectionPlan();
    for (auto _ : state) {
        auto result = validateReadingPlan(plan);
        if (!result)
            state.SkipWithError(result.error().message().toStdString().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.counters["segments"] = double(plan.segments.size());
}

BENCHMARK(validatePresentation)->Unit(benchmark::kMillisecond);
BENCHMARK(validatePlan)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumavoce
