// The table-of-contents line test on a block of nothing but dots: the scanner on one million
// dots, and the scanner against the regular expression it replaces on a 20000-dot prefix.
// Reported per character (the expression backtracks from every start, so it grows with the
// square of the length).

#include "platform/text/regular_expression.h"
#include "reader/start/reading_start_policy.h"

#include <benchmark/benchmark.h>

namespace lumavoce {
namespace {

void scannerOnAMillionDots(benchmark::State& state)
{
    const QString dots(1000000, QLatin1Char('.'));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingStartPolicy::isDottedContentsLine(dots));
    state.SetItemsProcessed(state.iterations() * dots.size());
}

void scannerOn20000Dots(benchmark::State& state)
{
    const QString dots(20000, QLatin1Char('.'));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingStartPolicy::isDottedContentsLine(dots));
    state.SetItemsProcessed(state.iterations() * dots.size());
}

void patternOn20000Dots(benchmark::State& state)
{
    const QString dots(20000, QLatin1Char('.'));
    auto pattern = makeRegularExpression(QString::fromUtf8(R"((?:\.{2,}|…|·{2,})\s*(?:[0-9]+|[ivxlcdmIVXLCDM]+)\s*$)"));
    if (!pattern) {
        state.SkipWithError("pattern");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern->containsMatch(dots));
    state.SetItemsProcessed(state.iterations() * dots.size());
}

BENCHMARK(scannerOnAMillionDots)->Unit(benchmark::kMillisecond);
BENCHMARK(scannerOn20000Dots)->Unit(benchmark::kMicrosecond);
BENCHMARK(patternOn20000Dots)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace lumavoce
