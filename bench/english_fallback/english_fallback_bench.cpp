// The neural speller's worst word, against bare runs of the same decoder over the same growing
// sequences: what decoding adds around the runtime.
//   worstWord / bareDecoderRuns              the scripted test models (one encoder run and 63
//                                            decoder runs, 61 phonemes);
//   trainedWorstWord / trainedBareDecoderRuns the trained US and GB models the build ships: of a
//                                            few long words, the one whose decoding takes the
//                                            most decoder runs, and as many bare runs of the
//                                            trained decoder over its own encoder output.
// Pick one with --benchmark_filter=<name>.

#include "foundation/digest.h"
#include "pronunciation/english/fallback/native_bart_g2p.h"
#include "pronunciation/english/lexicon/lexicon.h"
#include "pronunciation/english/resources/english_resource_pins.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <cstdio>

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

// The built folder's file, when it matches the program's pin.
QByteArray built(const QString& name)
{
    QFile file(QStringLiteral(LUMAVOCE_RESOURCES_DIR "/NeuralReaderAssets/") + name);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const auto pin = expectedG2PAssets().constFind(name);
    if (pin == expectedG2PAssets().cend() || bytes.size() != pin->bytes || hexDigest(sha256(bytes)) != pin->sha256)
        return {};
    return bytes;
}

struct TrainedSpeller {
    std::unique_ptr<NativeBARTG2P> g2p;
    QByteArray encoder;
    QByteArray decoder;
};

std::optional<TrainedSpeller> trained(bool british)
{
    const QString prefix = british ? QStringLiteral("gb") : QStringLiteral("us");
    TrainedSpeller speller{nullptr, built(prefix + QStringLiteral("_bart_encoder.onnx")),
                           built(prefix + QStringLiteral("_bart_decoder.onnx"))};
    auto configuration = BARTConfiguration::decode(built(prefix + QStringLiteral("_bart_config.json")));
    auto sessions = NativeBARTG2P::createSessions(speller.encoder, speller.decoder);
    if (!configuration || !sessions)
        return std::nullopt;
    const LexiconInventories& inventories = lexiconInventories();
    speller.g2p =
        std::make_unique<NativeBARTG2P>(std::move(*configuration), std::move(*sessions),
                                        british ? inventories.gbPhonemeInventory : inventories.usPhonemeInventory);
    return speller;
}

// Of these, the word whose decoding runs the decoder most often (one run per phoneme, one for the
// start and one for the end).
const QStringList longWords = {QStringLiteral("floccinaucinihilipilification"),
                               QStringLiteral("pneumonoultramicroscopicsilicovolcanoconiosis"),
                               QStringLiteral("antidisestablishmentarianism"),
                               QStringLiteral("supercalifragilisticexpialidocious"),
                               QStringLiteral("hippopotomonstrosesquippedaliophobia"),
                               QStringLiteral("counterrevolutionaries")};

std::pair<QString, qsizetype> worstOf(NativeBARTG2P& g2p)
{
    std::pair<QString, qsizetype> worst{QString(), -1};
    for (const QString& word : longWords) {
        const auto phonemes = g2p.decode(word, CancellationToken());
        if (phonemes && phonemes->size() > worst.second)
            worst = {word, phonemes->size()};
    }
    return worst;
}

// The benchmark's dialect (its argument: 0 US, 1 GB) and trained speller; none, with the benchmark
// skipped, when the built models are missing or do not match their pins.
std::optional<TrainedSpeller> trainedFor(benchmark::State& state)
{
    auto speller = trained(state.range(0) != 0);
    if (!speller)
        state.SkipWithError("the built trained models are missing or do not match their pins");
    return speller;
}

void trainedWorstWord(benchmark::State& state)
{
    const bool british = state.range(0) != 0;
    auto speller = trainedFor(state);
    if (!speller)
        return;
    const auto [word, phonemes] = worstOf(*speller->g2p);
    for (auto _ : state) {
        auto spelled = speller->g2p->decode(word, CancellationToken());
        if (!spelled) {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(spelled->data());
    }
    state.SetLabel(QStringLiteral("%1: %2, %3 phonemes, %4 decoder runs")
                       .arg(british ? u"GB" : u"US", word)
                       .arg(phonemes)
                       .arg(phonemes + 2)
                       .toStdString());
}
BENCHMARK(trainedWorstWord)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void trainedBareDecoderRuns(benchmark::State& state)
{
    const bool british = state.range(0) != 0;
    auto speller = trainedFor(state);
    if (!speller)
        return;
    auto encoder = ONNXSession::fromBytes(speller->encoder);
    auto decoder = ONNXSession::fromBytes(speller->decoder);
    if (!encoder || !decoder) {
        state.SkipWithError("the trained models did not open");
        return;
    }
    const auto [word, phonemes] = worstOf(*speller->g2p);
    // The word's own encoder output (its letters' ids are their places in the configuration's
    // graphemes); the decoder is fed the start id and then a valid phoneme id.
    const QString graphemes = speller->g2p->configuration().graphemeChars.mid(4);
    std::vector<std::int64_t> ids{1};
    for (qsizetype i = 0; i < word.size(); ++i)
        ids.push_back(4 + graphemes.indexOf(word[i]));
    ids.push_back(2);
    auto hidden =
        (*encoder)->run({{QStringLiteral("input_ids"), ONNXTensor::fromInt64(ids, {1, std::int64_t(ids.size())})}},
                        {QStringLiteral("encoder_hidden_states")});
    if (!hidden) {
        state.SkipWithError("the encoder did not run");
        return;
    }
    const ONNXTensor states = hidden->value(QStringLiteral("encoder_hidden_states"));
    for (auto _ : state) {
        std::vector<std::int64_t> sequence{1};
        for (qsizetype run = 0; run < phonemes + 2; ++run) {
            auto logits = (*decoder)->run({{QStringLiteral("decoder_input_ids"),
                                            ONNXTensor::fromInt64(sequence, {1, std::int64_t(sequence.size())})},
                                           {QStringLiteral("encoder_hidden_states"), states}},
                                          {QStringLiteral("logits")});
            benchmark::DoNotOptimize(logits);
            sequence.push_back(sequence.size() == 1 ? 1 : 5);
        }
    }
    state.SetLabel(QStringLiteral("%1: %2 decoder runs").arg(british ? u"GB" : u"US").arg(phonemes + 2).toStdString());
}
BENCHMARK(trainedBareDecoderRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
