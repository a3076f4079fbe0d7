// espeak-ng's phonemize call: IPA for both English voices, its turn behind a rendering that holds
// the engine, and no embedded command reaching espeak-ng through it.

#include "platform/synth/espeak_service.h"
#include "platform/synth/system_speech_synthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace lumavoce {
namespace {

using namespace std::chrono_literals;

// The first two calls differ only in language, and the vowel tells them apart: əʊ for British, oʊ
// for American. Getting both in a row shows that the second call really changed voice.
TEST(EspeakPhonemize, GivesIPAForBothEnglishVoices)
{
    EspeakService& service = EspeakService::instance();
    EXPECT_EQ(service.phonemize(QStringLiteral("hello"), QStringLiteral("en-gb")), QStringLiteral("həlˈəʊ"));
    EXPECT_EQ(service.phonemize(QStringLiteral("hello"), QStringLiteral("en-us")), QStringLiteral("həlˈoʊ"));
    // An unknown language yields an empty string instead of the phonemes of the voice used just
    // before.
    EXPECT_EQ(service.phonemize(QStringLiteral("hello"), QStringLiteral("xx-none")), QString());
}

// The voice a run of calls selected once is selected again after anything else chose a voice.
TEST(EspeakPhonemize, KeepsItsLanguageAcrossOtherVoices)
{
    EspeakService& service = EspeakService::instance();
    const QString british = QStringLiteral("həlˈəʊ");
    EXPECT_EQ(service.phonemize(QStringLiteral("hello"), QStringLiteral("en-gb")), british);
    // Asked twice on purpose: the second call finds the British voice already chosen and must give
    // the same answer.
    EXPECT_EQ(service.phonemize(QStringLiteral("hello"), QStringLiteral("en-gb")), british);

    const QList<SystemVoiceDescription> voices = service.voices();
    // The iterator points into voices, so that list has to stay alive as long as american is used.
    // The empty check comes first because front() needs an element.
    const auto american = std::find_if(voices.cbegin(), voices.cend(), [](const SystemVoiceDescription& v) {
        return !v.languages.isEmpty() && v.languages.front().tag == u"en-us";
    });
    ASSERT_NE(american, voices.cend());
    // The American voice goes through a different service call here. Had phonemize gone by its own
    // last language alone, the next line could come out with the American vowel.
    ASSERT_TRUE(service.languageSwitches(american->identifier, QStringLiteral("hello")));
    EXPECT_EQ(service.phonemize(QStringLiteral("hello"), QStringLiteral("en-gb")), british);

    // Set when the zero-frame buffer arrives. A promise can be set only once, so the test also
    // relies on a single end marker per utterance.
    std::promise<void> ended;
    auto handle = std::make_shared<EspeakUtteranceHandle>([&](const SynthesizedAudioBuffer& buffer) {
        if (buffer.frameLength == 0)
            ended.set_value();
    });
    service.submit({american->identifier, QStringLiteral("Hello."), 175}, handle);
    // Waiting for the end makes sure the American voice was in use before British phonemes are
    // asked for again.
    ASSERT_EQ(ended.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(service.phonemize(QStringLiteral("hello"), QStringLiteral("en-gb")), british);

    // Takes the engine and does nothing with it; the next phonemize call must still select its own
    // voice, this time a different one from the last call's.
    service.withLockedEngine([](bool) {});
    EXPECT_EQ(service.phonemize(QStringLiteral("hello"), QStringLiteral("en-us")), QStringLiteral("həlˈoʊ"));
}

TEST(EspeakPhonemize, WaitsForARenderingAndLeavesLaterSpeechAudible)
{
    const auto synthesizer = makeSystemSpeechSynthesizer();
    const QList<SystemVoiceDescription> voices = synthesizer->voices();
    const auto voice = std::find_if(voices.cbegin(), voices.cend(), [](const SystemVoiceDescription& v) {
        return !v.languages.isEmpty() && v.languages.front().tag == u"en-us";
    });
    ASSERT_NE(voice, voices.cend());

    // The first buffer's callback holds the rendering, and so espeak-ng, until released.
    std::mutex mutex;
    // Pairs with mutex, which guards both flags: inCallback tells the test that the rendering is
    // held, and released tells the callback to let go.
    std::condition_variable changed;
    bool inCallback = false;
    bool released = false;
    synthesizer->write({voice->identifier, QStringLiteral("A sentence to hold."), 175},
                       [&](const SynthesizedAudioBuffer& buffer) {
                           // The end marker carries no audio and is not held.
                           if (buffer.frameLength == 0)
                               return;
                           std::unique_lock lock(mutex);
                           inCallback = true;
                           changed.notify_all();
                           // Waiting gives up the mutex, which lets the test thread see
                           // inCallback. Later buffers find released already true and pass
                           // straight through. The 20 second limit keeps a failed test from
                           // hanging here.
                           changed.wait_for(lock, 20s, [&] { return released; });
                       });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return inCallback; }));
    }
    // U+0001 "0A" would set the volume to 0 for good if it reached espeak-ng as a command.
    std::atomic<bool> returned = false;
    // Run on a thread of its own, because the call is expected to block while this thread checks
    // on it and then releases the rendering.
    auto phonemes = std::async(std::launch::async, [&] {
        QString result = EspeakService::instance().phonemize(QStringLiteral(u"\u0001"
                                                                            "0A hello"),
                                                             QStringLiteral("en-us"));
        returned = true;
        return result;
    });
    // Gives the call time to return if it did not wait its turn; returned must still be false
    // afterwards.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(returned.load());
    {
        // The flag changes under the mutex so that the callback cannot miss it between testing its
        // predicate and going to sleep.
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    synthesizer->stopSpeaking();
    ASSERT_EQ(phonemes.wait_for(30s), std::future_status::ready);
    // Only containment is checked, so whatever the characters "0A" add to the phonemes does not
    // matter.
    EXPECT_TRUE(phonemes.get().contains(QStringLiteral("həlˈoʊ")));

    // A rendering after the call is as loud as ever.
    std::mutex doneMutex;
    std::condition_variable done;
    bool ended = false;
    int loudest = 0;
    synthesizer->write({voice->identifier, QStringLiteral("Hello there, reader."), synthesizer->rateRange().normal},
                       [&](const SynthesizedAudioBuffer& buffer) {
                           // Guards ended and loudest, which the test thread reads after its wait
                           // with the same mutex held.
                           std::lock_guard lock(doneMutex);
                           if (buffer.frameLength == 0) {
                               ended = true;
                               done.notify_all();
                               return;
                           }
                           // Widened to int before taking the absolute value, so the lowest
                           // sample, -32768, gives 32768 without overflow.
                           for (int index = 0; index < buffer.frameLength; ++index)
                               loudest = std::max(loudest, std::abs(int(buffer.int16Samples[index])));
                       });
    std::unique_lock lock(doneMutex);
    // If the end marker came before this point, the predicate is already true and the wait returns
    // at once.
    ASSERT_TRUE(done.wait_for(lock, 30s, [&] { return ended; }));
    // Silence would leave the peak at 0; 1000 is about 3 percent of full scale, well below
    // ordinary speech.
    EXPECT_GT(loudest, 1000);
}

} // namespace
} // namespace lumavoce
