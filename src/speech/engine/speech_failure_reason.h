#pragma once

// SpeechFailureReason: the classified reason of a speech failure, the only thing about an engine
// failure that reaches the player. Each case has a stable dotted code (written into diagnostics
// and failure records, and used as its hash) and one user message.

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumavoce {

class EngineError;

enum class SpeechFailureReason : std::uint8_t {
    noVoice,
    noAudio,
    passageTooLong,
    voiceUnavailable,
    assetsUnavailable,
    assetsInvalid,
    modelIncompatible,
    unsupportedText,
    unsupportedPronunciation,
    pronunciationRuntimeFailure,
    pronunciationInvalidOutput,
    unsupportedVoice,
    invalidVoiceData,
    synthesisRuntimeFailure,
    synthesisInvalidOutput,
    invalidRate,
    audioOutputUnavailable,
    unknownEngineFailure,
    languageSelectionRequired,
    // Linux only: the built-in voice's model was never downloaded (scripts/setup --neural-voice).
    voiceNotInstalled,
};

inline constexpr int speechFailureReasonCount = 20;

// The stable code, such as "voice.none".
QString rawValue(SpeechFailureReason reason);

// The user message, a whole sentence.
QString message(SpeechFailureReason reason);

// True when the message alone tells the listener what happened and what to do about it (a voice
// that is not installed): the player then shows it plainly, without page, passage or diagnostic
// code.
bool isRemediedByListener(SpeechFailureReason reason);

// The case whose code equals `code` exactly (case-sensitive, no trimming), else none.
std::optional<SpeechFailureReason> speechFailureReasonFromRawValue(const QString& code);

// Default classification: a SpeechError maps to the reason at the same position, any other
// error to unknownEngineFailure.
SpeechFailureReason fromSpeechError(const EngineError& error);

// The same test, but any other error gives none, so the caller can continue with its own mapping.
std::optional<SpeechFailureReason> fromSpeechErrorIfAny(const EngineError& error);

inline size_t qHash(SpeechFailureReason reason, size_t seed = 0) noexcept
{
    return ::qHash(rawValue(reason), seed);
}

} // namespace lumavoce
