// Loading a generated 3 MB English dictionary pair (read, hash, parse, validate, grow) against
// QJsonDocument::fromJson alone on the same bytes.

#include "foundation/digest.h"
#include "pronunciation/english/lexicon/lexicon.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace lumavoce;

namespace {

// About 3 MB of words in the shipped files' shape: mostly lower-case words with one phoneme
// string, some capitalised, a few tagged entries.
QByteArray dictionaryBytes()
{
    static const QByteArray bytes = [] {
        const char* syllables[] = {"ka", "lo", "mi", "ren", "tas", "vor", "quin", "del", "ab", "sto"};
        QByteArray json = "{";
        for (int index = 0; json.size() < 3'000'000; ++index) {
            QByteArray word;
            for (int rest = index + 10; rest > 0; rest /= 10)
                word += syllables[rest % 10];
            if (index % 7 == 0)
                word[0] = char(word[0] - 32);
            if (index)
                json += ',';
            json += '"' + word + "\":";
            if (index % 50 == 0)
                json +=
                    "{\"NOUN\":\"k\xCB\x88\xC9\x91l\xC9\x99m\",\"VERB\":\"k\xC9\x99l\xCB\x88\xC9\x91m\",\"DEFAULT\":null}";
            else
                json += "\"k\xCB\x88\xC9\x91l\xC9\x99m\xC9\xAAn\"";
        }
        return json + "}";
    }();
    return bytes;
}

void fromJsonAlone(benchmark::State& state)
{
    const QByteArray bytes = dictionaryBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}
BENCHMARK(fromJsonAlone)->Unit(benchmark::kMillisecond);

void lexiconLoad(benchmark::State& state)
{
    const QByteArray bytes = dictionaryBytes();
    QTemporaryDir folder;
    DataResourcesUtil::ExpectedAssets pins;
    // The same bytes as gold and silver; one load reads both, so the figure is per file.
    for (const char* name : {"us_gold.json", "us_silver.json"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the dictionary");
        file.write(bytes);
        pins.insert(QString::fromLatin1(name), {bytes.size(), hexDigest(sha256(bytes))});
    }
    for (auto _ : state) {
        auto lexicon = Lexicon::init(false, folder.path(), pins, CancellationToken());
        if (!lexicon)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(lexicon);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size() * 2);
}
BENCHMARK(lexiconLoad)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
