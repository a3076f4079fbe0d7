#pragma once

// The system speech synthesiser: the installed voices, and rendering of one utterance into PCM
// buffers delivered through a callback. The system-voice engine works only through this
// interface, so tests can stand a scripted synthesiser in for the real one.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

struct SystemVoiceLanguage {
    // A language name as the synthesiser reports it ("en-gb", "zh", "en-gb-x-rp").
    QString tag;
    // Higher is better.
    int quality = 0;

    bool operator==(const SystemVoiceLanguage&) const = default;
};

struct SystemVoiceDescription {
    // Unique among the installed voices; selects the voice for an utterance.
    QString identifier;
    QString name;
    // The languages the voice may read, in the order the synthesiser lists them.
    QList<SystemVoiceLanguage> languages;
    bool isNovelty = false;
    bool isPersonal = false;

    bool operator==(const SystemVoiceDescription&) const = default;
};

// Speaking rates in the synthesiser's own unit.
struct SpeechRateRange {
    float minimum = 0;
    float normal = 0;
    float maximum = 0;
};

struct SynthesisUtterance {
    QString voiceIdentifier;
    // Plain text: never interpreted as markup or phoneme input.
    QString text;
    // In the synthesiser's unit, within its rate range.
    float rate = 0;
};

// One buffer of mono PCM. Exactly one of the two sample pointers is set when frameLength > 0;
// a buffer with frameLength 0 is the end marker of the utterance. The pointers are valid only
// during the callback that receives the buffer.
struct SynthesizedAudioBuffer {
    double sampleRate = 0;
    qsizetype frameLength = 0;
    const float* floatSamples = nullptr;
    const qint16* int16Samples = nullptr;
};

// Called on the synthesiser's own thread, one buffer at a time, in order.
using SynthesisBufferCallback = std::function<void(const SynthesizedAudioBuffer&)>;

class SystemSpeechSynthesizer {
public:
    virtual ~SystemSpeechSynthesizer() = default;

    // The installed voices, read afresh on every call. Any thread.
    virtual QList<SystemVoiceDescription> voices() const = 0;
    virtual SpeechRateRange rateRange() const = 0;

    // Starts rendering and returns at once. The callback receives the utterance's buffers and
    // then the end marker, unless the utterance is stopped first.
    virtual void write(const SynthesisUtterance& utterance, SynthesisBufferCallback callback) = 0;

    // The languages the synthesiser changes to while it reads `text` with a voice, in order, the
    // change back included: espeak-ng names characters its own language cannot read in another
    // language ("Chinese letter" in English for a Japanese voice's kanji). Empty when the voice
    // reads the whole text in its own language; none when the voice cannot be loaded. Blocks
    // while another call holds the synthesiser: never call it on the GUI thread.
    virtual std::optional<QStringList> languageSwitches(const QString& voiceIdentifier, const QString& text) const = 0;

    // Stops every utterance of this synthesiser at once. When it returns, no callback of those
    // utterances is running and none will run again. Never waits for rendering to finish.
    virtual void stopSpeaking() = 0;
};

// A synthesiser on the process-wide espeak-ng service. Each engine holds its own; stopping one
// does not touch the utterances of another.
std::shared_ptr<SystemSpeechSynthesizer> makeSystemSpeechSynthesizer();

} // namespace lumavoce
