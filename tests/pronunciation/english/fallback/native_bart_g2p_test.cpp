#include "pronunciation/english/fallback/native_bart_g2p.h"

#include "pronunciation/english/lexicon/lexicon.h"

#include <QFile>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using Kind = NativeEnglishPhonemizerError::Kind;

const QString usPhonemes = QStringLiteral("AIOWYbdfhijklmnpstuvwzæðŋɑɔəɛɜɡɪɹɾʃʊʌʒʤʧˈˌθᵊᵻʔ");
const QString gbPhonemes = QStringLiteral("AIQWYabdfhijklmnpstuvwzðŋɑɒɔəɛɜɡɪɹʃʊʌʒʤʧˈˌːθᵊ");

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/bart/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

BARTConfiguration configuration(bool british)
{
    auto decoded = BARTConfiguration::decode(
        fixture(british ? QStringLiteral("gb_bart_config.json") : QStringLiteral("us_bart_config.json")));
    EXPECT_TRUE(decoded);
    return decoded ? *decoded : BARTConfiguration{};
}

std::unique_ptr<NativeBARTG2P> speller(const char* decoder, bool british = false, const char* encoder = "encoder")
{
    auto sessions =
        NativeBARTG2P::createSessions(fixture(QString::fromLatin1(encoder) + QStringLiteral(".onnx")),
                                      fixture(QStringLiteral("decoder_%1.onnx").arg(QLatin1String(decoder))));
    EXPECT_TRUE(sessions) << decoder;
    if (!sessions)
        return nullptr;
    const LexiconInventories& inventories = lexiconInventories();
    return std::make_unique<NativeBARTG2P>(configuration(british), std::move(*sessions),
                                           british ? inventories.gbPhonemeInventory : inventories.usPhonemeInventory);
}

NativeEnglishPhonemizerError ownError(const Result<QString, BARTDecodeError>& result)
{
    EXPECT_FALSE(result);
    if (result)
        return {};
    const auto* own = std::get_if<NativeEnglishPhonemizerError>(&result.error());
    EXPECT_NE(own, nullptr);
    return own ? *own : NativeEnglishPhonemizerError{};
}

TEST(NativeBARTG2P, ConfigurationMustBeTheDialectsExactOne)
{
    EXPECT_TRUE(NativeBARTG2P::checkConfiguration(false, configuration(false)));
    EXPECT_TRUE(NativeBARTG2P::checkConfiguration(true, configuration(true)));
    EXPECT_FALSE(NativeBARTG2P::checkConfiguration(true, configuration(false)));
    EXPECT_FALSE(NativeBARTG2P::checkConfiguration(false, configuration(true)));

    const std::function<void(BARTConfiguration&)> breaks[] = {
        [](BARTConfiguration& c) { c.bosTokenID = 2; },
        [](BARTConfiguration& c) { c.decoderStartTokenID = 0; },
        [](BARTConfiguration& c) { c.dModel = 129; },
        [](BARTConfiguration& c) { c.encoderLayers = 2; },
        [](BARTConfiguration& c) { c.decoderLayers = 0; },
        [](BARTConfiguration& c) { c.encoderAttentionHeads = 2; },
        [](BARTConfiguration& c) { c.decoderAttentionHeads = 2; },
        [](BARTConfiguration& c) { c.eosTokenID = 3; },
        [](BARTConfiguration& c) { c.maxPositionEmbeddings = 65; },
        [](BARTConfiguration& c) { c.modelType = QStringLiteral("bert"); },
        [](BARTConfiguration& c) { c.padTokenID = 1; },
        [](BARTConfiguration& c) { c.vocabSize = 62; },
        [](BARTConfiguration& c) { c.graphemeChars.chop(1); },   // 58 graphemes
        [](BARTConfiguration& c) { c.graphemeChars[4] = u'x'; }, // a repeated grapheme, 59 in all
        [](BARTConfiguration& c) { c.phonemeChars[0] = u'A'; },  // three leading "_"
        [](BARTConfiguration& c) { c.graphemeChars[3] = u'z'; },
        [](BARTConfiguration& c) { c.phonemeChars[5] = u'A'; }, // "A" twice
        [](BARTConfiguration& c) { c.phonemeChars[5] = u'q'; }, // not in the inventory
        [](BARTConfiguration& c) { c.phonemeChars.chop(1); },   // an inventory character missing
    };
    for (size_t i = 0; i < std::size(breaks); ++i) {
        BARTConfiguration broken = configuration(false);
        breaks[i](broken);
        const auto checked = NativeBARTG2P::checkConfiguration(false, broken);
        ASSERT_FALSE(checked) << i;
        EXPECT_EQ(checked.error().kind, Kind::assetsInvalid) << i;
    }
    EXPECT_FALSE(BARTConfiguration::decode("{\"bos_token_id\": 1}"));
    EXPECT_FALSE(BARTConfiguration::decode("[]"));
    QByteArray textual = fixture(QStringLiteral("us_bart_config.json"));
    textual.replace("\"d_model\": 128", "\"d_model\": \"128\"");
    EXPECT_FALSE(BARTConfiguration::decode(textual));
}

TEST(NativeBARTG2P, SessionNamesAreComparedAsSets)
{
    EXPECT_TRUE(NativeBARTG2P::createSessions(fixture(QStringLiteral("encoder.onnx")),
                                              fixture(QStringLiteral("decoder_reversed.onnx"))));
    const std::pair<const char*, const char*> mismatches[] = {
        {"encoder_wrong_name.onnx", "decoder_good.onnx"},
        {"encoder_wrong_output.onnx", "decoder_good.onnx"},
        {"encoder.onnx", "decoder_wrong_output.onnx"},
    };
    for (const auto& [encoder, decoder] : mismatches) {
        const auto sessions =
            NativeBARTG2P::createSessions(fixture(QLatin1String(encoder)), fixture(QLatin1String(decoder)));
        ASSERT_FALSE(sessions) << encoder << decoder;
        EXPECT_EQ(std::get<NativeEnglishPhonemizerError>(sessions.error()).kind, Kind::incompatibleModel);
    }
    const auto garbage =
        NativeBARTG2P::createSessions(QByteArray("not a model"), fixture(QStringLiteral("decoder_good.onnx")));
    ASSERT_FALSE(garbage);
    EXPECT_TRUE(std::holds_alternative<ONNXRuntimeError>(garbage.error()));
}

TEST(NativeBARTG2P, WordsAreNormalisedAndRefused)
{
    const auto g2p = speller("good");
    ASSERT_NE(g2p, nullptr);
    const QString spelled = usPhonemes.mid(6, 3); // ids 10, 11, 12
    const struct {
        QString word;
        bool accepted;
    } words[] = {
        {QString(62, u'a'), true},           {QString(63, u'a'), false},      {QString(), false},
        {QStringLiteral("_"), false},        {QStringLiteral("a_b"), false},  {QStringLiteral("Æsop"), true},
        {QStringLiteral("café"), true},      {QStringLiteral("naïve"), true}, {QStringLiteral("don\u2019t"), true},
        {QStringLiteral("\u2018tis"), true}, {QStringLiteral("λόγος"), true}, {QStringLiteral("слово"), false},
        {QStringLiteral("a€"), false},
    };
    for (const auto& w : words) {
        const auto result = g2p->decode(w.word, CancellationToken());
        if (w.accepted) {
            EXPECT_EQ(result ? *result : QString(), spelled) << w.word.toStdString();
        } else {
            EXPECT_EQ(ownError(result).kind, Kind::unsupportedText) << w.word.toStdString();
        }
    }
    EXPECT_EQ(NativeBARTG2P::normalizeWord(QStringLiteral("Æsop")), QStringLiteral("Aesop"));
    EXPECT_EQ(NativeBARTG2P::normalizeWord(QStringLiteral("café")), QStringLiteral("cafe"));
    EXPECT_EQ(NativeBARTG2P::normalizeWord(QStringLiteral("naïve")), QStringLiteral("naive"));
    EXPECT_EQ(NativeBARTG2P::normalizeWord(QStringLiteral("ﬁsh")), QStringLiteral("fish"));
    EXPECT_EQ(NativeBARTG2P::normalizeWord(QStringLiteral("слово")), QStringLiteral("слово"));
}

TEST(NativeBARTG2P, GreedyDecoding)
{
    const struct {
        const char* decoder;
        bool british;
        const char* encoder;
        std::optional<NativeEnglishPhonemizerError> error;
        qsizetype phonemes; // when it succeeds
    } cases[] = {
        {"first_end", false, "encoder", NativeEnglishPhonemizerError::invalidGeneratedToken(2), 0},
        {"empty", false, "encoder", NativeEnglishPhonemizerError::of(Kind::emptyModelOutput), 0},
        {"longest", false, "encoder", std::nullopt, 61},
        {"endless", false, "encoder", NativeEnglishPhonemizerError::of(Kind::unterminatedModelOutput), 0},
        {"id0", false, "encoder", NativeEnglishPhonemizerError::invalidGeneratedToken(0), 0},
        {"id1", false, "encoder", NativeEnglishPhonemizerError::invalidGeneratedToken(1), 0},
        {"id3", false, "encoder", NativeEnglishPhonemizerError::invalidGeneratedToken(3), 0},
        {"id49", false, "encoder", std::nullopt, 1},
        {"id49", true, "encoder", NativeEnglishPhonemizerError::invalidGeneratedToken(49), 0},
        {"id50", false, "encoder", NativeEnglishPhonemizerError::invalidGeneratedToken(50), 0},
        {"nan_last", false, "encoder", NativeEnglishPhonemizerError::of(Kind::invalidDecoderLogits), 0},
        {"narrow", false, "encoder", NativeEnglishPhonemizerError::of(Kind::invalidDecoderLogits), 0},
        {"good", false, "encoder_nan", NativeEnglishPhonemizerError::of(Kind::invalidEncoderOutput), 0},
        {"good", false, "encoder_double", NativeEnglishPhonemizerError::of(Kind::invalidEncoderOutput), 0},
        {"good", false, "encoder_narrow", NativeEnglishPhonemizerError::of(Kind::invalidEncoderOutput), 0},
    };
    for (const auto& c : cases) {
        const auto g2p = speller(c.decoder, c.british, c.encoder);
        ASSERT_NE(g2p, nullptr) << c.decoder;
        const auto result = g2p->decode(QStringLiteral("word"), CancellationToken());
        if (c.error) {
            EXPECT_EQ(ownError(result), *c.error) << c.decoder << " " << c.encoder << " " << c.british;
        } else {
            ASSERT_TRUE(result) << c.decoder;
            EXPECT_EQ(result->size(), c.phonemes) << c.decoder;
        }
    }
    const auto tie = speller("tie");
    ASSERT_NE(tie, nullptr);
    const auto tied = tie->decode(QStringLiteral("word"), CancellationToken());
    ASSERT_TRUE(tied);
    EXPECT_EQ(*tied, usPhonemes.mid(3, 1)); // ids 7 and 9 tie: the lower wins
    const auto british = speller("good", true);
    ASSERT_NE(british, nullptr);
    EXPECT_EQ(*british->decode(QStringLiteral("word"), CancellationToken()), gbPhonemes.mid(6, 3));
}

TEST(NativeBARTG2P, CancellationLeavesTheInstanceUsable)
{
    const auto g2p = speller("good");
    ASSERT_NE(g2p, nullptr);
    CancellationToken token;
    token.cancel();
    const auto cancelled = g2p->decode(QStringLiteral("word"), token);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(cancelled.error()));
    const auto fallback = BARTFallback::bind(*g2p, CancellationToken());
    EXPECT_EQ(*fallback(QStringLiteral("word")), usPhonemes.mid(6, 3));
}

} // namespace
} // namespace lumavoce
