/*
 * Tests the system speech engine, first against a scripted synthesiser and at the end against the
 * real espeak-ng voices. A scripted test builds a Fixture, edits the synthesiser it shares with
 * the engine, starts a request, and then checks both the result and what the synthesiser recorded.
 * Requests are coroutines, so they need the Qt event loop: await() runs one to its end, while
 * storeInto() followed by spinUntil() leaves a request pending so that the test can act in
 * between. With `answers` set to false, the test itself delivers audio through the recorded
 * callbacks.
 */
#include "speech/system/system_tts_engine.h"

#include "support/speech/scripted_synthesizer.h"

#include "speech/engine/speech_error.h"
#include "documents/language/reading_language.h"
#include "documents/language/speech_voice_locale.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lumavoce {
namespace {

using namespace std::chrono_literals;
using SynthesisResult = Result<TTSAudioChunk, EngineError>;

using testing::ScriptedSynthesizer;

// Builds a scripted voice from its declared languages, each a tag with a quality number. The last
// flag stays false; a test that needs a personal voice changes the entry afterwards.
SystemVoiceDescription voice(const char* identifier, const char* name, QList<SystemVoiceLanguage> languages,
                             bool novelty = false)
{
    return {identifier, name, languages, novelty, false};
}

// The list is shaped to test ranking. For "en-US" the expected order is gmw/en-US, gmw/en,
// gmw/en-029; the New York voice is left out, and so is x/bells, although its quality of 99 is the
// highest, because it is a novelty voice. Changing a tag or quality here can change the orders
// expected below.
QList<SystemVoiceDescription> installedVoices()
{
    return {
        voice("gmw/en", "English (Great Britain)", {{"en-gb", 98}, {"en", 98}}),
        voice("gmw/en-US", "English (America)", {{"en-us", 98}, {"en", 97}}),
        voice("gmw/en-029", "English (Caribbean)", {{"en-029", 95}, {"en", 90}}),
        voice("gmw/en-US-nyc", "English (New York City)", {{"en-us-nyc", 95}}),
        voice("gmw/de", "German", {{"de", 95}}),
        voice("x/bells", "Bells", {{"en-us", 99}}, true),
    };
}

// The synthesiser is shared with the engine, so a test can add or remove voices, or stop the
// answers, after the engine exists. It also outlives the engine when a test resets that pointer.
struct Fixture {
    std::shared_ptr<ScriptedSynthesizer> synthesizer = std::make_shared<ScriptedSynthesizer>();
    std::unique_ptr<SystemTTSEngine> engine;

    explicit Fixture(const char* language = "en-US", std::chrono::milliseconds watchdog = 30s)
    {
        synthesizer->installed = installedVoices();
        // Decisions of its own (the scripted voices share identifiers with real ones), made up
        // front: every installed voice reads the language, and synthesis never waits for a check.
        const auto check = std::make_shared<SystemVoiceLanguageCheck>();
        // The decisions cover the voices present at this moment. A voice appended later has none
        // yet, so the engine has to check it itself, as happens to the French voice in the first
        // test.
        QStringList identifiers;
        for (const SystemVoiceDescription& installed : synthesizer->installed)
            identifiers.append(installed.identifier);
        check->decide(identifiers, QString::fromLatin1(language), *synthesizer);
        engine = std::make_unique<SystemTTSEngine>(QString::fromLatin1(language), synthesizer,
                                                   SystemTTSEngineOptions{watchdog, check});
    }
};

// Runs a task to completion through the event loop, for at most `limit`.
template<class T>
QCoro::Task<void> storeInto(QCoro::Task<T> task, std::optional<T>* out)
{
    // A QCoro task starts at once and runs until it first suspends, and it goes on after its Task
    // object is dropped. Callers can therefore ignore the returned task, but `out` has to stay
    // alive until the result is stored.
    out->emplace(co_await std::move(task));
}

// The condition is tested before events are processed, so one that already holds returns at once.
// Running out of time is not reported; callers must check the condition's result again afterwards.
void spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

// An empty optional means that the time ran out, which differs from an engine error held inside
// the result. That is why tests assert the outer optional before they look at the inner one.
template<class T>
std::optional<T> await(QCoro::Task<T> task, std::chrono::milliseconds limit = 10s)
{
    std::optional<T> result;
    storeInto(std::move(task), &result);
    spinUntil([&] { return result.has_value(); }, limit);
    return result;
}

// Gives nullopt for a success and also for an error that is not a SpeechError, such as a
// cancellation. A comparison with nullopt alone does not prove that synthesis worked.
std::optional<SpeechError> speechError(const SynthesisResult& result)
{
    if (result.hasValue())
        return std::nullopt;
    const SpeechError* error = result.error().as<SpeechError>();
    return error ? std::optional<SpeechError>(*error) : std::nullopt;
}

TEST(SystemTTSEngine, IdentifiersVoicesAndPreparation)
{
    // "en-US" gets the bare identifier, while other languages add their tag in normalised case:
    // "de-de" becomes "de-DE". "zh-Hant" gets "unavailable" in place of a tag. The voices are
    // listed in the order they must be offered, best first.
    const struct {
        const char* language;
        const char* identifier;
        QStringList voices;
    } cases[] = {
        {"en-US", "apple.system", {"gmw/en-US", "gmw/en", "gmw/en-029"}},
        {"en", "apple.system.en", {"gmw/en", "gmw/en-US", "gmw/en-029"}},
        {"de-de", "apple.system.de-DE", {"gmw/de"}},
        {"zh-Hant", "apple.system.unavailable", {}},
        {"fr", "apple.system.fr", {}},
    };
    for (const auto& c : cases) {
        Fixture fixture(c.language);
        SystemTTSEngine& engine = *fixture.engine;
        EXPECT_EQ(engine.identifier(), c.identifier);
        EXPECT_EQ(engine.displayName(), "System speech");
        EXPECT_EQ(engine.defaultVoiceID(), std::nullopt);
        EXPECT_EQ(engine.capabilities(), TTSEngineCapabilities{});
        QStringList ids;
        for (const TTSVoice& voice : engine.availableVoices()) {
            ids.append(voice.id);
            EXPECT_EQ(voice.engineID, c.identifier);
        }
        EXPECT_EQ(ids, c.voices) << c.language;

        const auto prepared = await(engine.prepare());
        ASSERT_TRUE(prepared);
        // A language without voices still gives a working engine object with an identifier and an
        // empty list; the lack of a voice surfaces as an error from prepare().
        if (c.voices.isEmpty()) {
            ASSERT_FALSE(prepared->hasValue());
            EXPECT_EQ(*prepared->error().as<SpeechError>(), SpeechError::noVoice);
        } else {
            EXPECT_TRUE(prepared->hasValue()) << c.language;
        }
    }

    // Preparing again picks up a voice installed in the meantime.
    Fixture french("fr-FR");
    EXPECT_TRUE(french.engine->availableVoices().isEmpty());
    french.synthesizer->installed.append(voice("roa/fr", "French", {{"fr-fr", 95}, {"fr", 95}}));
    // Still empty, because the engine keeps the list it has already read; a change in the
    // synthesiser shows up here after prepare().
    EXPECT_TRUE(french.engine->availableVoices().isEmpty());
    EXPECT_TRUE(await(french.engine->prepare())->hasValue());
    ASSERT_EQ(french.engine->availableVoices().size(), 1);
    EXPECT_EQ(french.engine->availableVoices()[0].language, "fr-fr");
}

TEST(SystemTTSEngine, RequestChecksComeBeforeAnySynthesis)
{
    // The length limit is inclusive and counts UTF-16 units: 4000 pass and 4001 fail. The row with
    // 4001 units and a NaN rate expects tooLong, which fixes the order of the checks, length
    // before rate. The rate limits 0.5 and 2.0 are inclusive too.
    const QString longest(4000, u'a');
    const struct {
        const char* name;
        TTSRequest request;
        std::optional<SpeechError> error;
    } cases[] = {
        {"4000 units", {longest, std::nullopt, 1.0f}, std::nullopt},
        {"4001 units", {longest + u'a', std::nullopt, 1.0f}, SpeechError::tooLong},
        {"4001 units and a bad rate", {longest + u'a', std::nullopt, NAN}, SpeechError::tooLong},
        {"rate 2.0", {"Hello.", std::nullopt, 2.0f}, std::nullopt},
        {"rate 0.5", {"Hello.", std::nullopt, 0.5f}, std::nullopt},
        {"rate 2.01", {"Hello.", std::nullopt, 2.01f}, SpeechError::unavailable},
        {"rate 0.49", {"Hello.", std::nullopt, 0.49f}, SpeechError::unavailable},
        {"rate NaN", {"Hello.", std::nullopt, NAN}, SpeechError::unavailable},
        {"rate infinite", {"Hello.", std::nullopt, INFINITY}, SpeechError::unavailable},
        {"blank text", {" \n\t\u2028 ", std::nullopt, 1.0f}, SpeechError::noAudio},
        {"empty text", {"", std::nullopt, 1.0f}, SpeechError::noAudio},
        {"unknown voice", {"Hello.", QString("gmw/fr"), 1.0f}, SpeechError::unavailable},
        {"novelty voice by name", {"Hello.", QString("x/bells"), 1.0f}, SpeechError::unavailable},
        {"named voice", {"Hello.", QString("gmw/en-029"), 1.0f}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new fixture for each row starts the utterance count at zero, so the count below shows
        // whether this request reached the synthesiser: once if accepted, not at all if refused.
        Fixture fixture;
        const auto result = await(fixture.engine->synthesize(c.request));
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(speechError(*result), c.error) << c.name;
        EXPECT_EQ(fixture.synthesizer->utterances.size(), c.error ? 0 : 1) << c.name;
    }
}

TEST(SystemTTSEngine, PassesTextUntrimmedAtTheMappedRate)
{
    Fixture fixture;
    const auto result = await(fixture.engine->synthesize({"  Hello there.\n", std::nullopt, 2.0f}));
    ASSERT_TRUE(result && result->hasValue());
    EXPECT_EQ(result->value().sampleRate, 22050);
    ASSERT_EQ(result->value().samples.size(), 2205);
    EXPECT_FLOAT_EQ(result->value().samples[0], 0.25f);

    ASSERT_EQ(fixture.synthesizer->utterances.size(), 1);
    // Use this reference before the next synthesize() call, which adds to the list and may move
    // its elements.
    const SynthesisUtterance& utterance = fixture.synthesizer->utterances[0];
    EXPECT_EQ(utterance.text, "  Hello there.\n");
    EXPECT_EQ(utterance.voiceIdentifier, "gmw/en-US");
    // The request's rate is a factor on 175: 2.0 gives 350 and 0.5 gives 87.5 further down.
    EXPECT_FLOAT_EQ(utterance.rate, 350.0f);

    const auto slow = await(fixture.engine->synthesize({"Slow.", std::nullopt, 0.5f}));
    ASSERT_TRUE(slow && slow->hasValue());
    EXPECT_FLOAT_EQ(fixture.synthesizer->utterances.back().rate, 87.5f);
}

TEST(SystemTTSEngine, VoiceMustStillBeInstalledAndSuitTheLanguage)
{
    Fixture fixture;
    // Makes the engine read its voices while gmw/en-US is still there. After the removal the
    // request must fail with noVoice, even though gmw/en is still installed: the engine does not
    // quietly switch to another voice.
    ASSERT_FALSE(fixture.engine->availableVoices().isEmpty());
    fixture.synthesizer->installed.removeIf(
        [](const SystemVoiceDescription& v) { return v.identifier == "gmw/en-US"; });
    const auto gone = await(fixture.engine->synthesize({"Hello.", std::nullopt, 1.0f}));
    ASSERT_TRUE(gone);
    EXPECT_EQ(speechError(*gone), SpeechError::noVoice);

    fixture.synthesizer->installed = installedVoices();
    // A named voice that is installed but personal gives noVoice, whereas a name that is not on
    // offer gives unavailable in the request checks above.
    fixture.synthesizer->installed[0].isPersonal = true; // gmw/en
    const auto personal = await(fixture.engine->synthesize({"Hello.", QString("gmw/en"), 1.0f}));
    EXPECT_EQ(speechError(*personal), SpeechError::noVoice);
    EXPECT_TRUE(fixture.synthesizer->utterances.isEmpty());
}

TEST(SystemTTSEngine, NewRequestCancelsTheWaitingOneAndIgnoresItsLateBuffers)
{
    Fixture fixture;
    fixture.synthesizer->answers = false;
    std::optional<SynthesisResult> first;
    storeInto(fixture.engine->synthesize({"First passage.", std::nullopt, 1.0f}), &first);
    // No events have run since the call, so this also requires synthesize() to reach the
    // synthesiser before it first suspends. The lines below rely on that when they index the
    // callbacks.
    ASSERT_EQ(fixture.synthesizer->callbacks.size(), 1u);

    std::optional<SynthesisResult> second;
    storeInto(fixture.engine->synthesize({"Second passage.", std::nullopt, 1.0f}), &second);
    ASSERT_EQ(fixture.synthesizer->callbacks.size(), 2u);
    EXPECT_GE(fixture.synthesizer->stops, 1);

    // The first request's audio arrives late and must not answer the second.
    ScriptedSynthesizer::speak(fixture.synthesizer->callbacks[0], 100);
    spinUntil([&] { return first.has_value(); });
    ASSERT_TRUE(first);
    ASSERT_FALSE(first->hasValue());
    EXPECT_TRUE(first->error().isCancellation());
    // Lets queued calls run, so that a late buffer wrongly passed to the second request would show
    // up in the next check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(second.has_value());

    ScriptedSynthesizer::speak(fixture.synthesizer->callbacks[1], 300);
    spinUntil([&] { return second.has_value(); });
    ASSERT_TRUE(second && second->hasValue());
    EXPECT_EQ(second->value().samples.size(), 300);

    // cancel() ends a waiting request the same way.
    std::optional<SynthesisResult> third;
    storeInto(fixture.engine->synthesize({"Third.", std::nullopt, 1.0f}), &third);
    fixture.engine->cancel();
    spinUntil([&] { return third.has_value(); });
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->error().isCancellation());
    // A cancellation has no failure reason of its own and maps to the general one.
    EXPECT_EQ(fixture.engine->failureReason(third->error()), SpeechFailureReason::unknownEngineFailure);
}

TEST(SystemTTSEngine, WatchdogEndsASilentSynthesiserThenWorkGoesOn)
{
    // The watchdog is 50 ms and the wait below 5 s, so the result must come from the watchdog well
    // before the test's own limit.
    Fixture fixture("en-US", 50ms);
    fixture.synthesizer->answers = false;
    const auto silent = await(fixture.engine->synthesize({"Nothing comes.", std::nullopt, 1.0f}), 5s);
    ASSERT_TRUE(silent);
    EXPECT_EQ(speechError(*silent), SpeechError::noAudio);
    EXPECT_GE(fixture.synthesizer->stops, 2); // the request's own cancel, then the watchdog
    EXPECT_EQ(fixture.engine->failureReason(silent->error()), SpeechFailureReason::noAudio);

    // A late end of the abandoned request changes nothing; the next request works normally.
    ScriptedSynthesizer::speak(fixture.synthesizer->callbacks[0], 10);
    fixture.synthesizer->answers = true;
    const auto next = await(fixture.engine->synthesize({"Now it speaks.", std::nullopt, 1.0f}), 5s);
    ASSERT_TRUE(next && next->hasValue());
    EXPECT_EQ(next->value().samples.size(), 2205);
}

TEST(SystemTTSEngine, EndWithoutSamplesIsNoAudio)
{
    Fixture fixture;
    fixture.synthesizer->answers = false;
    std::optional<SynthesisResult> result;
    storeInto(fixture.engine->synthesize({"Hello.", std::nullopt, 1.0f}), &result);
    // A buffer with zero frames marks the end of the speech. Since none with samples came before
    // it, the request must end with noAudio instead of returning an empty chunk.
    fixture.synthesizer->callbacks[0]({22050, 0, nullptr, nullptr});
    spinUntil([&] { return result.has_value(); });
    ASSERT_TRUE(result);
    EXPECT_EQ(speechError(*result), SpeechError::noAudio);
    EXPECT_EQ(fixture.engine->failureReason(result->error()), SpeechFailureReason::noAudio);
}

TEST(SystemTTSEngine, EngineReleasedWhileWaitingEndsTheRequest)
{
    Fixture fixture;
    fixture.synthesizer->answers = false;
    std::optional<SynthesisResult> result;
    storeInto(fixture.engine->synthesize({"Hello.", std::nullopt, 1.0f}), &result);
    // The callback is copied so it can be called after the engine is destroyed. It must cope with
    // the engine being gone, and the waiting request must still finish, as cancelled, rather than
    // hang.
    const SynthesisBufferCallback late = fixture.synthesizer->callbacks[0];
    fixture.engine.reset();
    ScriptedSynthesizer::speak(late, 10);
    spinUntil([&] { return result.has_value(); });
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->error().isCancellation());
}

// Japanese is the exception: espeak-ng's Japanese voice reads kana but names every kanji in
// English, so no voice is offered for it.
TEST(SystemTTSEngine, EveryReadingLanguageChoiceButJapaneseHasARealSystemVoice)
{
    for (const ReadingLanguageChoice& choice : ReadingLanguageChoice::allCases()) {
        if (choice.value() == ReadingLanguageChoice::Case::automatic)
            continue;
        // Without a synthesiser argument the engine uses the system's real one, so this test
        // depends on the voices installed on the machine.
        SystemTTSEngine engine(choice.rawValue());
        const auto prepared = await(engine.prepare(), 30s);
        ASSERT_TRUE(prepared);
        EXPECT_EQ(prepared->hasValue(), choice.value() != ReadingLanguageChoice::Case::japanese)
            << choice.rawValue().toStdString();
        const QList<TTSVoice> voices = engine.availableVoices();
        if (!voices.isEmpty()) {
            EXPECT_TRUE(SpeechLanguagePolicy::voiceMatchesLanguage(voices[0].language, choice.rawValue()))
                << choice.rawValue().toStdString() << " got " << voices[0].language.toStdString();
        }
    }
}

// A book in Cantonese ("zh-HK") finds espeak-ng's Cantonese voice, which declares "yue", and
// is read with it; a Mandarin book is not offered that voice first.
TEST(SystemTTSEngine, HongKongChineseFindsTheRealCantoneseVoice)
{
    const QList<SystemVoiceDescription> installed = makeSystemSpeechSynthesizer()->voices();
    // Looks the voice up by identifier and reads its declared tags, because the engine reports the
    // language of its first voice as "zh-HK", the tag asked for, and not as "yue".
    const auto isCantonese = [&](const QString& identifier) {
        return std::any_of(installed.cbegin(), installed.cend(), [&](const SystemVoiceDescription& voice) {
            return voice.identifier == identifier
                && std::any_of(voice.languages.cbegin(), voice.languages.cend(),
                               [](const SystemVoiceLanguage& l) { return l.tag == u"yue" || l.tag == u"zh-yue"; });
        });
    };

    SystemTTSEngine engine(QStringLiteral("zh-HK"));
    EXPECT_EQ(engine.identifier(), "apple.system.zh-HK");
    const auto prepared = await(engine.prepare(), 30s);
    ASSERT_TRUE(prepared);
    ASSERT_TRUE(prepared->hasValue());
    const QList<TTSVoice> voices = engine.availableVoices();
    ASSERT_FALSE(voices.isEmpty());
    EXPECT_TRUE(isCantonese(voices[0].id)) << voices[0].id.toStdString();
    EXPECT_EQ(voices[0].language, "zh-HK");
    const auto result = await(engine.synthesize({QStringLiteral("你好，歡迎收聽。"), std::nullopt, 1.0f}), 30s);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->hasValue()) << result->error().description().toStdString();
    EXPECT_GT(result->value().samples.size(), 0);

    SystemTTSEngine mandarin(QStringLiteral("zh-CN"));
    ASSERT_TRUE(await(mandarin.prepare(), 30s)->hasValue());
    ASSERT_FALSE(mandarin.availableVoices().isEmpty());
    // Just the first voice is checked; a Cantonese voice further down the Mandarin list would not
    // fail the test.
    EXPECT_FALSE(isCantonese(mandarin.availableVoices()[0].id));
}

TEST(SystemTTSEngine, SpeaksEnglishAndGermanWithTheRealSynthesizer)
{
    const struct {
        const char* language;
        const char* text;
    } cases[] = {
        {"en-US", "The lighthouse keeper climbed the stairs every evening."},
        {"de-DE", "Der Leuchtturmwärter stieg jeden Abend die Treppe hinauf."},
    };
    for (const auto& c : cases) {
        SystemTTSEngine engine(QString::fromLatin1(c.language));
        ASSERT_TRUE(await(engine.prepare(), 30s)->hasValue()) << c.language;
        const auto result = await(engine.synthesize({QString::fromUtf8(c.text), std::nullopt, 1.0f}), 30s);
        ASSERT_TRUE(result) << c.language;
        ASSERT_TRUE(result->hasValue()) << c.language << ": " << result->error().description().toStdString();
        const TTSAudioChunk& chunk = result->value();
        EXPECT_EQ(chunk.sampleRate, 22050);
        // Duration is samples over rate, so 66150 samples at 22050 Hz are 3 seconds. The wide
        // bounds catch cut-off or runaway speech without depending on a voice's exact timing.
        const double seconds = chunk.samples.size() / chunk.sampleRate;
        EXPECT_GT(seconds, 1.0) << c.language;
        EXPECT_LT(seconds, 10.0) << c.language;
        float peak = 0;
        for (const float sample : chunk.samples) {
            // This check has to come before the peak: std::max(peak, NaN) returns the old peak, so
            // a NaN sample would otherwise go unnoticed. The peak then has to be above 0.01, which
            // rules out silence, and at most 1.0, the full scale of float audio.
            ASSERT_TRUE(std::isfinite(sample));
            peak = std::max(peak, std::abs(sample));
        }
        EXPECT_GT(peak, 0.01f) << c.language;
        EXPECT_LE(peak, 1.0f) << c.language;
    }
}

} // namespace
} // namespace lumavoce
