/*
 * Forwards voice, language and rendering requests to the process-wide espeak-ng service and keeps
 * only what it needs to stop its own utterances. write() makes a handle around the callback,
 * remembers it weakly and passes the owning pointer on with the job. stopSpeaking() then stops
 * whichever of those handles still exist, so utterances of other synthesisers are untouched.
 */
#include "platform/synth/espeak_service.h"
#include "platform/synth/system_speech_synthesizer.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>
#include <vector>

namespace lumavoce {

namespace {

class EspeakSpeechSynthesizer final : public SystemSpeechSynthesizer {
public:
    ~EspeakSpeechSynthesizer() override { stopSpeaking(); }

    QList<SystemVoiceDescription> voices() const override { return EspeakService::instance().voices(); }

    SpeechRateRange rateRange() const override
    {
        return {float(espeakRATE_MINIMUM), float(espeakRATE_NORMAL), float(espeakRATE_MAXIMUM)};
    }

    std::optional<QStringList> languageSwitches(const QString& voiceIdentifier, const QString& text) const override
    {
        return EspeakService::instance().languageSwitches(voiceIdentifier, text);
    }

    void write(const SynthesisUtterance& utterance, SynthesisBufferCallback callback) override
    {
        auto handle = std::make_shared<EspeakUtteranceHandle>(std::move(callback));
        {
            std::lock_guard lock(m_mutex);
            // Forget handles that are done with.
            std::erase_if(m_handles, [](const std::weak_ptr<EspeakUtteranceHandle>& weak) { return weak.expired(); });
            // Listed before submit(), so a stopSpeaking() on another thread finds the utterance
            // however early its rendering starts.
            m_handles.push_back(handle);
        }
        EspeakService::instance().submit(utterance, std::move(handle));
    }

    void stopSpeaking() override
    {
        std::vector<std::weak_ptr<EspeakUtteranceHandle>> handles;
        {
            std::lock_guard lock(m_mutex);
            // Taking the list out lets the handles be stopped without m_mutex held: stop() may
            // wait for a running callback, and that callback may itself call write().
            handles.swap(m_handles);
        }
        for (const auto& weak : handles) {
            if (const auto handle = weak.lock())
                handle->stop();
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<EspeakUtteranceHandle>> m_handles;
};

} // namespace

std::shared_ptr<SystemSpeechSynthesizer> makeSystemSpeechSynthesizer()
{
    return std::make_shared<EspeakSpeechSynthesizer>();
}

} // namespace lumavoce
