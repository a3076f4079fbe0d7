#pragma once

// The failure vocabulary of playback: where it failed, the record shown in diagnostics, and the
// error a pipeline run ends with.

#include "speech/engine/speech_failure_reason.h"

#include <QString>

#include <cstdint>

namespace lumavoce {

enum class SpeechFailureStage : std::uint8_t {
    enginePreparation,
    engineSynthesis,
    engineOutput,
    audioActivation,
    audioScheduling,
    playerPipeline,
};

// The stage's code, such as "engine.synthesize".
QString rawValue(SpeechFailureStage stage);
bool isEngineStage(SpeechFailureStage stage);
bool isAudioStage(SpeechFailureStage stage);

struct SpeechFailureRecord {
    SpeechFailureStage stage = SpeechFailureStage::playerPipeline;
    SpeechFailureReason reason = SpeechFailureReason::unknownEngineFailure;
    // 1-based.
    qint64 pageNumber = 1;
    // 1-based: the segment index plus 1.
    qint64 passageNumber = 1;

    // The stage's code, "/" and the reason's code: "engine.synthesize/voice.unavailable".
    QString diagnosticCode() const;
    bool operator==(const SpeechFailureRecord&) const = default;
};

struct PipelineFailure {
    SpeechFailureStage stage = SpeechFailureStage::playerPipeline;
    SpeechFailureReason reason = SpeechFailureReason::unknownEngineFailure;
    qint64 segmentIndex = 0;

    bool operator==(const PipelineFailure&) const = default;
};

} // namespace lumavoce
