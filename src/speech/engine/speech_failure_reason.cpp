/*
 * Translates failure reasons to their codes and messages, codes back to reasons, and engine errors
 * to reasons. One table, indexed by the enumeration's numeric value, serves both directions, so
 * its rows must stay in the order of the cases. The error mapping relies on position too: the
 * first four reasons must match the cases of SpeechError one for one.
 */
#include "speech/engine/speech_failure_reason.h"

#include "speech/engine/engine_error.h"
#include "speech/engine/speech_error.h"

#include <array>

namespace lumavoce {

namespace {

// One table row. A new case needs a row and a higher count together: with too few rows the code
// still compiles and the last entries hold null pointers.
struct ReasonText {
    const char* code;
    const char* message;
};

// Indexed by the case's position.
constexpr std::array<ReasonText, speechFailureReasonCount> reasonTexts{{
    {"voice.none", "No usable system voice is installed for this reading language."},
    {"audio.empty", "The speech engine produced no usable audio."},
    {"passage.too_long", "This passage exceeds the safe speech limit."},
    {"voice.unavailable", "The selected voice is unavailable."},
    {"assets.unavailable", "The on-device speech assets are unavailable."},
    {"assets.invalid", "The on-device speech assets failed validation."},
    {"model.incompatible", "The on-device speech model is incompatible with this build."},
    {"pronunciation.unsupported_text", "This passage contains text the pronunciation system cannot safely process."},
    {"pronunciation.unsupported_output",
     "The pronunciation result contains a sound the speech model does not support."},
    {"pronunciation.runtime_failure", "The on-device pronunciation model could not run."},
    {"pronunciation.invalid_output", "The on-device pronunciation model returned invalid output."},
    {"voice.unsupported", "The selected voice is not included in this build."},
    {"voice.invalid_data", "The selected voice data failed validation."},
    {"synthesis.runtime_failure", "The on-device speech model could not run."},
    {"synthesis.invalid_output", "The on-device speech model returned invalid audio."},
    {"rate.invalid", "The selected playback speed is outside the supported range."},
    {"audio.output_unavailable", "Audio output could not start."},
    {"engine.unknown", "The speech engine reported an unclassified failure."},
    {"language.choice_required", "Choose this document's reading language in Settings before starting speech."},
    {"voice.not_installed",
     "The natural voice is not installed. To get it, run scripts/setup --neural-voice in "
     "Lumavoce's source folder and build again."},
}};

// The index is not checked, so the reason must be one of the declared cases.
const ReasonText& textOf(SpeechFailureReason reason)
{
    return reasonTexts[static_cast<std::size_t>(reason)];
}

} // namespace

// The hash of a reason is computed from this text, so it builds a string on each call.
QString rawValue(SpeechFailureReason reason)
{
    return QString::fromLatin1(textOf(reason).code);
}

QString message(SpeechFailureReason reason)
{
    return QString::fromLatin1(textOf(reason).message);
}

// A newly added reason answers false until it is named here.
bool isRemediedByListener(SpeechFailureReason reason)
{
    return reason == SpeechFailureReason::voiceNotInstalled;
}

std::optional<SpeechFailureReason> speechFailureReasonFromRawValue(const QString& code)
{
    for (std::size_t i = 0; i < reasonTexts.size(); ++i) {
        // The row number is the reason: "audio.empty" matches at index 1, which is noAudio. An
        // empty or unknown code matches no row.
        if (code == QLatin1String(reasonTexts[i].code))
            return static_cast<SpeechFailureReason>(i);
    }
    return std::nullopt;
}

std::optional<SpeechFailureReason> fromSpeechErrorIfAny(const EngineError& error)
{
    // Matches the exact wrapped type, so an OptionalSpeechError gives none although its cases have
    // positions as well. SpeechError::tooLong, at position 2, becomes passageTooLong.
    const auto* speechError = error.as<SpeechError>();
    if (!speechError)
        return std::nullopt;
    // The first four reasons correspond to SpeechError's cases by position.
    return static_cast<SpeechFailureReason>(static_cast<std::uint8_t>(*speechError));
}

// A cancellation error also ends up as unknownEngineFailure here, so callers that treat it
// differently must test for it first.
SpeechFailureReason fromSpeechError(const EngineError& error)
{
    return fromSpeechErrorIfAny(error).value_or(SpeechFailureReason::unknownEngineFailure);
}

} // namespace lumavoce
