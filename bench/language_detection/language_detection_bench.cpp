// Language detection of a whole book: 5 MB of mixed-paragraph text through sampling, CLD2
// recognition of every sample, the script check and the vote.

#include "documents/language/language_detection.h"

#include <benchmark/benchmark.h>

namespace {

// Cycles through three paragraphs until the text has at least the requested number of UTF-16
// units. It stops after a whole paragraph, so it may overshoot; the 200 spare units hold that last
// one without a reallocation.
QString bookText(qsizetype units)
{
    const QString paragraphs[] = {
        QStringLiteral("The old lighthouse keeper climbed the stairs every evening to light the lamp, and the "
                       "ships that passed in the night never knew his name.\n"),
        QStringLiteral("He had lived on the island for forty years, and the gulls knew him better than any "
                       "person ever had; in winter he mended nets and read by the stove.\n"),
        QStringLiteral(u"“Nothing changes here,” he said to the visitor, “except the weather and the light.”\n"),
    };
    QString text;
    text.reserve(units + 200);
    for (int index = 0; text.size() < units; ++index)
        text += paragraphs[index % 3];
    return text;
}

void detectFiveMegabytes(benchmark::State& state)
{
    const QString text = bookText(5 * 1024 * 1024);
    // The recognizer and the text are made before the loop, so neither is part of the measured
    // time.
    const auto recognizer = lumavoce::makeDefaultLanguageRecognizer();
    for (auto _ : state) {
        const auto metadata = lumavoce::SpeechLanguagePolicy::detectDocumentLanguages(text, *recognizer);
        benchmark::DoNotOptimize(metadata);
    }
    // QString counts two-byte units, hence the doubling: 5242880 units are 10485760 bytes.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(detectFiveMegabytes)->Unit(benchmark::kMillisecond);

} // namespace
