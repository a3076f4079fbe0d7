// The neural speller's worst word (one encoder run and 63 decoder runs, 61 phonemes), against 63
// bare runs of the same decoder over the same growing sequences: what decoding adds around the
// runtime. Uses the scripted test models; the trained models are measured the same way.

#include "pronunciation/english/fallback/native_bart_g2p.h"
#include "pronunciation/english/lexicon/lexicon.h"

#include <benchmark/benchmark.h>

#include <QFile>

using namespace lumavoce;

namespace {

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/bart/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void worstWord(benchmark::State& state)
{
    auto configuration = BARTConfiguration::decode(fixture("us_bart_config.json"));
    auto sessions = NativeBARTG2P::createSessions(fixture("encoder.onnx"), fixture("decoder_longest.onnx"));
    if (!configuration || !sessions) {
        state.SkipWithError("fixtures missing");
        return;
    }
    NativeBARTG2P g2p(*configuration, std::move(*sessions), lexiconInventories().usPhonemeInventory);
    for (auto _ : state) {
        auto phonemes = g2p.decode(QStringLiteral("word"), CancellationToken());
        if (!phonemes) {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(phonemes->data());
    }
}
BENCHMARK(worstWord)->Unit(benchmark::kMicrosecond);

void bareDecoderRuns(benchmark::State& state)
{
    auto decoder = ONNXSession::fromBytes(fixture("decoder_longest.onnx"));
    if (!decoder) {
        state.SkipWithError("fixtures missing");
        return;
    }
    const ONNXTensor hidden = ONNXTensor::fromFloat(std::vector<float>(6 * 128, 0.01f), {1, 6, 128});
    for (auto _ : state) {
        std::vector<std::int64_t> sequence{1};
        for (int run = 0; run < 63; ++run) {
            auto logits = (*decoder)->run({{QStringLiteral("decoder_input_ids"),
                                            ONNXTensor::fromInt64(sequence, {1, std::int64_t(sequence.size())})},
                                           {QStringLiteral("encoder_hidden_states"), hidden}},
                                          {QStringLiteral("logits")});
            benchmark::DoNotOptimize(logits);
            sequence.push_back(5);
        }
    }
}
BENCHMARK(bareDecoderRuns)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
