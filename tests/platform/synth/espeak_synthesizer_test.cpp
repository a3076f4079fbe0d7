/*
 * Renders real speech through the synthesizer from makeSystemSpeechSynthesizer and checks its
 * voice list, its audio and how utterances end. A typical test finds a voice with findVoice,
 * passes its identifier, a text and a rate to write along with a Collected callback, then blocks
 * until the zero-frame buffer that marks the end. Callbacks may run on another thread, so they
 * lock a mutex before touching what they share with the test, and waits have a time limit. Voice
 * pointers and callbacks refer to local variables, which must stay alive while those are in use.
 */
#include "platform/synth/system_speech_synthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>

namespace lumavoce {
namespace {

using namespace std::chrono_literals;

// Collects one utterance's buffers; waits, bounded, for its end marker.
struct Collected {
    // Guards the fields below while a rendering may still be delivering buffers.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<qint16> samples;
    double sampleRate = 0;
    // Counts buffers with audio only; the end marker sets ended instead.
    int buffers = 0;
    bool ended = false;

    // The callback keeps a bare pointer to this object, so the object must stay in place until the
    // utterance has ended or been stopped.
    SynthesisBufferCallback callback()
    {
        return [this](const SynthesizedAudioBuffer& buffer) {
            std::lock_guard lock(mutex);
            if (buffer.frameLength == 0) {
                ended = true;
            } else {
                ++buffers;
                sampleRate = buffer.sampleRate;
                EXPECT_NE(buffer.int16Samples, nullptr);
                // Samples are copied out during the call, so nothing here depends on the buffer's
                // memory afterwards.
                samples.insert(samples.end(), buffer.int16Samples, buffer.int16Samples + buffer.frameLength);
            }
            // Notified for audio and for the end marker alike, since waitForBuffers watches both.
            changed.notify_all();
        };
    }
    // Returns false if the timeout passes without an end marker.
    bool waitForEnd(std::chrono::milliseconds timeout = 30s)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [this] { return ended; });
    }
    // Also returns true once the utterance has ended, so a short one does not use up the timeout.
    // True therefore does not prove that count buffers arrived.
    bool waitForBuffers(int count, std::chrono::milliseconds timeout = 30s)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return buffers >= count || ended; });
    }
};

// Compares only a voice's first language, so a voice that lists the tag further down is not found.
// The result points into the caller's list, or is null when nothing matches; keep the list in a
// named variable for as long as the pointer is used.
const SystemVoiceDescription* findVoice(const QList<SystemVoiceDescription>& voices, const QString& language)
{
    for (const SystemVoiceDescription& voice : voices) {
        if (!voice.languages.isEmpty() && voice.languages.front().tag == language)
            return &voice;
    }
    return nullptr;
}

TEST(EspeakSynthesizer, ListsVoicesWithLanguagesAndQualities)
{
    const auto synthesizer = makeSystemSpeechSynthesizer();
    const QList<SystemVoiceDescription> voices = synthesizer->voices();
    ASSERT_FALSE(voices.isEmpty());
    const SystemVoiceDescription* american = findVoice(voices, "en-us");
    ASSERT_NE(american, nullptr);
    EXPECT_FALSE(american->name.isEmpty());
    EXPECT_FALSE(american->isNovelty);
    // Listed under its own name first, then the broader language at a lower quality.
    ASSERT_GE(american->languages.size(), 2);
    EXPECT_EQ(american->languages[1].tag, "en");
    EXPECT_GT(american->languages[0].quality, american->languages[1].quality);
    for (const SystemVoiceDescription& voice : voices)
        EXPECT_FALSE(voice.identifier.startsWith("mb/")) << voice.identifier.toStdString();

    const SpeechRateRange rates = synthesizer->rateRange();
    // The normal rate lies strictly inside the range, leaving room to go both slower and faster.
    EXPECT_LT(rates.minimum, rates.normal);
    EXPECT_LT(rates.normal, rates.maximum);
}

// espeak-ng's Cantonese voices declare "yue" (or "zh-yue"); each also declares "zh-HK", the tag of
// Cantonese books, right after it and at the same quality.
TEST(EspeakSynthesizer, CantoneseVoicesAlsoDeclareHongKongChinese)
{
    const QList<SystemVoiceDescription> voices = makeSystemSpeechSynthesizer()->voices();
    int cantonese = 0;
    for (const SystemVoiceDescription& voice : voices) {
        const auto declared = std::find_if(voice.languages.cbegin(), voice.languages.cend(), [](const auto& language) {
            return language.tag == u"yue" || language.tag == u"zh-yue";
        });
        // A voice with neither Cantonese tag must not claim "zh-HK" at all, or Cantonese books
        // could be given to the wrong voice.
        if (declared == voice.languages.cend()) {
            for (const SystemVoiceLanguage& language : voice.languages)
                EXPECT_NE(language.tag, "zh-HK") << voice.identifier.toStdString();
            continue;
        }
        ++cantonese;
        // Stepping forward is valid because declared is not the end here, but the result may be,
        // so it is checked before use.
        const auto next = std::next(declared);
        ASSERT_NE(next, voice.languages.cend()) << voice.identifier.toStdString();
        EXPECT_EQ(next->tag, "zh-HK") << voice.identifier.toStdString();
        EXPECT_EQ(next->quality, declared->quality);
        // Exactly one entry: a voice that declares both Cantonese tags must not list "zh-HK"
        // twice.
        EXPECT_EQ(std::count_if(voice.languages.cbegin(), voice.languages.cend(),
                                [](const auto& language) { return language.tag == u"zh-HK"; }),
                  1);
    }
    // Without this the test would pass on a list that has no Cantonese voice.
    EXPECT_GE(cantonese, 1);
}

TEST(EspeakSynthesizer, RendersStopsAndRendersAgain)
{
    const auto synthesizer = makeSystemSpeechSynthesizer();
    const QList<SystemVoiceDescription> voices = synthesizer->voices();
    const SystemVoiceDescription* voice = findVoice(voices, "en-us");
    ASSERT_NE(voice, nullptr);
    const float rate = synthesizer->rateRange().normal;

    Collected first;
    synthesizer->write({voice->identifier, "Hello there, reader.", rate}, first.callback());
    ASSERT_TRUE(first.waitForEnd());
    EXPECT_EQ(first.sampleRate, 22050);
    // About a second of speech.
    EXPECT_GT(first.samples.size(), 22050u / 2);
    EXPECT_LT(first.samples.size(), 22050u * 5);

    // A long passage stopped after its first buffer delivers nothing more, not even its end.
    QString longText;
    // Two hundred sentences make it very likely that the rendering is still going when its first
    // buffer arrives.
    for (int index = 0; index < 200; ++index)
        longText += "This sentence goes on and on so that the rendering takes a while. ";
    Collected stopped;
    synthesizer->write({voice->identifier, longText, rate}, stopped.callback());
    ASSERT_TRUE(stopped.waitForBuffers(1));
    synthesizer->stopSpeaking();
    // Read after stopSpeaking has returned, since more buffers may have arrived between the first
    // one and the stop.
    const int buffersAtStop = stopped.buffers;
    Collected after;
    // The second utterance shows that the synthesizer still works, and it also gives the stopped
    // one time to deliver something late before its counters are compared.
    synthesizer->write({voice->identifier, "Again.", rate}, after.callback());
    ASSERT_TRUE(after.waitForEnd());
    EXPECT_FALSE(after.samples.empty());
    EXPECT_EQ(stopped.buffers, buffersAtStop);
    EXPECT_FALSE(stopped.ended);
}

TEST(EspeakSynthesizer, VoiceListStaysAvailableDuringARendering)
{
    const auto synthesizer = makeSystemSpeechSynthesizer();
    const QList<SystemVoiceDescription> voices = synthesizer->voices();
    const SystemVoiceDescription* voice = findVoice(voices, "en-us");
    ASSERT_NE(voice, nullptr);

    // The first buffer's callback holds the rendering (and so espeak-ng) until released.
    std::mutex mutex;
    std::condition_variable changed;
    bool inCallback = false;
    bool released = false;
    synthesizer->write({voice->identifier, "A sentence to hold.", 175}, [&](const SynthesizedAudioBuffer&) {
        // The lock is given up while waiting below, which is what lets the test thread see
        // inCallback and set released.
        std::unique_lock lock(mutex);
        inCallback = true;
        changed.notify_all();
        changed.wait_for(lock, 20s, [&] { return released; });
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return inCallback; }));
    }
    // Asked for while the callback is still waiting, and expected to equal the list read before
    // the rendering began.
    const QList<SystemVoiceDescription> during = synthesizer->voices();
    bool stillHeld = false;
    {
        std::lock_guard lock(mutex);
        stillHeld = !released;
        released = true;
    }
    changed.notify_all();
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(during, voices);
    // The callback refers to locals that are destroyed before the synthesizer, so the rendering is
    // stopped first.
    synthesizer->stopSpeaking();
}

TEST(EspeakSynthesizer, TextCannotCarryEmbeddedCommands)
{
    // U+0001 "0A" is espeak-ng's command for volume 0; it must neither silence this utterance
    // nor the ones after it. A NUL must not end the text early.
    const auto synthesizer = makeSystemSpeechSynthesizer();
    const QList<SystemVoiceDescription> voices = synthesizer->voices();
    const SystemVoiceDescription* voice = findVoice(voices, "en-us");
    ASSERT_NE(voice, nullptr);
    // Gives 0 for an utterance without samples, so missing audio fails the loudness check just as
    // silence does.
    const auto peak = [](const std::vector<qint16>& samples) {
        int loudest = 0;
        for (const qint16 sample : samples)
            loudest = std::max(loudest, std::abs(int(sample)));
        return loudest;
    };
    // The order matters: the plain text comes right after the one with the command, so a volume
    // change that outlasted its utterance would show there.
    const QString texts[] = {
        QStringLiteral(u"\u0001"
                       "0A Hello there, reader."),
        QStringLiteral("Hello there, reader."),
        QString(QChar(0x0000)) + QStringLiteral("Hello there, reader."),
    };
    for (const QString& text : texts) {
        // A fresh collector for each text, so the peak is that of one utterance alone.
        Collected result;
        synthesizer->write({voice->identifier, text, synthesizer->rateRange().normal}, result.callback());
        ASSERT_TRUE(result.waitForEnd());
        EXPECT_GT(peak(result.samples), 1000) << text.toStdString();
    }
}

// A voice that cannot be found still gets its end marker, so a caller waiting for the end is not
// left hanging.
TEST(EspeakSynthesizer, UnknownVoiceEndsWithoutAudio)
{
    const auto synthesizer = makeSystemSpeechSynthesizer();
    Collected result;
    synthesizer->write({"no/such-voice", "Hello.", 175}, result.callback());
    ASSERT_TRUE(result.waitForEnd());
    EXPECT_TRUE(result.samples.empty());
}

} // namespace
} // namespace lumavoce
