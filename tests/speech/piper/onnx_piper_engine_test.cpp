/*
 * Exercises the Piper engine together with a real session on a fixture model, with the front end
 * scripted. A request passes the engine's own checks, then the front end turns its text into
 * phoneme strings, and the session turns those into audio. Preparation has to succeed before a
 * request can produce sound, and overlapping callers share it. The tests steer timing through the
 * front end's delays and read its call counters to tell which stage was reached. Files are removed
 * and installed again to make preparation fail and recover.
 */
#include "speech/piper/onnx_piper_engine.h"

#include "support/speech/prepare_then_speak.h"
#include "support/speech/piper_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

// Holds everything an engine needs: the pins describing the expected files, an installation on
// disk, and the session and front end that the engine shares with the test.
class PiperEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = installation.install(pins, dutchPack);
        session = std::make_shared<ONNXPiperSession>(pins.pins());
        // No answer is set here, so tests that care about the phoneme strings install their own.
        frontend = std::make_shared<ScriptedFrontend>();
        auto created = ONNXPiperEngine::create(pins.entry(dutchPack), folder, frontend, session);
        ASSERT_TRUE(created);
        engine = *created;
    }

    QString prepare() { return describe(finish(engine->prepare())); }

    // Takes the voice last so that it can be omitted; TTSRequest itself expects it before the
    // rate.
    std::optional<Result<TTSAudioChunk, EngineError>> synthesize(const QString& text, float rate = 1.0f,
                                                                 std::optional<QString> voice = std::nullopt)
    {
        return finish(engine->synthesize(TTSRequest{text, voice, rate}));
    }

    FixturePins pins;
    PiperInstallation installation;
    QUrl folder;
    std::shared_ptr<ONNXPiperSession> session;
    std::shared_ptr<ScriptedFrontend> frontend;
    std::shared_ptr<ONNXPiperEngine> engine;
};

} // namespace

TEST_F(PiperEngine, ConstructionAndIdentity)
{
    // The identifier ends in the voice ID, and the same identifier is repeated in the voice entry,
    // so a voice can be traced back to its engine.
    EXPECT_EQ(engine->identifier(), "piper.onnx.cpu.nl_NL-alex-medium");
    EXPECT_EQ(engine->displayName(), "Piper on-device");
    EXPECT_EQ(engine->defaultVoiceID(), std::optional<QString>("nl_NL-alex-medium"));
    EXPECT_EQ(engine->availableVoices(),
              (QList<TTSVoice>{{"nl_NL-alex-medium", "Alex", "nl-NL", "piper.onnx.cpu.nl_NL-alex-medium"}}));
    EXPECT_EQ(engine->capabilities(), (TTSEngineCapabilities{true, true}));

    // Folder, front end and session are all valid here, so the refusal comes from the selection
    // alone: once for a changed voice name, once for an entry of another engine.
    SelectedLanguagePack renamed = pins.entry(dutchPack);
    renamed.voiceName = "Alexander";
    const auto kokoro = *SelectedLanguagePack::catalogEntry("kokoro-fr-FR");
    for (const SelectedLanguagePack& selection : {renamed, kokoro}) {
        auto refused = ONNXPiperEngine::create(selection, folder, frontend, session);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), OptionalSpeechError::invalidSelection);
    }
}

TEST_F(PiperEngine, RequestChecksRunInOrder)
{
    struct Case {
        const char* name;
        QString text;
        float rate;
        std::optional<QString> voice;
        QString expected;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // The engine is unprepared for the whole table, so a row passes only if its own check comes
    // before the preparation check. The first row is blank, names a wrong voice and has a rate of
    // 0.49, yet reports the rate. In the 481 row, 470 letters and 11 spaces add up to 481: spaces
    // at the end count.
    const Case unprepared[] = {
        {"rate 0.49 before all else", "   ", 0.49f, "other", "invalidRate"},
        {"rate 2.01", "ab", 2.01f, std::nullopt, "invalidRate"},
        {"rate infinite", "ab", infinity, std::nullopt, "invalidRate"},
        {"rate NaN", "ab", std::nanf(""), std::nullopt, "invalidRate"},
        {"another voice", "ab", 1.0f, "de_DE-mls-medium", "invalidSelection"},
        {"blank", " \n\t ", 1.0f, std::nullopt, "noAudio"},
        {"481 units", QString(470, u'a') + QString(11, u' '), 1.0f, std::nullopt, "tooLong"},
        {"not prepared", "ab", 1.0f, std::nullopt, "notPrepared"},
    };
    for (const Case& c : unprepared)
        EXPECT_EQ(describe(synthesize(c.text, c.rate, c.voice)), c.expected) << c.name;
    // Refused requests must not cost any front end work, including the one that fails only for
    // lack of preparation.
    EXPECT_EQ(frontend->phonemizeCalls, 0);

    ASSERT_EQ(prepare(), "ok");
    // The accepted side of the same limits: rates of exactly 0.5 and 2.0, and exactly 480 units,
    // one fewer than the refused text.
    const Case prepared[] = {
        {"rate 0.5", "ab", 0.5f, std::nullopt, "ok"},
        {"rate 2.0", "ab", 2.0f, std::nullopt, "ok"},
        {"the pack's own voice", "ab", 1.0f, "nl_NL-alex-medium", "ok"},
        {"480 units", QString(480, u'a'), 1.0f, std::nullopt, "ok"},
    };
    for (const Case& c : prepared)
        EXPECT_EQ(describe(synthesize(c.text, c.rate, c.voice)), c.expected) << c.name;
}

TEST_F(PiperEngine, SynthesisJoinsTheFrontEndsStrings)
{
    // Set before prepare, but consulted only when a text is phonemized. It ignores the text, so
    // "Hallo wereld" becomes "ab" and "c".
    frontend->answer = [](const QString&) { return Result<QStringList, EngineError>(QStringList{"ab", "c"}); };
    ASSERT_EQ(prepare(), "ok");
    auto chunk = synthesize("Hallo wereld");
    ASSERT_EQ(describe(chunk), "ok");
    // "ab" becomes 7 ids and "c" becomes 6, at 256 samples per id: 13 * 256 = 3328. An exact match
    // also means that no silence is added between the strings.
    EXPECT_EQ((*chunk)->samples.size(), (7 + 6) * 256);
    EXPECT_EQ((*chunk)->sampleRate, 22050.0);

    struct Case {
        QStringList strings;
        QString expected;
    };
    // Too few strings, too many strings, and a symbol that may not appear in a phoneme string. The
    // first two are errors in the list as a whole, the last in one string.
    const Case cases[] = {
        {{}, "invalidChunks"}, {QStringList(65, "ab"), "invalidChunks"}, {{"a_"}, "unsupportedPhone"}};
    for (const Case& c : cases) {
        // Capturing the row by reference is enough because synthesize runs to its end within this
        // iteration, and the answer is replaced before it is called again.
        frontend->answer = [&](const QString&) { return Result<QStringList, EngineError>(c.strings); };
        EXPECT_EQ(describe(synthesize("text")), c.expected);
    }
    // An error from the front end reaches the caller unchanged, and the engine can then translate
    // it into a reason for the failure.
    frontend->answer = [](const QString&) {
        return Result<QStringList, EngineError>(fail(EngineError(OptionalSpeechError::unsupportedText)));
    };
    auto refused = synthesize("text");
    ASSERT_EQ(describe(refused), "unsupportedText");
    EXPECT_EQ(engine->failureReason((*refused).error()), SpeechFailureReason::unsupportedText);
}

TEST_F(PiperEngine, OverlappingPreparesShareOneTask)
{
    // Keeps the first preparation open long enough for the second call to join it.
    frontend->prepareDelay = std::chrono::milliseconds(50);
    auto first = launch(engine->prepare());
    auto second = launch(engine->prepare());
    ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value(); }));
    EXPECT_EQ(describe(*first), "ok");
    EXPECT_EQ(describe(*second), "ok");
    EXPECT_EQ(frontend->prepareCalls, 1);
    EXPECT_TRUE(engine->isPrepared());
    // Prepared: nothing runs again.
    EXPECT_EQ(prepare(), "ok");
    EXPECT_EQ(frontend->prepareCalls, 1);
}

TEST_F(PiperEngine, CancelDuringPrepare)
{
    frontend->prepareDelay = std::chrono::seconds(5);
    auto pending = launch(engine->prepare());
    // Cancelling before the front end has been entered would test a different moment, so the test
    // waits for the counter first.
    ASSERT_TRUE(waitUntil([&] { return frontend->prepareCalls == 1; }));
    engine->cancel();
    ASSERT_TRUE(waitUntil([&] { return pending->has_value(); }));
    EXPECT_EQ(describe(*pending), "cancelled");
    EXPECT_FALSE(engine->isPrepared());

    frontend->prepareDelay = std::chrono::milliseconds(0);
    EXPECT_EQ(prepare(), "ok");
    // The cancelled attempt counts as well: one call for it and one for the retry.
    EXPECT_EQ(frontend->prepareCalls, 2);
    EXPECT_TRUE(engine->isPrepared());
}

TEST_F(PiperEngine, FailedPrepareCanBeRetried)
{
    // Takes away the voice's files after the engine was created, so the error comes from preparing
    // and not from creation.
    installation.removeFiles(folder, "nl_NL-alex-medium");
    EXPECT_EQ(prepare(), "unsafeAsset");
    EXPECT_FALSE(engine->isPrepared());
    EXPECT_EQ(engine->failureReason(EngineError(OptionalSpeechError::unsafeAsset)), SpeechFailureReason::assetsInvalid);
    // Puts the files back in the folder the engine already holds; the same engine then succeeds,
    // so a failure is not remembered.
    installation.install(pins, dutchPack);
    EXPECT_EQ(prepare(), "ok");
}

TEST_F(PiperEngine, SynthesisDoesNotCancelAPreparationStillBeingJoined)
{
    // The first caller resumes first and speaks at once; the second caller of the same
    // preparation resumes after that synthesis has started and must still see success.
    frontend->prepareDelay = std::chrono::milliseconds(50);
    // Launched first so that it is also resumed first, which starts its synthesis while the other
    // caller is still waiting.
    auto first = launch(lumavoce::testing::prepareThenSpeak(engine, QStringLiteral("ab")));
    auto second = launch(engine->prepare());
    ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value(); }));
    EXPECT_EQ(**first, "ok");
    EXPECT_EQ(describe(*second), "ok");
    // A count of 2 would mean that the second caller prepared separately, and the test would then
    // not cover joining.
    EXPECT_EQ(frontend->prepareCalls, 1);
}

TEST_F(PiperEngine, NewSynthesisSupersedesTheRunningOne)
{
    ASSERT_EQ(prepare(), "ok");
    // Holds the older request in the front end; the delay is cleared before the newer request
    // starts, so that one runs straight through.
    frontend->phonemizeDelay = std::chrono::milliseconds(300);
    auto older = launch(engine->synthesize(TTSRequest{"ab", std::nullopt, 1.0f}));
    ASSERT_TRUE(waitUntil([&] { return frontend->phonemizeCalls == 1; }));
    frontend->phonemizeDelay = std::chrono::milliseconds(0);
    auto newer = launch(engine->synthesize(TTSRequest{"ab", std::nullopt, 1.0f}));
    ASSERT_TRUE(waitUntil([&] { return older->has_value() && newer->has_value(); }));
    EXPECT_EQ(describe(*older), "cancelled");
    EXPECT_EQ(describe(*newer), "ok");

    frontend->phonemizeDelay = std::chrono::seconds(5);
    auto cancelled = launch(engine->synthesize(TTSRequest{"ab", std::nullopt, 1.0f}));
    // Third phonemize call in this test, after the older and the newer request.
    ASSERT_TRUE(waitUntil([&] { return frontend->phonemizeCalls == 3; }));
    engine->cancel();
    ASSERT_TRUE(waitUntil([&] { return cancelled->has_value(); }));
    EXPECT_EQ(describe(*cancelled), "cancelled");
    // cancel stops the synthesis but keeps the finished preparation, so the next request needs no
    // new prepare.
    EXPECT_TRUE(engine->isPrepared());
}

TEST_F(PiperEngine, FailureReasons)
{
    struct Case {
        EngineError error;
        SpeechFailureReason reason;
    };
    // The reasons separate a wrong result from the front end (invalidChunks) from a wrong result
    // of the model (invalidAudio). A file error that arrives as SafeFileError has no reason of its
    // own and becomes unknownEngineFailure.
    const Case cases[] = {
        {OptionalSpeechError::invalidChunks, SpeechFailureReason::pronunciationInvalidOutput},
        {OptionalSpeechError::invalidAudio, SpeechFailureReason::synthesisInvalidOutput},
        {OptionalSpeechError::notPrepared, SpeechFailureReason::assetsUnavailable},
        {SpeechError::tooLong, SpeechFailureReason::passageTooLong},
        {SpeechError::unavailable, SpeechFailureReason::voiceUnavailable},
        {SafeFileError{}, SpeechFailureReason::unknownEngineFailure},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine->failureReason(c.error), c.reason);
}
