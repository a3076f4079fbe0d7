#pragma once

// A system speech synthesiser whose voices and answers the test decides.

#include "platform/synth/system_speech_synthesizer.h"

#include <QHash>
#include <QList>

#include <atomic>
#include <vector>

namespace lumavoce::testing {

// A synthesiser whose voices and answers the test decides.
class ScriptedSynthesizer final : public SystemSpeechSynthesizer {
public:
    QList<SystemVoiceDescription> installed;
    // When set, write() answers at once with one 0.1 s buffer and the end marker.
    bool answers = true;
    QList<SynthesisUtterance> utterances;
    std::vector<SynthesisBufferCallback> callbacks;
    int stops = 0;
    // The language changes a voice makes on any text; none for voices not listed.
    QHash<QString, QStringList> switches;
    // Voices whose language check fails to load them.
    QStringList unloadable;
    mutable std::atomic<int> switchQueries = 0;

    QList<SystemVoiceDescription> voices() const override { return installed; }
    SpeechRateRange rateRange() const override { return {80, 175, 450}; }
    std::optional<QStringList> languageSwitches(const QString& voiceIdentifier, const QString&) const override
    {
        ++switchQueries;
        if (unloadable.contains(voiceIdentifier))
            return std::nullopt;
        return switches.value(voiceIdentifier);
    }
    void write(const SynthesisUtterance& utterance, SynthesisBufferCallback callback) override
    {
        utterances.append(utterance);
        callbacks.push_back(callback);
        if (answers)
            speak(callback, 2205);
    }
    void stopSpeaking() override { ++stops; }

    static void speak(const SynthesisBufferCallback& callback, qsizetype frames)
    {
        const std::vector<qint16> samples(frames, 8192);
        callback({22050, frames, nullptr, samples.data()});
        callback({22050, 0, nullptr, nullptr});
    }
};

} // namespace lumavoce::testing
