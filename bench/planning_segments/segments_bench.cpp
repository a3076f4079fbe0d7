// A 200 KB block without a sentence terminator: the whole block is one over-long sentence that
// the cutter walks piece by piece, and each piece is then prepared with its speech edits.

#include "planning/segments/segment_preparation.h"
#include "planning/segments/sentence_segmentation.h"

#include <benchmark/benchmark.h>

using namespace lumavoce;

namespace {

QString blockWithoutTerminators()
{
    const QString piece = QStringLiteral("Mr. Smith met Henry VIII and an exam-\nple of  words, then more words ");
    QString text;
    while (text.size() < 100 * 1024) // 200 KB of UTF-16
        text += piece;
    return text;
}

void cutBlock(benchmark::State& state)
{
    const QString text = blockWithoutTerminators();
    for (auto _ : state)
        benchmark::DoNotOptimize(segmentRanges(text, {0, text.size()}, true, {}));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

void cutAndPrepareBlock(benchmark::State& state)
{
    const QString text = blockWithoutTerminators();
    const SpeechEditContext context;
    for (auto _ : state) {
        for (const SourceRange& range : segmentRanges(text, {0, text.size()}, true, {}))
            benchmark::DoNotOptimize(prepareSegments(text, range, ReadingStructuralRole::paragraph, 0, context));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

// Rows of dots and marks without white space (leaders, damaged text): every terminator of a row
// absorbs the same row, which must be measured once, not once per terminator.
void cutRowsOfTerminators(benchmark::State& state)
{
    const QString text = u"See www"_qs + QString(50 * 1024, u'.') + u" then"_qs + QString(50 * 1024, u'!') + u"x"_qs;
    for (auto _ : state)
        benchmark::DoNotOptimize(segmentRanges(text, {0, text.size()}, true, {}));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

} // namespace

BENCHMARK(cutRowsOfTerminators)->Unit(benchmark::kMillisecond);
BENCHMARK(cutBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(cutAndPrepareBlock)->Unit(benchmark::kMillisecond);
