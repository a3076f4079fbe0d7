#pragma once

// SelectedPackEngine: what every engine over one installed language pack shares. The pack as the
// catalogue selected it, its models folder and its front end; the pack's one voice; and the
// checks a request passes before any work starts. Each engine keeps its own identifier, its
// preparation, its synthesis and the classification of its failures.

#include "speech/engine/engine_error.h"
#include "speech/engine/tts_engine.h"
#include "speech/engine/voice_pack_catalogue.h"
#include "speech/optional/optional_language_phonemizer.h"

#include <QUrl>

#include <optional>

namespace lumavoce {

class SelectedPackEngine : public TTSEngine {
public:
    QList<TTSVoice> availableVoices() const override;
    std::optional<QString> defaultVoiceID() const override;
    TTSEngineCapabilities capabilities() const override;

protected:
    // Longer passages (in UTF-16 units) are refused before the front end sees them.
    static constexpr qsizetype maximumTextLength = 480;

    SelectedPackEngine(SelectedLanguagePack selection, QUrl modelsURL, OptionalLanguagePhonemizerRef frontend);

    // Whether an engine of `kind` may run `selection`: a pack of that kind, exactly as its
    // catalogue `entry` gives it.
    static bool matchesCatalogue(const SelectedLanguagePack& selection, LanguagePackEngineKind kind,
                                 const std::optional<SelectedLanguagePack>& entry);

    // Why `request` cannot run, in this order: a rate outside 0.5–2, another voice, no text, too
    // long a text, an engine not yet `prepared`. Nothing when it may run.
    std::optional<EngineError> refusal(const TTSRequest& request, bool prepared) const;

    const SelectedLanguagePack& selection() const { return m_selection; }
    const QUrl& modelsURL() const { return m_modelsURL; }
    const OptionalLanguagePhonemizerRef& frontend() const { return m_frontend; }

private:
    SelectedLanguagePack m_selection;
    QUrl m_modelsURL;
    OptionalLanguagePhonemizerRef m_frontend;
};

} // namespace lumavoce
