/*
 * Exercises a Kokoro speech engine with a scripted front end and a fixture model, so that audio
 * lengths and call counts can be checked exactly. The fixture creates an engine from the French
 * entry, and the tests drive it as a caller would: create, prepare, then synthesize. Text goes to
 * the front end, whose chunks are encoded, run through the model and joined into one piece of
 * audio. The front end's delays and call counters are shared with the engine under test; they hold
 * a call open at a known point so that joining, cancelling and superseding can be observed.
 */
#include "speech/optional/japanese_frontend_error.h"
#include "speech/pack/optional_kokoro_engine.h"

#include "support/speech/prepare_then_speak.h"
#include "support/speech/kokoro_pack_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

const QString french = QStringLiteral("kokoro-fr-FR");

class PackKokoroEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fixture.installVoice("ff_siwis");
        frontend = std::make_shared<ScriptedFrontend>();
        // The scripted answer ignores the text, so until a test replaces it every request yields
        // the same two chunks, of three and four symbols.
        frontend->answer = [](const QString&) { return Result<QStringList, EngineError>(QStringList{"abc", "de f"}); };
        auto created = OptionalKokoroEngine::create(fixtureEntry(french), folder, frontend, fixture.runtime());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // a null engine.
        ASSERT_TRUE(created);
        engine = *created;
    }

    // Runs the preparation to its end and reduces the outcome to a word, "ok" or the error's name,
    // which keeps the expectations comparable as strings.
    QString prepare() { return describe(finish(engine->prepare())); }

    // Runs one request to its end. The voice comes last here so that it can be left out, while
    // TTSRequest takes it before the rate.
    std::optional<Result<TTSAudioChunk, EngineError>> synthesize(const QString& text, float rate = 1.0f,
                                                                 std::optional<QString> voice = std::nullopt)
    {
        return finish(engine->synthesize(TTSRequest{text, voice, rate}));
    }

    void answer(const QStringList& chunks)
    {
        // Captured by value because the front end calls this later, when the caller's list may
        // already be gone.
        frontend->answer = [chunks](const QString&) { return Result<QStringList, EngineError>(chunks); };
    }

    KokoroPackFixture fixture;
    QUrl folder;
    std::shared_ptr<ScriptedFrontend> frontend;
    std::shared_ptr<OptionalKokoroEngine> engine;
};

} // namespace

TEST_F(PackKokoroEngine, ConstructionAndIdentity)
{
    EXPECT_EQ(engine->identifier(), "kokoro.onnx.cpu.fr-FR");
    EXPECT_EQ(engine->displayName(), "Kokoro on-device");
    EXPECT_EQ(engine->defaultVoiceID(), std::optional<QString>("ff_siwis"));
    EXPECT_EQ(engine->availableVoices(), (QList<TTSVoice>{{"ff_siwis", "Siwis", "fr-FR", "kokoro.onnx.cpu.fr-FR"}}));
    EXPECT_EQ(engine->capabilities(), (TTSEngineCapabilities{true, true}));

    // A selection has to match in more than its pack: this one differs only in the voice name, and
    // the other belongs to Piper. Both are refused at creation, before any prepare.
    SelectedLanguagePack renamed = fixtureEntry(french);
    renamed.voiceName = "Siwis 2";
    for (const SelectedLanguagePack& selection : {renamed, fixtureEntry("piper-nl-NL")}) {
        auto refused = OptionalKokoroEngine::create(selection, folder, frontend, fixture.runtime());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), OptionalSpeechError::invalidSelection);
    }
}

TEST_F(PackKokoroEngine, RequestChecksRunInOrder)
{
    struct Case {
        const char* name;
        QString text;
        float rate;
        std::optional<QString> voice;
        QString expected;
    };
    // Nothing is prepared yet, so a row that gives another error than notPrepared shows that its
    // check runs before the preparation check. The first row breaks the rate, voice and text rules
    // at once and must still report the rate. In the 481 row, 475 letters, 5 spaces and 1 newline
    // make 481, so trailing white space counts towards the length although it would be trimmed to
    // 475.
    const Case unprepared[] = {
        {"rate first", "", 0.49f, "other", "invalidRate"},
        {"rate NaN", "abc", std::nanf(""), std::nullopt, "invalidRate"},
        {"rate infinite", "abc", std::numeric_limits<float>::infinity(), std::nullopt, "invalidRate"},
        {"another voice", "abc", 1.0f, "if_sara", "invalidSelection"},
        {"blank", "\n \n", 1.0f, std::nullopt, "noAudio"},
        {"481 units", QString(475, u'a') + "     \n", 1.0f, std::nullopt, "tooLong"},
        {"not prepared", "abc", 1.0f, std::nullopt, "notPrepared"},
    };
    for (const Case& c : unprepared)
        EXPECT_EQ(describe(synthesize(c.text, c.rate, c.voice)), c.expected) << c.name;
    EXPECT_EQ(engine->failureReason(EngineError(OptionalSpeechError::notPrepared)),
              SpeechFailureReason::assetsUnavailable);

    ASSERT_EQ(prepare(), "ok");
    // Both ends of the rate range are accepted, and naming the engine's own voice works like
    // leaving the voice out.
    for (float rate : {0.5f, 2.0f})
        EXPECT_EQ(describe(synthesize("abc", rate, "ff_siwis")), "ok") << rate;
}

// One faulty chunk refuses the whole request: in the "bad second chunk" row the valid "abc" before
// it does not lead to partial audio.
TEST_F(PackKokoroEngine, ChunksAreEncodedFirstAndJoined)
{
    ASSERT_EQ(prepare(), "ok");
    // With the fixture's default answer this gives "abc" (5 tokens with pads) and "de f" (6, the
    // space counts), so 11 * 64 = 704 samples.
    auto audio = synthesize("Bonjour le monde");
    ASSERT_EQ(describe(audio), "ok");
    // The fixture model gives 64 samples per token; each chunk is framed by two pads.
    EXPECT_EQ((*audio)->samples.size(), 64 * ((3 + 2) + (4 + 2)));
    EXPECT_EQ((*audio)->sampleRate, 24000.0);

    struct Case {
        const char* name;
        QStringList chunks;
        QString expected;
    };
    // From 1 to 64 chunks may come back; an empty list and 65 chunks share one error. A single
    // chunk of 511 symbols is refused for its own length, although the request text "Bonjour" is
    // short.
    const Case cases[] = {
        {"no chunk", {}, "invalidChunks"},
        {"65 chunks", QStringList(65, "ab"), "invalidChunks"},
        {"64 chunks", QStringList(64, "ab"), "ok"},
        {"bad second chunk", {"abc", "a\u4e00"}, "unsupportedPronunciation"},
        {"511 symbols", {QString(511, u'a')}, "tooLong"},
    };
    for (const Case& c : cases) {
        answer(c.chunks);
        EXPECT_EQ(describe(synthesize("Bonjour")), c.expected) << c.name;
    }
}

TEST_F(PackKokoroEngine, PreparationReadsThePinnedVoice)
{
    struct Case {
        const char* name;
        QByteArray voice; // empty: no file
        QString expected;
    };
    // The reference bytes for the voice. Cutting one byte changes the size and gives unsafeAsset;
    // overwriting 4 bytes at offset 400 with 4 others keeps the size, so the difference lies in
    // the content and gives invalidAsset.
    const QByteArray style = fixtureModel("style_table.bin");
    const Case cases[] = {
        {"missing", {}, "unsafeAsset"},
        {"one byte short", style.left(style.size() - 1), "unsafeAsset"},
        {"changed", QByteArray(style).replace(400, 4, QByteArray(4, '\x01')), "invalidAsset"},
    };
    for (const Case& c : cases) {
        // SetUp has already installed a good voice, which would otherwise satisfy the "missing"
        // case.
        QFile::remove(fixture.models + "/ff_siwis.bin");
        if (!c.voice.isEmpty())
            fixture.installVoice("ff_siwis", c.voice);
        // Creation succeeds even with a bad voice file, because the file is first read in prepare.
        // A new engine for each row keeps one outcome from affecting the next.
        auto created = OptionalKokoroEngine::create(fixtureEntry(french), folder, frontend, fixture.runtime());
        ASSERT_TRUE(created);
        EXPECT_EQ(describe(finish((*created)->prepare())), c.expected) << c.name;
        EXPECT_FALSE((*created)->isPrepared());
    }
    // The voice file is checked before the front end is prepared, so three failed preparations
    // leave the counter at zero.
    EXPECT_EQ(frontend->prepareCalls, 0);
}

TEST_F(PackKokoroEngine, OverlappingPreparesShareOneTaskAndCancelStopsThem)
{
    // The delay keeps the first preparation running while the second call arrives; without it the
    // second might find the engine already prepared and prove nothing about joining.
    frontend->prepareDelay = std::chrono::milliseconds(50);
    auto first = launch(engine->prepare());
    auto second = launch(engine->prepare());
    ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value(); }));
    EXPECT_EQ(describe(*first), "ok");
    EXPECT_EQ(describe(*second), "ok");
    EXPECT_EQ(frontend->prepareCalls, 1);

    auto other = OptionalKokoroEngine::create(fixtureEntry(french), folder, frontend, fixture.runtime());
    ASSERT_TRUE(other);
    frontend->prepareDelay = std::chrono::seconds(5);
    auto pending = launch((*other)->prepare());
    // The counter is shared by both engines, so 2 means this engine's preparation has reached the
    // front end and cancel hits it in progress.
    ASSERT_TRUE(waitUntil([&] { return frontend->prepareCalls == 2; }));
    (*other)->cancel();
    ASSERT_TRUE(waitUntil([&] { return pending->has_value(); }));
    EXPECT_EQ(describe(*pending), "cancelled");
    EXPECT_FALSE((*other)->isPrepared());
    frontend->prepareDelay = std::chrono::milliseconds(0);
    // A cancelled preparation must not stick: the same engine can be prepared again.
    EXPECT_EQ(describe(finish((*other)->prepare())), "ok");
    EXPECT_TRUE((*other)->isPrepared());
}

TEST_F(PackKokoroEngine, SynthesisDoesNotCancelAPreparationStillBeingJoined)
{
    // The first caller resumes first and speaks at once; the second caller of the same
    // preparation resumes after that synthesis has started and must still see success.
    frontend->prepareDelay = std::chrono::milliseconds(50);
    // The launch order matters, since the caller that will speak has to be the first one waiting
    // on the preparation.
    auto first = launch(lumavoce::testing::prepareThenSpeak(engine, QStringLiteral("abc")));
    auto second = launch(engine->prepare());
    ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value(); }));
    EXPECT_EQ(**first, "ok");
    EXPECT_EQ(describe(*second), "ok");
    // One call proves that the second caller joined the running preparation and did not start its
    // own.
    EXPECT_EQ(frontend->prepareCalls, 1);
}

TEST_F(PackKokoroEngine, NewSynthesisSupersedesTheRunningOne)
{
    ASSERT_EQ(prepare(), "ok");
    frontend->phonemizeDelay = std::chrono::milliseconds(300);
    auto older = launch(engine->synthesize(TTSRequest{"abc", std::nullopt, 1.0f}));
    // Waits until the older request is inside the front end, so the newer one overtakes a
    // synthesis that is really under way.
    ASSERT_TRUE(waitUntil([&] { return frontend->phonemizeCalls == 1; }));
    frontend->phonemizeDelay = std::chrono::milliseconds(0);
    auto newer = launch(engine->synthesize(TTSRequest{"abc", std::nullopt, 1.0f}));
    ASSERT_TRUE(waitUntil([&] { return older->has_value() && newer->has_value(); }));
    EXPECT_EQ(describe(*older), "cancelled");
    EXPECT_EQ(describe(*newer), "ok");
}

// failureReason needs no preparation, as it works from the error alone. Cancellation and raw file
// errors have no reason of their own and fall to unknownEngineFailure.
TEST_F(PackKokoroEngine, FailureReasons)
{
    struct Case {
        EngineError error;
        SpeechFailureReason reason;
    };
    const Case cases[] = {
        {OptionalSpeechError::invalidSelection, SpeechFailureReason::unsupportedVoice},
        {OptionalSpeechError::invalidChunks, SpeechFailureReason::pronunciationInvalidOutput},
        {KokoroVoiceAssetError::nonfiniteValue, SpeechFailureReason::invalidVoiceData},
        {ONNXKokoroError(ONNXKokoroError::Kind::runtimeFailure), SpeechFailureReason::synthesisRuntimeFailure},
        {SpeechError::tooLong, SpeechFailureReason::passageTooLong},
        {CancellationError{}, SpeechFailureReason::unknownEngineFailure},
        {SafeFileError{}, SpeechFailureReason::unknownEngineFailure},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine->failureReason(c.error), c.reason);
}

// The engine under test is French, yet it maps Japanese front end errors too, so the mapping
// depends on the error and not on the pack. Eight errors fold into five reasons; for example,
// unsafeAsset and invalidAsset both become assetsInvalid.
TEST_F(PackKokoroEngine, JapaneseFrontEndFailureReasons)
{
    using J = JapaneseFrontendError;
    const std::pair<J, SpeechFailureReason> cases[] = {
        {J::unavailable, SpeechFailureReason::assetsUnavailable},
        {J::unsafeAsset, SpeechFailureReason::assetsInvalid},
        {J::invalidAsset, SpeechFailureReason::assetsInvalid},
        {J::inputTooLong, SpeechFailureReason::passageTooLong},
        {J::unsupportedText, SpeechFailureReason::unsupportedText},
        {J::unsupportedReading, SpeechFailureReason::unsupportedText},
        {J::invalidTokenization, SpeechFailureReason::pronunciationInvalidOutput},
        {J::invalidChunks, SpeechFailureReason::pronunciationInvalidOutput},
    };
    for (const auto& [error, reason] : cases)
        EXPECT_EQ(engine->failureReason(EngineError(error)), reason) << static_cast<int>(error);
}
