// Hyphenation over a one-megabyte page of letters only (the worst case for the backtracking
// pattern), and over ordinary prose with broken words. The ICU pattern is timed on a short
// letters-only page to show why the scanner stands in for it.

#include "planning/text/hyphenation_scan.h"
#include "platform/text/regular_expression.h"

#include <benchmark/benchmark.h>

using namespace lumavoce;

namespace {

QString lettersOnly(qsizetype length)
{
    QString text(length, u'a');
    for (qsizetype index = 0; index < length; index += 7)
        text[index] = u'b';
    return text;
}

QString prose(qsizetype length)
{
    const QString piece =
        QStringLiteral("An exam-\nple of a hy\u00ADphen\u00ADated well-\r\nknown word, and 12-\n3 too. ");
    QString text;
    text.reserve(length + piece.size());
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

void scanLettersOnly(benchmark::State& state)
{
    const QString text = lettersOnly(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(findHyphenations(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

void scanProse(benchmark::State& state)
{
    const QString text = prose(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(findHyphenations(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

void icuPatternLettersOnly(benchmark::State& state)
{
    const auto pattern = makeRegularExpression(
        u"[\\p{L}\\p{M}]+(?:[-\\u00AD\\u2010\\u2011][\\t\\p{Zs}]*(?:\\r\\n|\\r|\\n|\\u2028)[\\t\\p{Zs}]*[\\p{L}\\p{M}]+)+"_qs);
    const QString text = lettersOnly(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern->allMatches(text));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(scanLettersOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(scanProse)->Unit(benchmark::kMillisecond);
BENCHMARK(icuPatternLettersOnly)->RangeMultiplier(2)->Range(4096, 32768)->Unit(benchmark::kMillisecond)->Complexity();
