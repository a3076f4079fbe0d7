// The English phonemizer service's own costs, each run as a fixed number of iterations so that
// farm-bench can compare whole processes:
//   prepare            a first prepare over the generated dictionaries (fixture-sized models),
//   parseDictionaries  the baseline: QJsonDocument::fromJson alone on the same four files;
//   servicePassage     phonemize of a 480-unit passage on a prepared instance,
//   pipelinePassage    the baseline: the same passage through the US pipeline called directly.
// Pick one with --benchmark_filter=<name>$.

#include "foundation/digest.h"
#include "pronunciation/english/g2p/english_g2p.h"
#include "pronunciation/english/resources/english_resource_pins.h"
#include "pronunciation/english/service/native_english_phonemizer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
