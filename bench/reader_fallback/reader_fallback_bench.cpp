// The plan-only presentation runs on the GUI thread whenever a build fails, so it must stay
// cheap next to reading the plan's cache: a 2000-page plan of 100000 segments. Compare
// makeFallback with decodeCachedPlan (decodeReadingPlan of the same plan's cache bytes).

#include "planning/model/reading_plan_json.h"
#include "reader/presentation/reader_presentation_factory.h"
#include "reader_generated_books.h"

#include <benchmark/benchmark.h>

namespace lumavoce {
namespace {

const ReadingPlan& largePlan()
{
    // 2000 pages of 10 paragraphs of 5 sentences: 100000 segments.
    static const ReadingPlan plan = bench::plannedProse(2000, 10, 5, QStringLiteral(".pdf"), true);
    return plan;
}

void makeFallback(benchmark::State& state)
{
    const ReadingPlan& plan = largePlan();
    qsizetype blocks = 0;
    for (auto _ : state) {
        ReaderPresentation presentation = ReaderPresentationFactory::makeFallback(plan, 10, false);
        blocks = presentation.blocks.size();
        benchmark::DoNotOptimize(presentation);
    }
    state.counters["segments"] = double(plan.segments.size());
    state.counters["blocks"] = double(blocks);
}

void decodeCachedPlan(benchmark::State& state)
{
    const auto bytes = encodeReadingPlan(largePlan());
    if (!bytes) {
        state.SkipWithError("encoding failed");
        return;
    }
    for (auto _ : state) {
        auto plan = decodeReadingPlan(*bytes);
        benchmark::DoNotOptimize(plan);
    }
    state.counters["bytes"] = double(bytes->size());
}

BENCHMARK(makeFallback)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeCachedPlan)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumavoce
