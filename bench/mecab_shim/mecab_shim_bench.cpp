// Analysis into JSON against the bare analysis it is built on: the same text through the same
// tiny dictionary, once walking MeCab's node list alone and once through the shim.

#include "platform/mecab/mecab_shim.h"

#include <benchmark/benchmark.h>
#include <mecab.h>

#include <memory>
#include <string>

namespace {

const char* const dictionary = LUMAVOCE_FIXTURE_DIR "/mecab-unidic";

// 49152 bytes of Japanese text, well within the shim's token cap.
std::string text()
{
    const std::string piece = "猫はアイウエオカキクケコサシスセソ。犬です。";
    std::string out;
    while (out.size() + piece.size() <= 49152)
        out += piece;
    out.append(49152 - out.size(), ' ');
    return out;
}

void nodeWalk(benchmark::State& state)
{
    const std::string input = text();
    std::unique_ptr<MeCab::Tagger> tagger(MeCab::createTagger((std::string("-r /dev/null -d ") + dictionary).c_str()));
    if (!tagger) {
        state.SkipWithError("dictionary did not open");
        return;
    }
    for (auto _ : state) {
        size_t bytes = 0;
        for (const MeCab::Node* node = tagger->parseToNode(input.data(), input.size()); node; node = node->next)
            bytes += node->length + std::char_traits<char>::length(node->feature);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void shimJson(benchmark::State& state)
{
    const std::string input = text();
    mecab_shim* shim = mecab_shim_create(dictionary);
    if (!shim) {
        state.SkipWithError("dictionary did not open");
        return;
    }
    for (auto _ : state) {
        char* json = mecab_shim_parse_json(shim, input.data(), input.size());
        if (!json) {
            state.SkipWithError("analysis refused");
            break;
        }
        benchmark::DoNotOptimize(json);
        mecab_shim_free(json);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    mecab_shim_destroy(shim);
}

} // namespace

BENCHMARK(nodeWalk);
BENCHMARK(shimJson);
