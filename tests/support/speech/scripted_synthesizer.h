#pragma once

// A system speech synthesiser whose voices and answers the test decides.

#include "platform/synth/system_speech_synthesizer.h"

#include <QList>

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

    QList<SystemVoiceDescription> voices() const override { return installed; }
    SpeechRateRange rateRange() const override { return {80, 175, 450}; }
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
