#include "speech/engine/unresolved_language_engine.h"

#include "speech/engine/speech_error.h"

namespace lumavoce {

QString UnresolvedLanguageEngine::identifier() const
{
    return QStringLiteral("language.selection.required");
}

QString UnresolvedLanguageEngine::displayName() const
{
    return QStringLiteral("Reading language");
}

QList<TTSVoice> UnresolvedLanguageEngine::availableVoices() const
{
    return {};
}

std::optional<QString> UnresolvedLanguageEngine::defaultVoiceID() const
{
    return std::nullopt;
}

TTSEngineCapabilities UnresolvedLanguageEngine::capabilities() const
{
    return {};
}

// Callers are on the GUI thread already, so both operations complete there without suspending.
QCoro::Task<Status<EngineError>> UnresolvedLanguageEngine::prepare()
{
    co_return fail(EngineError(SpeechError::unavailable));
}

QCoro::Task<Result<TTSAudioChunk, EngineError>> UnresolvedLanguageEngine::synthesize(TTSRequest)
{
    co_return fail(EngineError(SpeechError::unavailable));
}

void UnresolvedLanguageEngine::cancel()
{
}

SpeechFailureReason UnresolvedLanguageEngine::failureReason(const EngineError&) const
{
    return SpeechFailureReason::languageSelectionRequired;
}

} // namespace lumavoce
