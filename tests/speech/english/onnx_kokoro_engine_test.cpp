/*
 * Drives the Kokoro engine from request to waveform with a small fixture model and a scripted
 * front end in place of real pronunciation. The fixture class wires a session, the phonemizer and
 * the engine together, and tests that need audio call prepare first and then speak. Because the
 * phonemes are scripted, the length of the audio can be worked out exactly. The remaining tests
 * cover the order of request checks, failed preparation, cancellation, and the table that turns
 * errors into reasons for the listener.
 */
#include "support/run_task.h"
#include "speech/english/onnx_kokoro_engine.h"
#include "support/speech/scripted_phonemizer.h"

#include "speech/engine/optional_speech_error.h"
#include "speech/engine/speech_error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace lumavoce {
namespace {

using testing::launch;
using testing::runTask;
using testing::ScriptedPhonemizer;
using testing::spinUntil;

const QString assets = QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/NeuralReaderAssets");

QJsonObject pinTable()
{
    // A file that cannot be opened is recorded as a failure here, but the function goes on and
    // returns an empty object, so later pin checks fail as well.
    QFile file(QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/pins.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

KokoroAssetPins fixturePins()
{
    const QJsonObject table = pinTable();
    // Whether an asset is a voice comes from the caller and not from the table. A path missing
    // from the table gives a byte count of 0 and a null digest instead of an error at this point.
    const auto pinOf = [&](const char* path, bool isVoice) {
        const QJsonObject entry = table.value(QLatin1String(path)).toObject();
        return KokoroPinnedAsset{entry.value("byteCount").toInteger(), entry.value("sha256").toString(), isVoice};
    };
    KokoroAssetPins pins;
    // The table's keys carry the folder name, while the pins are keyed by the bare file name. The
    // built-in voice then refers to its asset by that same key, so the two spellings of
    // bf_emma.bin must agree.
    pins.assets.insert("model.onnx", pinOf("NeuralReaderAssets/model.onnx", false));
    pins.assets.insert("bf_emma.bin", pinOf("NeuralReaderAssets/bf_emma.bin", true));
    pins.builtInVoices.insert("bf_emma", "bf_emma.bin");
    return pins;
}

// The tokenizer's digest is not among the session's pins; it goes to the engine's constructor on
// its own.
QString tokenizerPin()
{
    return pinTable().value("NeuralReaderAssets/tokenizer.json").toObject().value("sha256").toString();
}

// Phonemes of the fixture vocabulary.
const QString hello = QStringLiteral("h\u0259l\u02c8o\u028a");
// The full stop is part of the phonemes and takes a token like any other, so this string counts as
// 5 and the one before it as 6.
const QString there = QStringLiteral("\u00f0\u02c8\u025b\u0279.");
const QString john = QStringLiteral("\u02a4\u02c8\u0251n");

// Each test gets a fresh engine that is not yet prepared, which lets some of them check what
// happens before preparation.
class KokoroEngineTest : public ::testing::Test {
protected:
    KokoroEngineTest()
        : m_session(assets, fixturePins())
        , m_phonemizer(std::make_shared<ScriptedPhonemizer>())
        , m_engine(std::make_shared<ONNXKokoroEngine>(m_session, m_phonemizer, assets, tokenizerPin()))
    {
        // An entry holds the phonemes of the whole passage, then those of the speaker label and of
        // the speech after it. Without a label the last two are empty, and the passage is spoken
        // in one piece.
        m_phonemizer->script.insert("Hello there.", {hello + u' ' + there, std::nullopt, std::nullopt});
        m_phonemizer->script.insert("John: Hello there.",
                                    {john + u' ' + hello + u' ' + there, john, hello + u' ' + there});
    }

    void prepare()
    {
        const auto prepared = runTask(m_engine->prepare());
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on with an unprepared engine. The message reads the error only if the task finished.
        ASSERT_TRUE(prepared && *prepared) << (prepared ? prepared->error().description().toStdString() : "");
    }

    Result<TTSAudioChunk, EngineError> speak(const QString& text, std::optional<QString> voice = std::nullopt,
                                             float rate = 1.0f)
    {
        // The outer optional is empty when the task ran out of time, and the inner result holds
        // the engine's own answer.
        auto result = runTask(m_engine->synthesize(TTSRequest{text, std::move(voice), rate}));
        EXPECT_TRUE(result);
        // A timeout still has to return something. The error wraps a plain int, so failsWith
        // cannot take it for one of the typed errors it is asked about.
        return result ? std::move(*result) : Result<TTSAudioChunk, EngineError>(fail(EngineError(0)));
    }

    // Members are built in this order, and the engine is constructed from the other two, so it has
    // to stay last.
    ONNXKokoroSession m_session;
    std::shared_ptr<ScriptedPhonemizer> m_phonemizer;
    std::shared_ptr<ONNXKokoroEngine> m_engine;
};

// True only if the request failed, the error holds exactly the type E and its value is equal. The
// order matters: error() is read after the failure is known, and the pointer is followed after it
// is known not to be null.
template<class E>
bool failsWith(const Result<TTSAudioChunk, EngineError>& result, const E& expected)
{
    return !result && result.error().as<E>() && *result.error().as<E>() == expected;
}

TEST_F(KokoroEngineTest, DescribesItself)
{
    EXPECT_EQ(m_engine->identifier(), "kokoro.onnx.cpu.english");
    EXPECT_EQ(m_engine->displayName(), "Kokoro on-device");
    EXPECT_EQ(m_engine->defaultVoiceID(), "bf_emma");
    EXPECT_EQ(m_engine->availableVoices(), (QList<TTSVoice>{{"bf_emma", "Emma", "en-GB", "kokoro.onnx.cpu.english"}}));
    EXPECT_EQ(m_engine->capabilities(), (TTSEngineCapabilities{true, true}));
}

TEST_F(KokoroEngineTest, SpeaksAPassageAsOneWaveform)
{
    prepare();
    const auto audio = speak("Hello there.");
    ASSERT_TRUE(audio) << audio.error().description().toStdString();
    EXPECT_EQ(audio->sampleRate, 24000);
    // The fixture model gives 64 samples per token: the phonemes, one space and two pads.
    EXPECT_EQ(audio->samples.size(), 64 * (hello.size() + 1 + there.size() + 2));
    // One passage means one call to the front end, even though the result could have been built
    // from parts.
    ASSERT_EQ(m_phonemizer->calls.size(), 1);
    EXPECT_TRUE(m_phonemizer->calls[0].second); // the built-in voice is British
}

TEST_F(KokoroEngineTest, JoinsASpeakerLabelWithAPause)
{
    prepare();
    const auto audio = speak("John: Hello there.");
    ASSERT_TRUE(audio) << audio.error().description().toStdString();
    // The label and the speech are synthesized apart, so each has its own two pads: 64 * (4 + 2) =
    // 384 samples for the label and 64 * (6 + 1 + 5 + 2) = 896 for the speech. With the pause this
    // makes 384 + 4800 + 896 = 6080.
    const qsizetype label = 64 * (john.size() + 2);
    const qsizetype speech = 64 * (hello.size() + 1 + there.size() + 2);
    // The fixture audio has no silence of its own: the seam is all inserted zeros.
    ASSERT_EQ(audio->samples.size(), label + 4800 + speech);
    // The samples on both sides of the pause must be sound; otherwise the zeros could be shifted
    // and the total length would still be right.
    EXPECT_NE(audio->samples[label - 1], 0.0f);
    for (qsizetype i = label; i < label + 4800; ++i)
        ASSERT_EQ(audio->samples[i], 0.0f) << i;
    EXPECT_NE(audio->samples[label + 4800], 0.0f);
}

TEST_F(KokoroEngineTest, ChecksRequestsInOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const ONNXKokoroError invalidRate(ONNXKokoroError::Kind::invalidRate);
    // The sentence has 12 characters, so with 469 spaces it is 481 long, one over the limit of
    // 480. Length is therefore counted before any trimming.
    const QString tooLongButShortWhenTrimmed = QStringLiteral("Hello there.") + QString(469, u' ');
    // Before any prepare.
    EXPECT_TRUE(failsWith(speak("", std::nullopt, 0.49f), invalidRate));
    // The accepted range is 0.5 to 2.0 with both ends included, as the calls after prepare show.
    // Infinity and NaN are refused with the same error.
    EXPECT_TRUE(failsWith(speak("", std::nullopt, 2.01f), invalidRate));
    EXPECT_TRUE(failsWith(speak("", std::nullopt, inf), invalidRate));
    EXPECT_TRUE(failsWith(speak("", std::nullopt, nan), invalidRate));
    EXPECT_TRUE(failsWith(speak(" \n\t "), SpeechError::noAudio));
    EXPECT_TRUE(failsWith(speak(tooLongButShortWhenTrimmed), SpeechError::tooLong));
    EXPECT_TRUE(failsWith(speak("Hello there.", QStringLiteral("ff_siwis")), SpeechError::unavailable));
    // The engine is still unprepared, yet the calls above report their own errors. Only a request
    // that passes the rate, text and voice checks gets as far as the missing assets.
    EXPECT_TRUE(failsWith(speak("Hello there."), ONNXKokoroError(ONNXKokoroError::Kind::assetsUnavailable)));

    prepare();
    EXPECT_TRUE(speak("Hello there.", QStringLiteral("bf_emma"), 0.5f));
    EXPECT_TRUE(speak("Hello there.", std::nullopt, 2.0f));
    // 480 units pass the length check and reach the front end (which has no script for them).
    EXPECT_TRUE(failsWith(speak(QStringLiteral("Hello there.") + QString(468, u' ')),
                          NativeEnglishPhonemizerError(NativeEnglishPhonemizerError::Kind::unsupportedText)));
    EXPECT_TRUE(failsWith(speak("Unknown words"),
                          NativeEnglishPhonemizerError(NativeEnglishPhonemizerError::Kind::unsupportedText)));
}

TEST_F(KokoroEngineTest, PrepareLoadsTheVocabularyOnceAndPassesErrorsOn)
{
    // The front end's error must come through the engine unchanged enough to be classified, and
    // the failed attempt must not block a later one.
    m_phonemizer->prepareError = NativeEnglishPhonemizerError(NativeEnglishPhonemizerError::Kind::assetsInvalid);
    const auto failed = runTask(m_engine->prepare());
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(m_engine->failureReason(failed->error()), SpeechFailureReason::assetsInvalid);
    m_phonemizer->prepareError.reset();
    prepare();
    prepare();
    // One failed and two successful calls make 3: the front end is asked each time, even when the
    // engine is already prepared.
    EXPECT_EQ(m_phonemizer->prepareCalls, 3);

    ONNXKokoroSession session(assets, fixturePins());
    ONNXKokoroEngine wrongPin(session, m_phonemizer, assets, QString(64, u'0'));
    const auto refused = runTask(wrongPin.prepare());
    ASSERT_TRUE(refused && !*refused);
    // The session has the right pins here, so the refusal comes from the digest given to the
    // engine, and the error names the file that did not match.
    EXPECT_EQ(*refused->error().as<ONNXKokoroError>(), ONNXKokoroError::integrityFailure("tokenizer.json"));
}

TEST_F(KokoroEngineTest, WithoutItsModelPreparingFailsAsAVoiceThatIsNotInstalled)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Everything is copied except model.onnx, so its absence is the only difference from the
    // working fixture folder. The folder is declared before the session and the engine, so it
    // outlives them.
    for (const char* name : {"bf_emma.bin", "tokenizer.json", "manifest.json"})
        ASSERT_TRUE(QFile::copy(assets + u'/' + QLatin1String(name), root.filePath(QLatin1String(name))));
    ONNXKokoroSession session(root.path(), fixturePins());
    ONNXKokoroEngine engine(session, m_phonemizer, root.path(), tokenizerPin());
    const auto failed = runTask(engine.prepare());
    ASSERT_TRUE(failed && !*failed);
    // The front end was prepared first; the model's absence shows when the session loads.
    EXPECT_EQ(m_phonemizer->prepareCalls, 1);
    EXPECT_EQ(engine.failureReason(failed->error()), SpeechFailureReason::voiceNotInstalled)
        << failed->error().description().toStdString();
}

TEST_F(KokoroEngineTest, CancelAndSupersedeEndTheRunningRequest)
{
    prepare();
    // The delay keeps a request waiting in the front end, so that the cancel and the second
    // request arrive while it is still running.
    m_phonemizer->delay = std::chrono::milliseconds(300);

    auto first = launch(m_engine->synthesize(TTSRequest{"Hello there.", std::nullopt, 1.0f}));
    m_engine->cancel();
    // The result is filled in once the coroutine ends, so the event loop has to run before it can
    // be read.
    ASSERT_TRUE(spinUntil([&] { return first->result.has_value(); }));
    ASSERT_FALSE(*first->result);
    EXPECT_TRUE(first->result->error().isCancellation());

    auto older = launch(m_engine->synthesize(TTSRequest{"Hello there.", std::nullopt, 1.0f}));
    // A new request ends the one still running: the older one finishes as cancelled and the newer
    // one gives audio. This also shows that the earlier cancel() does not carry over to later
    // requests.
    auto newer = launch(m_engine->synthesize(TTSRequest{"John: Hello there.", std::nullopt, 1.0f}));
    ASSERT_TRUE(spinUntil([&] { return older->result && newer->result; }));
    ASSERT_FALSE(*older->result);
    EXPECT_TRUE(older->result->error().isCancellation());
    EXPECT_TRUE(*newer->result);
}

TEST(KokoroEngineFailures, ClassifyByTheFixedTable)
{
    using R = SpeechFailureReason;
    using N = NativeEnglishPhonemizerError::Kind;
    using K = ONNXKokoroError::Kind;
    // Each error type has its own mapping, and different errors may share a reason, such as the
    // unsafe asset and the integrity failure. For a file error both the kind and the path count:
    // only a model.onnx that was not found means a voice that is not installed, while a denied
    // model or a missing voice file stays unknown. A cancellation has no reason of its own and is
    // unknown as well.
    const std::pair<EngineError, R> table[] = {
        {OptionalSpeechError::invalidSelection, R::unsupportedVoice},
        {OptionalSpeechError::invalidAudio, R::synthesisInvalidOutput},
        {NativeEnglishPhonemizerError(N::invalidGeneratedToken, 9), R::pronunciationInvalidOutput},
        {NativeEnglishPhonemizerError(N::assetsUnavailable), R::assetsUnavailable},
        {NativeEnglishPhonemizerError(N::unsafeAsset), R::assetsInvalid},
        {NativeEnglishPhonemizerError(N::assetIntegrityFailure), R::assetsInvalid},
        {NativeEnglishPhonemizerError(N::incompatibleModel), R::modelIncompatible},
        {NativeEnglishPhonemizerError(N::runtimeFailure), R::pronunciationRuntimeFailure},
        {NativeEnglishPhonemizerError(N::unsupportedText), R::unsupportedText},
        {NativeEnglishPhonemizerError(N::unterminatedModelOutput), R::pronunciationInvalidOutput},
        {ONNXKokoroError::integrityFailure("tokenizer.json"), R::assetsInvalid},
        {ONNXKokoroError(K::assetsUnavailable), R::assetsUnavailable},
        {ONNXKokoroError(K::invalidManifest), R::assetsInvalid},
        {ONNXKokoroError(K::unsupportedVoice), R::unsupportedVoice},
        {ONNXKokoroError(K::invalidVoiceData), R::invalidVoiceData},
        {ONNXKokoroError(K::runtimeFailure), R::synthesisRuntimeFailure},
        {ONNXKokoroError(K::invalidOutput), R::synthesisInvalidOutput},
        {ONNXKokoroError(K::invalidRate), R::invalidRate},
        {ONNXKokoroError(K::unsupportedPronunciation), R::unsupportedPronunciation},
        {SpeechError::tooLong, R::passageTooLong},
        {SpeechError::unavailable, R::voiceUnavailable},
        {CancellationError{}, R::unknownEngineFailure},
        {SafeFileError{SafeFileError::Kind::notFound, "x", 2}, R::unknownEngineFailure},
        // The model that set-up downloads only on request is the one file a listener can add.
        {SafeFileError{SafeFileError::Kind::notFound, "/opt/NeuralReaderAssets/model.onnx", 2}, R::voiceNotInstalled},
        {SafeFileError{SafeFileError::Kind::accessDenied, "/opt/NeuralReaderAssets/model.onnx", 13},
         R::unknownEngineFailure},
        {SafeFileError{SafeFileError::Kind::notFound, "/opt/NeuralReaderAssets/bf_emma.bin", 2},
         R::unknownEngineFailure},
        {JsonError{}, R::unknownEngineFailure},
    };
    // classify is called on the class, so the whole table runs without a model, a session or
    // prepare.
    for (const auto& [error, reason] : table)
        EXPECT_EQ(ONNXKokoroEngine::classify(error), reason) << error.description().toStdString();
}

} // namespace
} // namespace lumavoce
