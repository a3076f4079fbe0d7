// The English phonemizer service over a fixture "NeuralReaderAssets": admission and cleaning of
// texts, the file rules and manifest check of preparation, retry after a failed preparation, the
// dialect choice and the speaker split.

#include "foundation/digest.h"
#include "pronunciation/english/service/native_english_phonemizer.h"
#include "speech/engine/speech_failure_reason.h"
#include "speech/english/onnx_kokoro_engine.h"

#include "support/bounded_wait.h"
#include "support/english/english_assets_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <unistd.h>

namespace lumavoce {
namespace {

using Kind = NativeEnglishPhonemizerError::Kind;
using PhonemizeResult = Result<EnglishPhonemizerResult, EnglishPhonemizerFailure>;

using english_assets::AssetsFixture;
using english_assets::fixtureBytes;

std::optional<EnglishPhonemizerFailure> prepareError(NativeEnglishPhonemizer& phonemizer)
{
    auto result = testing::waitBounded(phonemizer.prepare(CancellationToken()), std::chrono::seconds(60));
    EXPECT_TRUE(result.has_value());
    if (!result || *result)
        return std::nullopt;
    return result->error();
}

PhonemizeResult phonemize(NativeEnglishPhonemizer& phonemizer, const QString& text, bool british = false)
{
    auto result =
        testing::waitBounded(phonemizer.phonemize(text, british, CancellationToken()), std::chrono::seconds(60));
    EXPECT_TRUE(result.has_value());
    if (!result)
        return fail(EnglishPhonemizerFailure(CancellationError{}));
    return std::move(*result);
}

std::optional<Kind> kindOf(const std::optional<EnglishPhonemizerFailure>& failure)
{
    if (!failure)
        return std::nullopt;
    if (const auto* own = std::get_if<NativeEnglishPhonemizerError>(&*failure))
        return own->kind;
    return std::nullopt;
}

std::optional<Kind> kindOf(const PhonemizeResult& result)
{
    if (result)
        return std::nullopt;
    return kindOf(std::optional<EnglishPhonemizerFailure>(result.error()));
}

TEST(NativeEnglishPhonemizer, AdmitsOrRefusesTextsBeforeAnyPreparation)
{
    // Over a folder that does not exist, an admitted text fails its preparation
    // (assetsUnavailable) and a refused one never gets that far (unsupportedText).
    NativeEnglishPhonemizer phonemizer(QStringLiteral("/nonexistent/NeuralReaderAssets"), {});
    const struct {
        const char* name;
        QString text;
        bool admitted;
    } cases[] = {
        {"1024 units", QString(1024, u'a'), true},
        {"1025 units", QString(1025, u'a'), false},
        {"4098 bytes", QString(1366, QChar(0x20AC)), false},
        {"only U+FEFF", QString(3, QChar(0xFEFF)), false},
        {"only spaces and line breaks", QStringLiteral("  \n\r\n\t "), false},
        {"tab, LF and CR", QStringLiteral("one\ttwo\nthree\r\n"), true},
        {"soft hyphen", QStringLiteral(u"hy\u00ADphen"), false},
        {"zero-width space", QStringLiteral(u"zero\u200Bwidth"), false},
        {"zero-width joiner", QStringLiteral(u"join\u200Ded"), false},
        {"U+FEFF inside a word", QStringLiteral(u"he\uFEFFllo"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kindOf(phonemize(phonemizer, c.text)), c.admitted ? Kind::assetsUnavailable : Kind::unsupportedText)
            << c.name;
    }
}

TEST(NativeEnglishPhonemizer, GuardsTheOutput)
{
    const struct {
        QString phonemes;
        bool accepted;
    } cases[] = {
        {QStringLiteral("həlˈO"), true},
        {QString(), false},
        {QStringLiteral("həlˈO ❓"), false},
        {QString(16384, u'a'), true},
        {QString(16385, u'a'), false},
        {QString(8192, QChar(0x02C8)), true}, // two bytes each
        {QString(8192, QChar(0x02C8)) + u'a', false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NativeEnglishPhonemizer::isAcceptableOutput(c.phonemes), c.accepted) << c.phonemes.size();
}

TEST(NativeEnglishPhonemizer, PreparationFollowsTheFileRulesAndTheManifest)
{
    const struct {
        const char* name;
        std::function<void(AssetsFixture&)> damage;
        std::optional<Kind> expected;
    } cases[] = {
        {"valid", [](AssetsFixture&) {}, std::nullopt},
        {"a twelfth asset",
         [](AssetsFixture& f) {
             QJsonArray assets = f.listed();
             assets.append(QJsonObject{{"path", "extra.json"}, {"bytes", 2}, {"sha256", QString(64, u'a')}});
             f.writeManifest(assets);
         },
         Kind::assetsInvalid},
        {"an asset listed twice",
         [](AssetsFixture& f) {
             QJsonArray assets = f.listed();
             assets[1] = assets[0];
             f.writeManifest(assets);
         },
         Kind::assetsInvalid},
        {"a digest in upper case",
         [](AssetsFixture& f) {
             QJsonArray assets = f.listed();
             QJsonObject first = assets[0].toObject();
             first["sha256"] = first["sha256"].toString().toUpper();
             assets[0] = first;
             f.writeManifest(assets);
         },
         Kind::assetsInvalid},
        {"schema version 2", [](AssetsFixture& f) { f.writeManifest(f.listed(), 2); }, Kind::assetsInvalid},
        {"a manifest of 65537 bytes",
         [](AssetsFixture& f) { f.writeRaw(QStringLiteral("manifest.json"), QByteArray(65537, ' ')); },
         Kind::unsafeAsset},
        {"a symlinked manifest",
         [](AssetsFixture& f) {
             QFile::rename(f.path(QStringLiteral("manifest.json")), f.folder() + QStringLiteral("/../real.json"));
             ASSERT_EQ(::symlink("../real.json", QFile::encodeName(f.path(QStringLiteral("manifest.json")))), 0);
         },
         Kind::unsafeAsset},
        {"an encoder one byte longer",
         [](AssetsFixture& f) {
             f.writeRaw(QStringLiteral("us_bart_encoder.onnx"), fixtureBytes(QStringLiteral("encoder.onnx")) + 'x');
         },
         Kind::assetIntegrityFailure},
        {"a decoder one byte shorter",
         [](AssetsFixture& f) {
             f.writeRaw(QStringLiteral("gb_bart_decoder.onnx"),
                        fixtureBytes(QStringLiteral("decoder_good.onnx")).chopped(1));
         },
         Kind::assetIntegrityFailure},
        {"an encoder with another input name",
         [](AssetsFixture& f) {
             f.put(QStringLiteral("us_bart_encoder.onnx"), fixtureBytes(QStringLiteral("encoder_wrong_name.onnx")));
             f.writeManifest();
         },
         Kind::incompatibleModel},
        {"a configuration of the other dialect",
         [](AssetsFixture& f) {
             f.put(QStringLiteral("us_bart_config.json"), fixtureBytes(QStringLiteral("gb_bart_config.json")));
             f.writeManifest();
         },
         Kind::assetsInvalid},
    };
    for (const auto& c : cases) {
        AssetsFixture fixture;
        c.damage(fixture);
        auto phonemizer = fixture.phonemizer();
        const auto error = prepareError(*phonemizer);
        EXPECT_EQ(kindOf(error), c.expected)
            << c.name << " " << (kindOf(error) ? int(*kindOf(error)) : -1) << " cancelled "
            << (error && std::holds_alternative<CancellationError>(*error));
    }

    AssetsFixture fixture;
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath(QStringLiteral("NeuralReaderAssets"));
    ASSERT_EQ(::symlink(QFile::encodeName(fixture.folder()).constData(), QFile::encodeName(link).constData()), 0);
    NativeEnglishPhonemizer linked(link, fixture.pins());
    EXPECT_EQ(kindOf(prepareError(linked)), Kind::unsafeAsset);
    NativeEnglishPhonemizer missing(elsewhere.filePath(QStringLiteral("absent")), fixture.pins());
    EXPECT_EQ(kindOf(prepareError(missing)), Kind::assetsUnavailable);
}

TEST(NativeEnglishPhonemizer, AFailedPreparationIsRetriedInFull)
{
    AssetsFixture fixture;
    const QByteArray manifest = [&] {
        QFile file(fixture.path(QStringLiteral("manifest.json")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    fixture.writeManifest(fixture.listed(), 2);
    auto phonemizer = fixture.phonemizer();
    EXPECT_EQ(kindOf(phonemize(*phonemizer, QStringLiteral("hello"))), Kind::assetsInvalid);
    fixture.writeRaw(QStringLiteral("manifest.json"), manifest);
    EXPECT_EQ(kindOf(prepareError(*phonemizer)), std::nullopt);

    // Once prepared, the folder is never read again.
    ASSERT_TRUE(QDir(fixture.folder()).removeRecursively());
    const auto again = phonemize(*phonemizer, QStringLiteral("hello"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->phonemes, QStringLiteral("həlˈO"));
}

TEST(NativeEnglishPhonemizer, ChoosesTheDialectAndSplitsALeadingSpeakerLabel)
{
    AssetsFixture fixture;
    auto phonemizer = fixture.phonemizer();

    const auto us = phonemize(*phonemizer, QStringLiteral("hello world"), false);
    const auto gb = phonemize(*phonemizer, QStringLiteral("hello world"), true);
    ASSERT_TRUE(us && gb);
    EXPECT_EQ(us->phonemes, QStringLiteral("həlˈO wˈɜɹld"));
    EXPECT_EQ(gb->phonemes, QStringLiteral("həlˈQ wˈɜːld"));
    EXPECT_FALSE(us->speakerPhonemes || us->speechPhonemes);

    const auto labelled = phonemize(*phonemizer, QStringLiteral("Anna: “Good morning.”"), false);
    ASSERT_TRUE(labelled);
    ASSERT_TRUE(labelled->speakerPhonemes && labelled->speechPhonemes) << labelled->phonemes.toStdString();
    EXPECT_EQ(*labelled->speakerPhonemes, QStringLiteral("ˈænə"));
    EXPECT_TRUE(labelled->speechPhonemes->contains(QStringLiteral("ɡˈʊd mˈɔɹnɪŋ")));
    EXPECT_FALSE(labelled->speechPhonemes->contains(u':'));
    EXPECT_TRUE(labelled->phonemes.startsWith(QStringLiteral("ˈænə:")));

    // No label at the start, or nothing but the label: the whole string and no parts.
    for (const QString& text : {QStringLiteral("She said: “Good morning.”"), QStringLiteral("hello, Anna: “”")}) {
        const auto whole = phonemize(*phonemizer, text, false);
        ASSERT_TRUE(whole) << text.toStdString();
        EXPECT_FALSE(whole->speakerPhonemes || whole->speechPhonemes) << text.toStdString();
    }

    // A word no dictionary holds is spelled by the fallback model.
    const auto unknown = phonemize(*phonemizer, QStringLiteral("zyx"), false);
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->phonemes.isEmpty());
}

TEST(NativeEnglishPhonemizer, ConcurrentRequestsQueueAndACancelledOneLeavesTheWorkerUsable)
{
    AssetsFixture fixture;
    auto phonemizer = fixture.phonemizer();
    auto first = phonemizer->phonemize(QStringLiteral("hello"), false, CancellationToken());
    auto second = phonemizer->phonemize(QStringLiteral("hello"), true, CancellationToken());
    // A request cancelled before it runs leaves the worker usable.
    CancellationToken cancelled;
    cancelled.cancel();
    auto dropped = phonemizer->phonemize(QStringLiteral("hello"), false, cancelled);
    const auto a = testing::waitBounded(std::move(first), std::chrono::seconds(60));
    const auto b = testing::waitBounded(std::move(second), std::chrono::seconds(60));
    const auto c = testing::waitBounded(std::move(dropped), std::chrono::seconds(60));
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(*a && *b);
    ASSERT_FALSE(*c);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(c->error()));
    // The second request found the state prepared: the folder may now go.
    ASSERT_TRUE(QDir(fixture.folder()).removeRecursively());
    EXPECT_TRUE(phonemize(*phonemizer, QStringLiteral("good"), true));
}

} // namespace
} // namespace lumavoce

namespace lumavoce {
namespace {

const QString voiceAssets = QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/NeuralReaderAssets");

QJsonObject voicePinTable()
{
    QFile file(QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/pins.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString voicePin(const char* path)
{
    return voicePinTable().value(QLatin1String(path)).toObject().value("sha256").toString();
}

KokoroAssetPins voicePins()
{
    const QJsonObject table = voicePinTable();
    const auto pinOf = [&](const char* path, bool isVoice) {
        const QJsonObject entry = table.value(QLatin1String(path)).toObject();
        return KokoroPinnedAsset{entry.value("byteCount").toInteger(), entry.value("sha256").toString(), isVoice};
    };
    KokoroAssetPins pins;
    pins.assets.insert("model.onnx", pinOf("NeuralReaderAssets/model.onnx", false));
    pins.assets.insert("bf_emma.bin", pinOf("NeuralReaderAssets/bf_emma.bin", true));
    pins.builtInVoices.insert("bf_emma", "bf_emma.bin");
    return pins;
}

TEST(NativeEnglishPhonemizer, TheNeuralEnglishEngineReadsALabelledPassageInTwoParts)
{
    AssetsFixture fixture;
    ONNXKokoroSession session(voiceAssets, voicePins());
    ONNXKokoroEngine engine(session, fixture.phonemizer(), voiceAssets, voicePin("NeuralReaderAssets/tokenizer.json"));
    const auto prepared = testing::waitBounded(engine.prepare(), std::chrono::seconds(60));
    ASSERT_TRUE(prepared && *prepared) << (prepared ? prepared->error().description().toStdString() : "");

    const auto whole = testing::waitBounded(engine.synthesize(TTSRequest{QStringLiteral("Good morning."), {}, 1.0f}),
                                            std::chrono::seconds(60));
    const auto labelled = testing::waitBounded(
        engine.synthesize(TTSRequest{QStringLiteral("Anna: “Good morning.”"), {}, 1.0f}), std::chrono::seconds(60));
    ASSERT_TRUE(whole && *whole) << (whole ? whole->error().description().toStdString() : "");
    ASSERT_TRUE(labelled && *labelled) << (labelled ? labelled->error().description().toStdString() : "");
    // Two parts joined by a silent seam of at least 0.2 s: longer than the speech alone by more
    // than the name and the seam's 4800 samples at 24 kHz.
    EXPECT_GE((*labelled)->samples.size(), (*whole)->samples.size() + 4800);
    qsizetype longestSilence = 0;
    qsizetype run = 0;
    for (const float sample : (*labelled)->samples) {
        run = sample == 0.0f ? run + 1 : 0;
        longestSilence = std::max(longestSilence, run);
    }
    EXPECT_GE(longestSilence, 4800);
}

TEST(NativeEnglishPhonemizer, TheEngineClassifiesEveryPhonemizerError)
{
    using Reason = SpeechFailureReason;
    const std::pair<Kind, Reason> table[] = {
        {Kind::invalidGeneratedToken, Reason::pronunciationInvalidOutput},
        {Kind::invalidEncoderOutput, Reason::pronunciationInvalidOutput},
        {Kind::invalidDecoderLogits, Reason::pronunciationInvalidOutput},
        {Kind::emptyModelOutput, Reason::pronunciationInvalidOutput},
        {Kind::unterminatedModelOutput, Reason::pronunciationInvalidOutput},
        {Kind::assetsUnavailable, Reason::assetsUnavailable},
        {Kind::assetsInvalid, Reason::assetsInvalid},
        {Kind::unsafeAsset, Reason::assetsInvalid},
        {Kind::assetIntegrityFailure, Reason::assetsInvalid},
        {Kind::incompatibleModel, Reason::modelIncompatible},
        {Kind::runtimeFailure, Reason::pronunciationRuntimeFailure},
        {Kind::unsupportedText, Reason::unsupportedText},
    };
    for (const auto& [kind, reason] : table)
        EXPECT_EQ(ONNXKokoroEngine::classify(EngineError(NativeEnglishPhonemizerError::of(kind))), reason) << int(kind);

    // A real refusal of the service reaches the engine as unsupportedText.
    AssetsFixture fixture;
    ONNXKokoroSession session(voiceAssets, voicePins());
    ONNXKokoroEngine engine(session, fixture.phonemizer(), voiceAssets, voicePin("NeuralReaderAssets/tokenizer.json"));
    const auto prepared = testing::waitBounded(engine.prepare(), std::chrono::seconds(60));
    ASSERT_TRUE(prepared && *prepared);
    const auto refused = testing::waitBounded(
        engine.synthesize(TTSRequest{QStringLiteral(u"soft\u00ADhyphen"), {}, 1.0f}), std::chrono::seconds(60));
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(engine.failureReason(refused->error()), Reason::unsupportedText);
}

} // namespace
} // namespace lumavoce
