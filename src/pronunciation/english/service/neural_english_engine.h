#pragma once

// The built-in English neural engine of the application, over the process's English phonemizer.

#include "speech/english/onnx_kokoro_engine.h"

#include <memory>

namespace lumavoce {

std::shared_ptr<ONNXKokoroEngine> makeNeuralEnglishEngine();

} // namespace lumavoce
