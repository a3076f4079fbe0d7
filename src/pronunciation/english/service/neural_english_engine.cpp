#include "pronunciation/english/service/neural_english_engine.h"

#include "pronunciation/english/service/native_english_phonemizer.h"

namespace lumavoce {

std::shared_ptr<ONNXKokoroEngine> makeNeuralEnglishEngine()
{
    return ONNXKokoroEngine::create(NativeEnglishPhonemizer::shared());
}

} // namespace lumavoce
