/*
 * Runs the Mandarin front end from text to phonemes, first on a small fixture resource with
 * scripted English readings, then on the real English phonemizer, the generated resource and
 * finally a whole engine. The early tests fix the exact phonemes, the spans that tie them to the
 * source text, and the errors. The later ones check that what the front end writes can be encoded
 * with the shipped Kokoro vocabulary and spoken. Asynchronous calls go through runTask, whose
 * optional is checked before the result inside it.
 */
#include "mandarin_fixture.h"

#include "pronunciation/languages/mandarin/mandarin_book_frontend.h"
#include "pronunciation/languages/mandarin/mandarin_syllables.h"
#include "speech/kokoro/kokoro_tokens.h"
#include "speech/mandarin/onnx_mandarin_engine.h"
#include "support/english/english_assets_fixture.h"
#include "support/run_task.h"
#include "support/speech/kokoro_pack_fixture.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using namespace lumavoce::testing;
using Kind = MandarinFrontendError::Kind;

// US readings of a few words; "blank" reads as white space only.
MandarinEnglishReading scriptedEnglish()
{
    // The word is taken by value and nothing is captured, so all that the coroutine needs lives in
    // its own frame after the call returns. A word without a reading gives "?".
    return [](QString word, CancellationToken) -> QCoro::Task<Result<QString, EngineError>> {
        static const QHash<QString, QString> readings{
            {"world", "wˈɜɹld"}, {"hello", "həlˈO"}, {"blank", "  "}, {"cat", "kˈæt"}};
        co_return readings.value(word, QStringLiteral("?"));
    };
}

// A comparable copy of the position fields of a phone span, leaving out its pinyin. Offsets count
// UTF-16 units, in the source text and in the phoneme string.
struct Span {
    qsizetype source;
    qsizetype sourceLength;
    qsizetype phoneme;
    qsizetype phonemeLength;
    bool latin;
    bool operator==(const Span&) const = default;
};

std::optional<Result<MandarinPronunciation, EngineError>> phonemize(const MandarinBookFrontend& frontend,
                                                                    const QString& text, qsizetype limit)
{
    return runTask(frontend.phonemize(text, limit, {}));
}

// Where spans are listed, they follow each other without gaps in both the source and the phonemes.
// A space that is inserted between Han and Latin belongs to the span after it: in world你好 the
// second span starts at 6 and is 8 long, one space plus the 7 symbols of ni↓xau↓.
TEST(MandarinBookFrontend, EdgeCases)
{
    const NativeMandarinBookFrontend frontend(fixtureSegmenter(), scriptedEnglish());
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        QString phonemes;
        std::vector<Span> spans;
        std::optional<MandarinFrontendError> error;
    };
    // Takes the numbers before the detail because most rows have no detail, while the error struct
    // itself has the detail second.
    const auto error = [](Kind kind, qsizetype count = 0, qsizetype limit = 0, QString detail = {}) {
        return std::optional(MandarinFrontendError{kind, std::move(detail), count, limit});
    };
    // The first two rows have empty text yet expect invalidResource, so the limit, valid from 1 to
    // 65536, is checked before the text. The missing reading is reported at 5, the place of 馆 in
    // the whole text and not within its token. Seven symbols pass a limit of 7, and with a limit
    // of 6 the error reports both numbers. The 4097 characters would also exceed the phoneme limit
    // of 100, but the length of the input is refused first.
    const Case cases[] = {
        {"limit 0", "", 0, {}, {}, error(Kind::invalidResource)},
        {"limit 65537", "", 65537, {}, {}, error(Kind::invalidResource)},
        {"an empty text", "", 100, {}, {}, error(Kind::emptyPronunciation)},
        {"punctuation only", "，。 ", 100, {}, {}, error(Kind::emptyPronunciation)},
        {"words and a comma",
         "你好，世界",
         100,
         "ni↓xau↓, ʂɨ↘ʨje↘",
         {{0, 2, 0, 7, false}, {2, 1, 7, 2, false}, {3, 2, 9, 7, false}},
         std::nullopt},
        {"a Latin word between spaces",
         "你好 world 世界",
         100,
         "ni↓xau↓ wˈɜɹld ʂɨ↘ʨje↘",
         {{0, 2, 0, 7, false}, {2, 1, 7, 1, false}, {3, 5, 8, 6, true}, {8, 1, 14, 1, false}, {9, 2, 15, 7, false}},
         std::nullopt},
        {"a Latin word at the start, glued to Han",
         "world你好",
         100,
         "wˈɜɹld ni↓xau↓",
         {{0, 5, 0, 6, true}, {5, 2, 6, 8, false}},
         std::nullopt},
        {"Han glued before a Latin word",
         "你好world",
         100,
         "ni↓xau↓ wˈɜɹld",
         {{0, 2, 0, 7, false}, {2, 5, 7, 7, true}},
         std::nullopt},
        {"only a Latin word", "world", 100, "wˈɜɹld", {{0, 5, 0, 6, true}}, std::nullopt},
        {"an English reading of white space", "你blank", 100, {}, {}, error(Kind::emptyPronunciation)},
        {"no reading in the second Han token",
         "你好，博物馆",
         100,
         {},
         {},
         error(Kind::missingPronunciation, 5, 0, QStringLiteral("馆"))},
        {"exactly the limit", "你好", 7, "ni↓xau↓", {}, std::nullopt},
        {"one past the limit", "你好", 6, {}, {}, error(Kind::phonemeLimitExceeded, 7, 6)},
        {"too long for the normaliser", QString(4097, u'你'), 100, {}, {}, error(Kind::inputTooLong)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto result = phonemize(frontend, each.text, each.limit);
        ASSERT_TRUE(result.has_value());
        if (each.error) {
            ASSERT_FALSE(*result);
            const auto* failure = result->error().as<MandarinFrontendError>();
            // The error may hold another type, in which case the pointer is null and must not be
            // read.
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(*failure, *each.error);
            continue;
        }
        ASSERT_TRUE(*result) << result->error().description().toStdString();
        // Compared as UTF-8 strings so that a failure prints readable phonemes.
        EXPECT_EQ((*result)->phonemes.toStdString(), each.phonemes.toStdString());
        // A row without spans checks only the phonemes.
        if (!each.spans.empty()) {
            std::vector<Span> spans;
            for (const MandarinPhoneSpan& span : (*result)->spans)
                spans.push_back(
                    {span.sourceLocation, span.sourceLength, span.phonemeLocation, span.phonemeLength, span.isLatin});
            EXPECT_EQ(spans, each.spans);
        }
    }
}

// The four digits are spoken as four syllables, but these cannot be mapped back to single
// characters, so one span covers all of 2024 and lists every syllable. The character 年 keeps its
// own span, with a space before its reading.
TEST(MandarinBookFrontend, ARewrittenYearIsOneSpanWithEverySyllable)
{
    const NativeMandarinBookFrontend frontend(fixtureSegmenter(), scriptedEnglish());
    const auto result = phonemize(frontend, QStringLiteral("2024年"), 100);
    ASSERT_TRUE(result && *result);
    const auto& spans = (*result)->spans;
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(spans[0].sourceLength, 4);
    EXPECT_EQ(spans[0].pinyin, (QStringList{"er4", "ling2", "er4", "si4"}));
    EXPECT_EQ(spans[1].pinyin, QStringList{"nian2"});
    EXPECT_TRUE((*result)->phonemes.endsWith(QStringLiteral(" njɛ↗n"))) << (*result)->phonemes.toStdString();
}

TEST(MandarinBookFrontend, ReadsLatinWordsWithTheEnglishPhonemizer)
{
    // Declared before the front end, so it is destroyed after it.
    english_assets::AssetsFixture english;
    const NativeMandarinBookFrontend frontend(fixtureSegmenter(), mandarinEnglishReading(english.phonemizer()));
    const auto result = phonemize(frontend, QStringLiteral("你好，world"), 100);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->phonemes, QStringLiteral("ni↓xau↓, wˈɜɹld"));
    EXPECT_TRUE((*result)->spans.back().isLatin);
}

// Every symbol this front end writes is in the shipped Kokoro vocabulary, so its chunks encode.
TEST(MandarinBookFrontend, EverySymbolItWritesIsInTheShippedVocabulary)
{
    QFile file(QStringLiteral(LUMAVOCE_SOURCE_DIR "/resources/NeuralReaderAssets/tokenizer.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A missing key anywhere on this path gives an empty object, and then every symbol below fails
    // the check.
    const QJsonObject vocabulary =
        QJsonDocument::fromJson(file.readAll()).object().value(u"model").toObject().value(u"vocab").toObject();
    QString written;
    const auto& templates = mandarin::syllableTemplates();
    // Collects every syllable the templates can produce, not only those that the fixture text
    // happens to use. The 0 in the templates is then taken out and the four tone arrows are added
    // in its place.
    for (auto row = templates.cbegin(); row != templates.cend(); ++row)
        written += row.value();
    written.remove(u'0');
    written += QStringLiteral("→↗↓↘");
    // Every punctuation mark and bracket the normaliser keeps, read between Han characters.
    const NativeMandarinBookFrontend frontend(fixtureSegmenter(), scriptedEnglish());
    const QString marks = QStringLiteral("、，。．！：；？«»《》「」【】（）,.!:;?“”\"()…—-'[]{}‘’–‐‑•·〈〉『』〔〕");
    // Each mark is a single UTF-16 unit, so going through QChars does not split one. Putting it
    // between two Han characters gives the text something to pronounce, as punctuation alone is
    // refused.
    for (const QChar mark : marks) {
        const auto read = phonemize(frontend, QStringLiteral("你") + mark + QStringLiteral("好"), 100);
        ASSERT_TRUE(read && *read) << QString(mark).toStdString();
        written += (*read)->phonemes;
    }
    for (const QChar symbol : written) {
        // Space is left out of the check. The code point is printed on failure because many of
        // these symbols look alike.
        if (symbol != u' ') {
            EXPECT_TRUE(vocabulary.contains(QString(symbol)))
                << QString(symbol).toStdString() << " U+" << std::hex << int(symbol.unicode());
        }
    }
}

// For text read over the generated resource, every chunk encodes to its phone count plus the two
// boundary tokens, as the Mandarin engine requires.
TEST(MandarinBookFrontend, ChunksOfGeneratedResourceTextEncodeToTheirPhoneCounts)
{
    QFile resource(QStringLiteral(LUMAVOCE_GENERATED_DIR "/mandarin/mandarin-book-native-v2.json"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    NativeMandarinFrontendLoader loader(scriptedEnglish());
    // The generated file has to match the shipped digest, so a resource that was regenerated
    // without updating the pin fails here.
    const auto loaded = loader.loadResources(resource.readAll(), MandarinResourcePins::shipped().resourceSha256, {});
    ASSERT_TRUE(loaded);
    const QString assets = QStringLiteral(LUMAVOCE_SOURCE_DIR "/resources/NeuralReaderAssets");
    QFile tokenizer(assets + QStringLiteral("/tokenizer.json"));
    ASSERT_TRUE(tokenizer.open(QIODevice::ReadOnly));
    // The digest is computed from the same file, so this load does not depend on a pinned value.
    const auto vocabulary = KokoroTokens::loadTokenizerVocabulary(assets, hexDigest(sha256(tokenizer.readAll())));
    ASSERT_TRUE(vocabulary);

    QString longText;
    // Forty repeats make the text too long for one chunk of 510, while the other two texts fit in
    // one.
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("今天的天气很好，我们一起去公园散步。“你好！”他说：「明天见」……");
    const QStringList texts{
        QStringLiteral("银行的音乐会在2024年3月5日晚上7:30开始，票价$12.50。"),
        QStringLiteral("气温-5℃，湿度80%。他读了《红楼梦》和 hello world 两本书"),
        longText,
    };
    for (const QString& text : texts) {
        // Uses the largest limit the front end accepts, so that only makeChunks below divides the
        // text.
        const auto pronunciation = runTask((*loaded)->phonemize(text, 65536, {}));
        ASSERT_TRUE(pronunciation && *pronunciation) << text.toStdString();
        const auto chunks = (*loaded)->makeChunks(**pronunciation, 510, {});
        ASSERT_TRUE(chunks);
        // Checks both directions: the long text must be split and the short ones must not be.
        EXPECT_EQ(chunks->size() > 1, text == longText);
        for (const MandarinSpeechChunk& chunk : *chunks) {
            const auto ids = KokoroTokens::encodeChunkIDs(chunk.phonemes, *vocabulary, {});
            ASSERT_TRUE(ids) << chunk.phonemes.toStdString();
            // A chunk of 510 phones must give 512 ids; a symbol left out by the encoder would make
            // the count too low.
            EXPECT_EQ(qsizetype(ids->size()), chunk.phoneCount + 2) << chunk.phonemes.toStdString();
        }
    }
}

// An installed pack with the fixture resource and voice, on the fixture model: the engine reads a
// passage with a Latin word into one waveform.
TEST(MandarinBookFrontend, TheEngineReadsAPassageOnTheRealFrontEnd)
{
    KokoroPackFixture pack;
    const QUrl folder = pack.installVoice(mandarinVoiceID);
    const QByteArray bytes = mandarinFixtureBytes();
    QFile copy(pack.models + QStringLiteral("/") + mandarinResourceFileName);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    // Closing writes out the buffered bytes before the engine opens the file.
    copy.close();
    // The pins are taken from the fixture's own size and digest, because the shipped pins describe
    // a different resource.
    const MandarinResourcePins pins{bytes.size(), hexDigest(sha256(bytes))};
    auto engine = std::make_shared<ONNXMandarinEngine>(
        folder, pack.runtime(), std::make_shared<NativeMandarinFrontendLoader>(scriptedEnglish()), pins);
    // The engine is prepared first, so a problem with the pack's files is reported here and not as
    // a failed synthesis.
    const auto prepared = runTask(engine->prepare());
    ASSERT_TRUE(prepared && *prepared) << prepared->error().description().toStdString();
    const auto audio = runTask(engine->synthesize(TTSRequest{QStringLiteral("你好，world"), std::nullopt, 1.0f}));
    ASSERT_TRUE(audio && *audio) << audio->error().description().toStdString();
    // Only the presence of samples is checked, not how they sound.
    EXPECT_FALSE((*audio)->samples.isEmpty());
}

} // namespace
} // namespace lumavoce
