// One mebibyte (1048576 UTF-16 units, the largest text the rewriter looks at) of prose mixed
// with inline maths, guards and near misses, in English and Japanese.

#include "planning/math/contextual_math_speech.h"

#include <benchmark/benchmark.h>

using namespace lumavoce;

namespace {

// Cycles through the six pieces in order and cuts the result to exactly maximumTextLength, so the
// last piece may stop in the middle of a word or formula.
QString mixedText()
{
    const QString pieces[] = {
        QStringLiteral("The area is \u03C0 r\u00B2 and x\u00B2 + 1 = y holds. "),
        QStringLiteral("See https://example.org/a+b or notes.txt on 2020-01-02. "),
        QStringLiteral("Prices rose 3-2 and 1/2 of them, but (2 + 3) \u00D7 4 \u2264 20 remains; "),
        QStringLiteral("`code = here` and ./run+it with y=x/2 and km/h. "),
        QStringLiteral("A long sentence of ordinary prose without any mathematics at all in it. "),
        QStringLiteral("3 x 4 and x^-2 and \u221A2 and 1,000,000 items \u2212 5. "),
    };
    QString text;
    text.reserve(ContextualMathSpeech::maximumTextLength);
    // The index modulo the piece count wraps from 5 back to 0. The last append can pass the limit
    // by less than one piece, which the truncation then removes.
    for (int index = 0; text.size() < ContextualMathSpeech::maximumTextLength; ++index)
        text += pieces[index % std::size(pieces)];
    text.truncate(ContextualMathSpeech::maximumTextLength);
    return text;
}

void contextualMath(benchmark::State& state, const QString& language)
{
    const QString text = mixedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(ContextualMathSpeech::mathSpeechReplacements(text, language));
    // size() counts UTF-16 units of two bytes, so 1048576 units report 2097152 bytes per
    // iteration. The cast comes first to keep the product in 64 bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

} // namespace

BENCHMARK_CAPTURE(contextualMath, english, QStringLiteral("en"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(contextualMath, japanese, QStringLiteral("ja"))->Unit(benchmark::kMillisecond);
