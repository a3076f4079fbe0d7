#pragma once

// Joins the two separately synthesised parts of one passage (a speaker label and the speech that
// follows) with a natural pause: the silence at the seam is trimmed to a short guard on each
// side and padded with zeros so that at least 0.2 s of silence separates the parts.

#include "foundation/cancellation.h"
#include "speech/engine/optional_speech_failure.h"
#include "speech/engine/tts_audio_chunk.h"

#include <QList>

#include <utility>

namespace lumavoce {

struct SpeechBenchmark {
    enum class Edge { start, end };

    // (trim, keep) at one edge: how many samples may be removed there, and how many silent
    // samples then remain before the first sound. `rate` must be one that joinChunkAudio accepts.
    static std::pair<qsizetype, qsizetype> edgeSilence(const QList<float>& samples, Edge edge, double rate);

    // The first part, the zeros of the pause and the second part, at the common rate. Refuses
    // (OptionalSpeechError::invalidAudio) rates other than 16000, 22050 or 24000 Hz or differing
    // rates, empty parts, parts or results over 120 s and non-finite samples; checks for
    // cancellation on entry and before building the result.
    static Result<TTSAudioChunk, OptionalSpeechFailure> joinChunkAudio(const QList<float>& first,
                                                                       const QList<float>& second, double firstRate,
                                                                       double secondRate,
                                                                       const CancellationToken& token);
};

} // namespace lumavoce
