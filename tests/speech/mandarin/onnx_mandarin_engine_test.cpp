#include "speech/mandarin/onnx_mandarin_engine.h"

#include "support/speech/kokoro_pack_fixture.h"
#include "support/speech/mandarin_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

MandarinSpeechChunk chunk(const QString& phonemes, qsizetype phoneCount = -1)
{
    MandarinSpeechChunk c;
    c.phonemes = phonemes;
    c.phoneCount = phoneCount < 0 ? phonemes.size() : phoneCount;
    return c;
}

const MandarinResourcePins testPins{64, QStringLiteral("resource-pin")};

class MandarinEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fixture.installVoice("zm_yunxi");
        ASSERT_TRUE(writeFile(fixture.models + "/mandarin-book-native-v2.json", QByteArray(64, 'r')));
        loader->frontend->chunks = {chunk("abc"), chunk("de f")};
        engine = std::make_shared<ONNXMandarinEngine>(folder, fixture.runtime(), loader, testPins);
    }

    QString prepare() { return describeMandarin(finish(engine->prepare())); }

    std::optional<Result<TTSAudioChunk, EngineError>> synthesize(const QString& text, float rate = 1.0f,
                                                                 std::optional<QString> voice = std::nullopt)
    {
        return finish(engine->synthesize(TTSRequest{text, voice, rate}));
    }

    static QString describe(const EngineError& error)
    {
        if (const auto* own = error.as<ONNXMandarinError>()) {
            static const char* const names[] = {"notPrepared",  "assetsUnavailable", "unsafeAsset",
                                                "invalidAsset", "invalidAudio",      "audioLimitExceeded"};
            return QString::fromLatin1(names[int(*own)]);
        }
        if (const auto* kokoro = error.as<ONNXKokoroError>()) {
            switch (kokoro->kind) {
            case ONNXKokoroError::Kind::invalidRate:
                return "invalidRate";
            case ONNXKokoroError::Kind::unsupportedVoice:
                return "unsupportedVoice";
            case ONNXKokoroError::Kind::unsupportedPronunciation:
                return "unsupportedPronunciation";
            default:
                return "kokoro";
            }
        }
        return lumavoce::testing::describe(error);
    }

    template<class T>
    static QString describeMandarin(const std::optional<Result<T, EngineError>>& result)
    {
        if (!result)
            return "unfinished";
        return *result ? QStringLiteral("ok") : describe(result->error());
    }

    KokoroPackFixture fixture;
    QUrl folder;
    std::shared_ptr<ScriptedMandarinLoader> loader = std::make_shared<ScriptedMandarinLoader>();
    std::shared_ptr<ONNXMandarinEngine> engine;
};

} // namespace

TEST_F(MandarinEngine, Identity)
{
    EXPECT_EQ(engine->identifier(), "kokoro.onnx.cpu.mandarin");
    EXPECT_EQ(engine->displayName(), "Kokoro Mandarin on-device");
    EXPECT_EQ(engine->defaultVoiceID(), std::optional<QString>("zm_yunxi"));
    EXPECT_EQ(engine->availableVoices(), (QList<TTSVoice>{{"zm_yunxi", "Yunxi", "zh-CN", "kokoro.onnx.cpu.mandarin"}}));
    EXPECT_EQ(engine->capabilities(), (TTSEngineCapabilities{true, true}));
}

TEST_F(MandarinEngine, InstalledFileReads)
{
    const QString resources = fixture.models + "/mandarin-book-native-v2.json";
    const QString voice = fixture.models + "/zm_yunxi.bin";
    const QByteArray style = fixtureModel("style_table.bin");
    struct Case {
        const char* name;
        std::function<void()> change;
        QString expected;
    };
    const Case cases[] = {
        {"missing voice", [&] { QFile::remove(voice); }, "assetsUnavailable"},
        {"missing resources", [&] { QFile::remove(resources); }, "assetsUnavailable"},
        {"resources one byte short", [&] { writeFile(resources, QByteArray(63, 'r')); }, "unsafeAsset"},
        {"resources one byte long", [&] { writeFile(resources, QByteArray(65, 'r')); }, "unsafeAsset"},
        {"voice one byte long", [&] { writeFile(voice, style + "x"); }, "unsafeAsset"},
        {"resources as a symbolic link",
         [&] {
             QFile::remove(resources);
             writeFile(fixture.temporary.path() + "/copy.json", QByteArray(64, 'r'));
             QFile::link(fixture.temporary.path() + "/copy.json", resources);
         },
         "unsafeAsset"},
        {"voice with a second hard link",
         [&] {
             ASSERT_EQ(::link(voice.toLocal8Bit().constData(),
                              (fixture.temporary.path() + "/alias.bin").toLocal8Bit().constData()),
                       0);
         },
         "unsafeAsset"},
        {"changed voice", [&] { writeFile(voice, QByteArray(style).replace(400, 4, QByteArray(4, '\x01'))); },
         "invalidVoice"},
        {"no folder", [&] { QDir(fixture.models).removeRecursively(); }, "assetsUnavailable"},
    };
    for (const Case& c : cases) {
        QDir().mkpath(fixture.models);
        QFile::remove(fixture.temporary.path() + "/alias.bin");
        QFile::remove(resources);
        writeFile(resources, QByteArray(64, 'r'));
        QFile::remove(voice);
        writeFile(voice, style);
        c.change();
        auto fresh = std::make_shared<ONNXMandarinEngine>(folder, fixture.runtime(), loader, testPins);
        auto outcome = finish(fresh->prepare());
        ASSERT_TRUE(outcome.has_value());
        const QString described = *outcome                 ? QStringLiteral("ok")
            : outcome->error().is<KokoroVoiceAssetError>() ? QStringLiteral("invalidVoice")
                                                           : describe(outcome->error());
        EXPECT_EQ(described, c.expected) << c.name;
        EXPECT_FALSE(fresh->isPrepared()) << c.name;
    }
}

TEST_F(MandarinEngine, RequestChecksRunInOrder)
{
    struct Case {
        const char* name;
        QString text;
        float rate;
        std::optional<QString> voice;
        QString expected;
    };
    const Case cases[] = {
        {"rate first", " ", 0.49f, "other", "invalidRate"},
        {"rate 2.01", "abc", 2.01f, std::nullopt, "invalidRate"},
        {"rate NaN", "abc", std::nanf(""), std::nullopt, "invalidRate"},
        {"another voice", "abc", 1.0f, "zf_xiaobei", "unsupportedVoice"},
        {"blank", " \n", 1.0f, std::nullopt, "noAudio"},
        {"481 units", QString(481, u'a'), 1.0f, std::nullopt, "tooLong"},
        {"not prepared", "abc", 1.0f, "zm_yunxi", "notPrepared"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeMandarin(synthesize(c.text, c.rate, c.voice)), c.expected) << c.name;
    EXPECT_EQ(engine->failureReason(EngineError(ONNXMandarinError::notPrepared)),
              SpeechFailureReason::assetsUnavailable);
}

TEST_F(MandarinEngine, SpeaksChunksInOrder)
{
    ASSERT_EQ(prepare(), "ok");
    auto audio = synthesize("你好世界");
    ASSERT_EQ(describeMandarin(audio), "ok");
    EXPECT_EQ((*audio)->sampleRate, 24000.0);
    EXPECT_EQ((*audio)->samples.size(), 64 * ((3 + 2) + (4 + 2)));
    for (float rate : {0.5f, 2.0f})
        EXPECT_EQ(describeMandarin(synthesize("你好", rate)), "ok");

    struct Case {
        const char* name;
        QList<MandarinSpeechChunk> chunks;
        QString expected;
    };
    const Case cases[] = {
        {"phone count + 2 mismatch", {chunk("abc"), chunk("de", 3)}, "unsupportedPronunciation"},
        {"no chunk", {}, "invalidAudio"},
    };
    for (const Case& c : cases) {
        loader->frontend->chunks = c.chunks;
        EXPECT_EQ(describeMandarin(synthesize("你好")), c.expected) << c.name;
    }
    loader->frontend->phonemizeError =
        EngineError(MandarinFrontendError{MandarinFrontendError::Kind::phonemeLimitExceeded, {}, 70000, 65536});
    auto refused = synthesize("你好");
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(engine->failureReason(refused->error()), SpeechFailureReason::passageTooLong);
}

TEST_F(MandarinEngine, PreparationIsSharedCancellableAndKept)
{
    auto first = launch(engine->prepare());
    auto second = launch(engine->prepare());
    ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value(); }));
    EXPECT_EQ(describeMandarin(*first), "ok");
    EXPECT_EQ(describeMandarin(*second), "ok");
    EXPECT_EQ(loader->loads.load(), 1);
    // Prepared: nothing is read again, even with the files gone.
    QFile::remove(fixture.models + "/zm_yunxi.bin");
    EXPECT_EQ(prepare(), "ok");
    EXPECT_EQ(loader->loads.load(), 1);

    fixture.installVoice("zm_yunxi");
    auto other = std::make_shared<ONNXMandarinEngine>(folder, fixture.runtime(), loader, testPins);
    auto pending = launch(other->prepare());
    other->cancel();
    ASSERT_TRUE(waitUntil([&] { return pending->has_value(); }));
    EXPECT_EQ(describeMandarin(*pending), "cancelled");
    EXPECT_FALSE(other->isPrepared());
    EXPECT_EQ(describeMandarin(finish(other->prepare())), "ok");
    EXPECT_TRUE(other->isPrepared());
}

TEST_F(MandarinEngine, SynthesisDoesNotCancelAPreparationStillBeingJoined)
{
    // The first caller resumes first and speaks at once; the second caller of the same
    // preparation resumes after that synthesis has started and must still see success.
    auto prepareThenSpeak = [](std::shared_ptr<ONNXMandarinEngine> engine) -> QCoro::Task<QString> {
        auto preparing = engine->prepare();
        auto prepared = co_await std::move(preparing);
        if (!prepared)
            co_return describe(prepared.error());
        auto speaking = engine->synthesize(TTSRequest{"你好", std::nullopt, 1.0f});
        auto spoken = co_await std::move(speaking);
        co_return spoken ? QStringLiteral("ok") : describe(spoken.error());
    };
    auto first = launch(prepareThenSpeak(engine));
    auto second = launch(engine->prepare());
    ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value(); }));
    EXPECT_EQ(**first, "ok");
    EXPECT_EQ(describeMandarin(*second), "ok");
}

TEST_F(MandarinEngine, NewSynthesisSupersedesTheRunningOne)
{
    ASSERT_EQ(prepare(), "ok");
    loader->frontend->delay = std::chrono::milliseconds(300);
    auto older = launch(engine->synthesize(TTSRequest{"你好", std::nullopt, 1.0f}));
    ASSERT_TRUE(waitUntil([&] { return loader->frontend->phonemizeCalls == 1; }));
    loader->frontend->delay = std::chrono::milliseconds(0);
    auto newer = launch(engine->synthesize(TTSRequest{"你好", std::nullopt, 1.0f}));
    ASSERT_TRUE(waitUntil([&] { return older->has_value() && newer->has_value(); }));
    EXPECT_EQ(describeMandarin(*older), "cancelled");
    EXPECT_EQ(describeMandarin(*newer), "ok");
}

TEST(MandarinChunkAudio, AppendRules)
{
    QList<float> passage(2879999, 0.1f);
    CancellationToken token;
    EXPECT_TRUE(ONNXMandarinEngine::appendChunkAudio({0.2f}, 24000, passage, token));
    EXPECT_EQ(passage.size(), 2880000);
    auto over = ONNXMandarinEngine::appendChunkAudio({0.2f}, 24000, passage, token);
    ASSERT_FALSE(over);
    EXPECT_EQ(*over.error().as<ONNXMandarinError>(), ONNXMandarinError::audioLimitExceeded);

    QList<float> fresh;
    struct Case {
        QList<float> chunk;
        double rate;
    };
    const Case invalid[] = {{{0.1f}, 22050},
                            {{}, 24000},
                            {{0.1f, std::nanf("")}, 24000},
                            {{std::numeric_limits<float>::infinity()}, 24000}};
    for (const Case& c : invalid) {
        auto refused = ONNXMandarinEngine::appendChunkAudio(c.chunk, c.rate, fresh, token);
        ASSERT_FALSE(refused);
        EXPECT_EQ(*refused.error().as<ONNXMandarinError>(), ONNXMandarinError::invalidAudio);
        EXPECT_TRUE(fresh.isEmpty());
    }
    token.cancel();
    EXPECT_TRUE(ONNXMandarinEngine::appendChunkAudio({0.1f}, 22050, fresh, token).error().is<CancellationError>());
}

TEST_F(MandarinEngine, FailureReasons)
{
    using K = MandarinFrontendError::Kind;
    struct Case {
        EngineError error;
        SpeechFailureReason reason;
    };
    const Case cases[] = {
        {MandarinFrontendError{K::invalidPinyin, "xx9", 0, 0}, SpeechFailureReason::pronunciationInvalidOutput},
        {MandarinFrontendError{K::missingPronunciation, "字", 0, 0}, SpeechFailureReason::unsupportedText},
        {MandarinFrontendError{K::emptyPronunciation, {}, 0, 0}, SpeechFailureReason::noAudio},
        {MandarinFrontendError{K::resourceChecksumMismatch, {}, 0, 0}, SpeechFailureReason::assetsInvalid},
        {MandarinSpeechChunkError::indivisibleSpanExceedsLimit, SpeechFailureReason::passageTooLong},
        {MandarinSpeechChunkError::chunkWithoutPronunciation, SpeechFailureReason::unsupportedText},
        {ONNXMandarinError::audioLimitExceeded, SpeechFailureReason::passageTooLong},
        {ONNXMandarinError::unsafeAsset, SpeechFailureReason::assetsInvalid},
        {KokoroVoiceAssetError::integrityFailure, SpeechFailureReason::invalidVoiceData},
        {ONNXKokoroError(ONNXKokoroError::Kind::invalidRate), SpeechFailureReason::invalidRate},
        {SpeechError::tooLong, SpeechFailureReason::passageTooLong},
        {OptionalSpeechError::invalidAsset, SpeechFailureReason::unknownEngineFailure},
        {CancellationError{}, SpeechFailureReason::unknownEngineFailure},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine->failureReason(c.error), c.reason);
}
