/*
 * Answers the engine questions that need only the stored pack selection, and screens requests. An
 * engine built on this class, such as the Kokoro one, matches its selection against the catalogue
 * before construction and later calls the refusal check with its own prepared state.
 */
#include "speech/optional/selected_pack_engine.h"

#include "speech/engine/optional_speech_error.h"
#include "speech/engine/speech_error.h"

#include <cmath>

namespace lumavoce {

SelectedPackEngine::SelectedPackEngine(SelectedLanguagePack selection, QUrl modelsURL,
                                       OptionalLanguagePhonemizerRef frontend)
    : m_selection(std::move(selection))
    , m_modelsURL(std::move(modelsURL))
    , m_frontend(std::move(frontend))
{
}

QList<TTSVoice> SelectedPackEngine::availableVoices() const
{
    return {TTSVoice{m_selection.voiceID, m_selection.voiceName, m_selection.languageCode, identifier()}};
}

std::optional<QString> SelectedPackEngine::defaultVoiceID() const
{
    return m_selection.voiceID;
}

TTSEngineCapabilities SelectedPackEngine::capabilities() const
{
    return {true, true};
}

bool SelectedPackEngine::matchesCatalogue(const SelectedLanguagePack& selection, LanguagePackEngineKind kind,
                                          const std::optional<SelectedLanguagePack>& entry)
{
    // A missing entry gives false before it can be dereferenced.
    return selection.engineKind == kind && entry && *entry == selection;
}

std::optional<EngineError> SelectedPackEngine::refusal(const TTSRequest& request, bool prepared) const
{
    // NaN fails both range comparisons and would slip through without the finiteness test. The
    // limits 0.5 and 2.0 themselves pass.
    if (!std::isfinite(request.rate) || request.rate < 0.5f || request.rate > 2.0f)
        return OptionalSpeechError::invalidRate;
    if (request.voiceID && *request.voiceID != m_selection.voiceID)
        return OptionalSpeechError::invalidSelection;
    if (request.text.trimmed().isEmpty())
        return SpeechError::noAudio;
    // Counts the untrimmed text: 479 letters and two spaces make 481 and are refused.
    if (request.text.size() > maximumTextLength)
        return SpeechError::tooLong;
    if (!prepared)
        return OptionalSpeechError::notPrepared;
    return std::nullopt;
}

} // namespace lumavoce
