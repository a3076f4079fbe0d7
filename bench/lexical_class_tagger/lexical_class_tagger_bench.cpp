// Tagging a 1024-unit English passage with the lexical-class tagger, against ICU's word break
// iterator alone over the same text (the tagger's floor: it walks those boundaries too).

#include "platform/language/icu_lexical_class_tagger.h"

#include <benchmark/benchmark.h>

#include <unicode/ubrk.h>

#include <QString>

using namespace lumavoce;

namespace {

// Repeats the sentences past 1024 units, then cuts to exactly 1024, so the last one may break off
// mid-word. Both benchmarks use this same text.
QString passage()
{
    const QString sentences =
        QStringLiteral("The lead pipe had rusted through, so they decided to record the damage before the wind blew "
                       "the shutters off. \u201CWe live here,\u201D she said, \u201Cand I object to the noise!\u201D "
                       "Used cars lined the street; 1,000.50 dollars bought one. Hmmm\u2026 perhaps not. ");
    QString text;
    while (text.size() < 1024)
        text += sentences;
    return text.left(1024);
}

void taggerOnPassage(benchmark::State& state)
{
    const QString text = passage();
    // One tagger serves all rounds, so its construction is not timed.
    IcuLexicalClassTagger tagger;
    for (auto _ : state) {
        tagger.setText(text);
        benchmark::DoNotOptimize(tagger.ranges().data());
    }
}
BENCHMARK(taggerOnPassage);

void breakIteratorOnPassage(benchmark::State& state)
{
    const QString text = passage();
    UErrorCode status = U_ZERO_ERROR;
    // Opened without text; each round sets it, as the tagger's loop does.
    UBreakIterator* breaks = ubrk_open(UBRK_WORD, "en", nullptr, 0, &status);
    for (auto _ : state) {
        // ICU does not copy the text, so the string must outlive the iterator's use of it.
        ubrk_setText(breaks, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
        int32_t count = 0;
        // A status above zero marks numbers and words, while spaces and punctuation give zero:
        // "1,000.50 dollars" has three segments and counts two.
        for (int32_t end = ubrk_next(breaks); end != UBRK_DONE; end = ubrk_next(breaks))
            count += ubrk_getRuleStatus(breaks) > 0;
        benchmark::DoNotOptimize(count);
    }
    ubrk_close(breaks);
}
BENCHMARK(breakIteratorOnPassage);

} // namespace

BENCHMARK_MAIN();
