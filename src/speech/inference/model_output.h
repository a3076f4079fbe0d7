#pragma once

// Checks shared by the sessions that run voice models: the output shape of a Piper voice and the
// audio level rule applied to every model run's samples.

#include "foundation/cancellation.h"
#include "speech/engine/optional_speech_error.h"

#include <QList>

#include <cstdint>
#include <optional>
#include <vector>

namespace lumavoce {

// The sample count of a Piper "output" tensor: the voice's rate must be 16000 or 22050 Hz and the
// shape exactly [1, 1, 1, n] with 1 <= n <= 120 x rate; else OptionalSpeechError::invalidAudio.
Result<qsizetype, OptionalSpeechError> checkPiperOutputTensor(const std::vector<std::int64_t>& shape,
                                                              qint64 sampleRate);

// The gain of the audio level rule: min(0.95 / peak, 0.075 / RMS) in double precision, as a float.
// None when the peak or the RMS is zero or not finite (silent or broken output).
std::optional<float> audioLevelGain(const QList<float>& samples);

// Multiplies every sample by `gain`, checking for cancellation before the samples at indices 0,
// 4096, 8192 and so on.
Status<CancellationError> applyGain(QList<float>& samples, float gain, const CancellationToken& token);

} // namespace lumavoce
