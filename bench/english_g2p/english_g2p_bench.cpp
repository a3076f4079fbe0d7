// Phonemizing a 480-unit English passage with the English pipeline (a lexicon holding every word
// of the passage, the platform tagger, a stub speller), against espeak-ng's own text-to-phonemes
// call on the same text under the process's espeak-ng lock.

#include "foundation/digest.h"
#include "platform/synth/espeak_service.h"
#include "pronunciation/english/g2p/english_g2p.h"

#include <benchmark/benchmark.h>

#include <espeak-ng/speak_lib.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace lumavoce;

namespace {

// Two copies of the 277-unit sentence block give 554 units, and the cut at 480 falls inside the
// second copy, so the text ends in the fragment "lett". Both benchmarks and the lexicon builder
// call this, which keeps the timed text and the dictionary keys in step.
QString passage()
{
    const QString sentences = QStringLiteral(
        "The old house stood at the end of the lane, and every morning the baker walked past it with "
        "bread for the village. Nobody had lived there for twenty years, yet the garden was always green. "
        "One day a letter arrived, and the children ran to tell their mother what they had seen. ");
    QString text;
    while (text.size() < 480)
        text += sentences;
    return text.left(480);
}

// Every word of the passage with a made-up phoneme string, written and pinned in `folder`.
DataResourcesUtil::ExpectedAssets writeLexicon(const QTemporaryDir& folder)
{
    QJsonObject gold;
    QString word;
    const QString text = passage();
    // The added space closes the last word: the text ends in a letter, so without it "lett" would
    // never be inserted and would miss the lexicon.
    for (const QChar c : text + u' ') {
        if (c.isLetter()) {
            word += c.toLower();
        } else if (!word.isEmpty()) {
            // Inserting an existing key replaces its value, so repeated words such as "the" leave
            // one entry.
            gold.insert(word, QStringLiteral("tˈɛst"));
            word.clear();
        }
    }
    // The loop stores lower-case keys only, so these capitals have to be added by hand.
    for (const char* letter : {"A", "I", "O"})
        gold.insert(QLatin1String(letter), QStringLiteral("ˈA"));
    DataResourcesUtil::ExpectedAssets pins;
    const std::pair<const char*, QJsonObject> files[] = {{"us_gold.json", gold},
                                                         {"us_silver.json", QJsonObject{{"zebra", "zˈibɹə"}}}};
    for (const auto& [name, object] : files) {
        // The pin is taken from the same bytes that go to disk, so size and hash match the file
        // only while both use this one array.
        const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
        QFile file(folder.filePath(QLatin1String(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        pins.insert(QLatin1String(name), {bytes.size(), hexDigest(sha256(bytes))});
    }
    return pins;
}

void pipelineOnPassage(benchmark::State& state)
{
    QTemporaryDir folder;
    const auto pins = writeLexicon(folder);
    // Created before the loop, so reading and hashing the dictionaries stays out of the measured
    // time.
    auto g2p = EnglishG2P::create(false, folder.path(), EnglishG2P::defaultUnknownMarker(), pins, CancellationToken());
    if (!g2p) {
        state.SkipWithError("lexicon did not load");
        return;
    }
    // A constant answer keeps the cost of a real speller out of the figure.
    const std::function<Result<QString, int>(const QString&)> stub = [](const QString&) -> Result<QString, int> {
        return QStringLiteral("stˈʌb");
    };
    const QString text = passage();
    for (auto _ : state) {
        auto result = (*g2p)->phonemize(text, false, stub, CancellationToken());
        if (!result) {
            state.SkipWithError("passage did not resolve");
            return;
        }
        benchmark::DoNotOptimize(result->phonemes.data());
    }
}
BENCHMARK(pipelineOnPassage)->Unit(benchmark::kMicrosecond);

void espeakOnPassage(benchmark::State& state)
{
    const QByteArray text = passage().toUtf8();
    for (auto _ : state) {
        // Lock and voice selection are repeated in every iteration and so are part of the measured
        // time.
        EspeakService::instance().withLockedEngine([&](bool initialised) {
            if (!initialised)
                return;
            espeak_SetVoiceByName("en-us");
            const void* position = text.constData();
            // Each call converts one stretch of text and moves the pointer past it; espeak-ng sets
            // it to null once the terminating zero is reached, which ends the loop.
            while (position) {
                const char* phonemes = espeak_TextToPhonemes(&position, espeakCHARS_UTF8, espeakPHONEMES_IPA);
                benchmark::DoNotOptimize(phonemes);
            }
        });
    }
}
BENCHMARK(espeakOnPassage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
