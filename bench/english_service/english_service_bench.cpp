// The English phonemizer service's own costs, each run as a fixed number of iterations so that
// whole processes can be compared:
//   prepare            a first prepare over the generated dictionaries (fixture-sized models),
//   parseDictionaries  the baseline: QJsonDocument::fromJson alone on the same four files;
//   servicePassage     phonemize of a 480-unit passage on a prepared instance,
//   pipelinePassage    the baseline: the same passage through the US pipeline called directly.
// Over the build's real "NeuralReaderAssets" (the trained spellers) and the program's pins, in the
// built-in voice's GB dialect:
//   unknownWordsPassage      a 480-unit passage of which 2 words in 92 are names no dictionary
//                            holds, through the service,
//   unknownWordsStubPassage  the baseline: the same passage through the GB pipeline with a stub
//                            speller;
//   starterBook              the whole text of the two English starter books, paragraph by
//                            paragraph and 20 times over, through the service, in words per
//                            second, beside espeak-ng's own text-to-phonemes call (libespeak-ng's
//                            espeak_TextToPhonemes, IPA, no audio, its "en-gb" voice) on the same
//                            paragraphs in the same process, in ten rounds that take turns (the
//                            fastest of each side counts); a first single reading is reported
//                            apart, as it alone meets each unknown word for the first time.
// Pick one with --benchmark_filter=<name>$.

#include "documents/epub/epub_extractor.h"
#include "foundation/digest.h"
#include "pronunciation/english/g2p/english_g2p.h"
#include "pronunciation/english/resources/english_resource_pins.h"
#include "pronunciation/english/service/native_english_phonemizer.h"
#include "platform/synth/espeak_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <cstdio>
#include <optional>

using namespace lumavoce;

namespace {

const QString generated = QStringLiteral(LUMAVOCE_RESOURCES_DIR "/NeuralReaderAssets/");
const QString fixtureModels = QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/bart/");
const QStringList dictionaries = {QStringLiteral("us_gold.json"), QStringLiteral("us_silver.json"),
                                  QStringLiteral("gb_gold.json"), QStringLiteral("gb_silver.json")};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder holding the generated dictionaries and the fixture speller under their own pins.
struct BenchAssets {
    QTemporaryDir root;
    G2PExpectedAssets pins;

    QString folder() const { return root.path(); }

    BenchAssets()
    {
        const auto put = [&](const QString& name, const QByteArray& bytes) {
            QFile file(root.filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
            pins.insert(name, {bytes.size(), hexDigest(sha256(bytes))});
        };
        for (const QString& name : dictionaries)
            put(name, readAll(generated + name));
        put(QStringLiteral("tokenizer.json"), readAll(generated + QStringLiteral("tokenizer.json")));
        for (const QString& prefix : {QStringLiteral("us"), QStringLiteral("gb")}) {
            put(prefix + QStringLiteral("_bart_config.json"), readAll(fixtureModels + prefix + "_bart_config.json"));
            put(prefix + QStringLiteral("_bart_encoder.onnx"), readAll(fixtureModels + "encoder.onnx"));
            put(prefix + QStringLiteral("_bart_decoder.onnx"), readAll(fixtureModels + "decoder_good.onnx"));
        }
        QJsonArray assets;
        for (auto pin = pins.cbegin(); pin != pins.cend(); ++pin)
            assets.append(QJsonObject{{"path", pin.key()}, {"bytes", pin->bytes}, {"sha256", pin->sha256}});
        QFile manifest(root.filePath(QStringLiteral("manifest.json")));
        if (manifest.open(QIODevice::WriteOnly))
            manifest.write(QJsonDocument(QJsonObject{{"schemaVersion", 1}, {"g2pAssets", assets}}).toJson());
    }
};

template<class T>
std::optional<T> wait(QCoro::Task<T> task)
{
    std::optional<T> value;
    QEventLoop loop;
    auto runner = [](QCoro::Task<T> inner, std::optional<T>& out, QEventLoop& loop) -> QCoro::Task<void> {
        out.emplace(co_await inner);
        loop.quit();
    };
    auto running = runner(std::move(task), value, loop);
    if (!value)
        loop.exec();
    return value;
}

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

void prepare(benchmark::State& state)
{
    BenchAssets assets;
    for (auto _ : state) {
        NativeEnglishPhonemizer phonemizer(assets.folder(), assets.pins);
        const auto prepared = wait(phonemizer.prepare(CancellationToken()));
        if (!prepared || !*prepared) {
            state.SkipWithError("preparation failed");
            return;
        }
    }
}
BENCHMARK(prepare)->Iterations(3)->Unit(benchmark::kMillisecond);

void parseDictionaries(benchmark::State& state)
{
    BenchAssets assets;
    for (auto _ : state) {
        for (const QString& name : dictionaries) {
            const QJsonDocument document = QJsonDocument::fromJson(readAll(assets.root.filePath(name)));
            benchmark::DoNotOptimize(document.object().size());
        }
    }
}
BENCHMARK(parseDictionaries)->Iterations(3)->Unit(benchmark::kMillisecond);

// Both passage benchmarks do the same set-up (a prepared service and a US pipeline of their own),
// so that the whole processes differ only in the measured loop.
struct PassageSetUp {
    BenchAssets assets;
    NativeEnglishPhonemizer phonemizer{assets.folder(), assets.pins};
    Result<std::unique_ptr<EnglishG2P>, DictionaryLoadError> pipeline = EnglishG2P::create(
        false, assets.folder(), EnglishG2P::defaultUnknownMarker(), assets.pins, CancellationToken());

    bool ready()
    {
        const auto prepared = wait(phonemizer.prepare(CancellationToken()));
        return prepared && *prepared && pipeline;
    }
};

void servicePassage(benchmark::State& state)
{
    PassageSetUp setUp;
    if (!setUp.ready()) {
        state.SkipWithError("set-up failed");
        return;
    }
    NativeEnglishPhonemizer& phonemizer = setUp.phonemizer;
    const QString text = passage();
    for (auto _ : state) {
        const auto result = wait(phonemizer.phonemize(text, false, CancellationToken()));
        if (!result || !*result) {
            state.SkipWithError("phonemize failed");
            return;
        }
        benchmark::DoNotOptimize((*result)->phonemes.data());
    }
}
BENCHMARK(servicePassage)->Iterations(3000)->Unit(benchmark::kMillisecond);

void pipelinePassage(benchmark::State& state)
{
    PassageSetUp setUp;
    if (!setUp.ready()) {
        state.SkipWithError("set-up failed");
        return;
    }
    auto& g2p = setUp.pipeline;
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
BENCHMARK(pipelinePassage)->Iterations(3000)->Unit(benchmark::kMillisecond);

// The build's own folder under the program's pins.
const QString builtAssets = QStringLiteral(LUMAVOCE_RESOURCES_DIR "/NeuralReaderAssets");

// 480 units of narrative; of its 92 words, 2 (Thandeka, Kestrelmoor) are in no dictionary: about
// the share of the English starter books' words that reach the speller (4 of 333, "Lumavoce" and
// "EPUB"), and of names in a novel's pages.
QString unknownWordsText()
{
    return QStringLiteral(
        "Thandeka walked past the old house at the end of the lane, and every morning the baker waved to her "
        "with bread for the village. Nobody had lived there for twenty years, yet the garden was always green. "
        "One day a letter arrived from Kestrelmoor, and the children ran to tell their mother what they had seen "
        "up on the hill. She read it twice by the window and said nothing until the evening, when the lamps were "
        "lit and the old ferry came slowly back across the dark and calm water.");
}

struct BuiltSetUp {
    NativeEnglishPhonemizer phonemizer{builtAssets, expectedG2PAssets()};
    Result<std::unique_ptr<EnglishG2P>, DictionaryLoadError> pipeline = EnglishG2P::create(
        true, builtAssets, EnglishG2P::defaultUnknownMarker(), expectedDictionaryAssets(), CancellationToken());

    bool ready()
    {
        const auto prepared = wait(phonemizer.prepare(CancellationToken()));
        return prepared && *prepared && pipeline;
    }
};

void unknownWordsPassage(benchmark::State& state)
{
    BuiltSetUp setUp;
    if (!setUp.ready()) {
        state.SkipWithError("set-up failed (the built assets)");
        return;
    }
    const QString text = unknownWordsText();
    for (auto _ : state) {
        const auto result = wait(setUp.phonemizer.phonemize(text, true, CancellationToken()));
        if (!result || !*result) {
            state.SkipWithError("phonemize failed");
            return;
        }
        benchmark::DoNotOptimize((*result)->phonemes.data());
    }
}
BENCHMARK(unknownWordsPassage)->Iterations(300)->Unit(benchmark::kMillisecond);

void unknownWordsStubPassage(benchmark::State& state)
{
    BuiltSetUp setUp;
    if (!setUp.ready()) {
        state.SkipWithError("set-up failed (the built assets)");
        return;
    }
    int spelled = 0;
    const std::function<Result<QString, int>(const QString&)> stub = [&](const QString&) -> Result<QString, int> {
        ++spelled;
        return QStringLiteral("stˈʌb");
    };
    const QString text = unknownWordsText();
    for (auto _ : state) {
        spelled = 0;
        auto result = (*setUp.pipeline)->phonemize(text, false, stub, CancellationToken());
        if (!result) {
            state.SkipWithError("passage did not resolve");
            return;
        }
        benchmark::DoNotOptimize(result->phonemes.data());
    }
    state.SetLabel(QStringLiteral("%1 words spelled per passage").arg(spelled).toStdString());
}
BENCHMARK(unknownWordsStubPassage)->Iterations(300)->Unit(benchmark::kMillisecond);

// The paragraphs of the two English starter books (the listening guide and the story), as the
// reader's plan would hand them over (none is near the service's 1024-unit limit).
QStringList starterBookParagraphs()
{
    const EPUBExtractor extractor;
    static const QRegularExpression breaks(QStringLiteral("[\\n\\f]+"));
    QStringList paragraphs;
    for (const char* name : {"en-listening-guide.epub", "en-the-ferry-at-dusk.epub"}) {
        const QString book = QStringLiteral(LUMAVOCE_RESOURCES_DIR "/TarnelBooks/") + QLatin1String(name);
        const auto publication =
            extractor.extract(QUrl::fromLocalFile(book), QUuid::createUuid(), QStringLiteral("Book"));
        if (!publication)
            return {};
        for (const QString& piece : publication->canonicalText.split(breaks, Qt::SkipEmptyParts)) {
            if (!piece.trimmed().isEmpty() && piece.size() <= NativeEnglishPhonemizer::maximumTextUnits)
                paragraphs.append(piece.trimmed());
        }
    }
    return paragraphs;
}

// The paragraphs read `copies` times over through `read`, in seconds; absent when a reading
// failed.
template<class Read>
std::optional<double> readingSeconds(const QStringList& paragraphs, int copies, Read&& read)
{
    QElapsedTimer timer;
    timer.start();
    for (int copy = 0; copy < copies; ++copy) {
        for (const QString& paragraph : paragraphs) {
            if (!read(paragraph))
                return std::nullopt;
        }
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

void starterBook(benchmark::State& state)
{
    // The books are short: their text is read this many times over, by us and by espeak-ng alike,
    // in rounds that take turns, so that both meet the same load; each side's fastest round counts.
    constexpr int copies = 20;
    constexpr int rounds = 10;
    const QStringList paragraphs = starterBookParagraphs();
    BuiltSetUp setUp;
    if (paragraphs.isEmpty() || !setUp.ready()) {
        state.SkipWithError("set-up failed (the starter book or the built assets)");
        return;
    }
    static const QRegularExpression words(QStringLiteral("\\w+"));
    qsizetype wordCount = 0;
    for (const QString& paragraph : paragraphs) {
        for (auto match = words.globalMatch(paragraph); match.hasNext(); match.next())
            ++wordCount;
    }
    const auto ours = [&](const QString& paragraph) {
        const auto result = wait(setUp.phonemizer.phonemize(paragraph, true, CancellationToken()));
        return result && *result;
    };
    EspeakService& espeak = EspeakService::instance();
    const auto anchor = [&](const QString& paragraph) {
        return !espeak.phonemize(paragraph, QStringLiteral("en-gb")).isEmpty();
    };
    if (!anchor(paragraphs.front())) {
        state.SkipWithError("espeak-ng gave no phonemes for en-gb");
        return;
    }

    // The first reading alone meets each word no dictionary holds for the first time.
    const auto firstReading = readingSeconds(paragraphs, 1, ours);
    double fastest = 0;
    double fastestAnchor = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const auto seconds = readingSeconds(paragraphs, copies, ours);
            const auto anchorSeconds = readingSeconds(paragraphs, copies, anchor);
            if (!firstReading || !seconds || !anchorSeconds) {
                state.SkipWithError("a reading failed");
                return;
            }
            fastest = fastest == 0 ? *seconds : std::min(fastest, *seconds);
            fastestAnchor = fastestAnchor == 0 ? *anchorSeconds : std::min(fastestAnchor, *anchorSeconds);
        }
    }
    const qsizetype total = wordCount * copies;
    std::printf("English starter books: %lld paragraphs, %lld words, read %d times: %lld words\n",
                static_cast<long long>(paragraphs.size()), static_cast<long long>(wordCount), copies,
                static_cast<long long>(total));
    std::printf("english phonemizer (GB, prepared): %.3f s, %.0f words/s\n", fastest, double(total) / fastest);
    std::printf("  its first reading of the books: %.4f s, %.0f words/s\n", *firstReading,
                double(wordCount) / *firstReading);
    std::printf("anchor espeak_TextToPhonemes (espeak-ng, en-gb, IPA, no audio): %.3f s, %.0f words/s\n", fastestAnchor,
                double(total) / fastestAnchor);
    std::printf("words per second: %.2fx the anchor's (first reading: %.2fx)\n", fastestAnchor / fastest,
                (fastestAnchor / copies) / *firstReading);
    state.counters["words_per_second"] = double(total) / fastest;
    state.counters["anchor_words_per_second"] = double(total) / fastestAnchor;
}
BENCHMARK(starterBook)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
