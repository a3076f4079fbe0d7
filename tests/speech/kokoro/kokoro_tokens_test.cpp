#include "speech/kokoro/kokoro_tokens.h"

#include "foundation/digest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace lumavoce {
namespace {

KokoroVocabulary testVocabulary()
{
    KokoroVocabulary vocabulary{{"$", 0}, {" ", 16}, {",", 3}, {".", 4}, {"\"", 11}, {"\u201d", 15}, {"'", 12}};
    for (char c = 'a'; c <= 'z'; ++c)
        vocabulary.insert(QString(QChar(c)), 20 + (c - 'a'));
    return vocabulary;
}

const KokoroVocabulary vocabulary = testVocabulary();

template<class T>
bool failsWith(const Result<T, KokoroEncodingFailure>& result, const KokoroEncodingFailure& expected)
{
    return !result && result.error() == expected;
}

const KokoroEncodingFailure tooLong{SpeechError::tooLong};
const KokoroEncodingFailure unsupported{ONNXKokoroError(ONNXKokoroError::Kind::unsupportedPronunciation)};

// A string of `length` symbols: letters, with the given characters at the given positions.
QString symbols(qsizetype length, std::initializer_list<std::pair<qsizetype, char>> marks = {})
{
    QString text(length, u'a');
    for (const auto& [position, mark] : marks)
        text[position] = QChar(mark);
    return text;
}

TEST(KokoroEncoding, CollapsesWhitespaceAndRefusesUnknownSymbols)
{
    const auto encoded =
        KokoroTokens::encodePhonemes(QStringLiteral("  a \t\n b\u2028\u00a0c  "), vocabulary, CancellationToken());
    ASSERT_TRUE(encoded);
    const QList<EncodedPhone> expected{{U'a', 20}, {U' ', 16}, {U'b', 21}, {U' ', 16}, {U'c', 22}};
    EXPECT_EQ(*encoded, expected);

    EXPECT_TRUE(failsWith(KokoroTokens::encodePhonemes("ab$", vocabulary, CancellationToken()), unsupported));
    EXPECT_TRUE(failsWith(KokoroTokens::encodePhonemes("aQ", vocabulary, CancellationToken()), unsupported));
    EXPECT_TRUE(failsWith(KokoroTokens::encodePhonemes(" \n ", vocabulary, CancellationToken()),
                          KokoroEncodingFailure(SpeechError::noAudio)));
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_TRUE(failsWith(KokoroTokens::encodePhonemes("ab", vocabulary, cancelled),
                          KokoroEncodingFailure(CancellationError{})));
}

// The symbol count of each chunk, pads excluded.
QList<qsizetype> chunkSizes(const QString& phonemes)
{
    const auto chunks = KokoroTokens::chunkPhonemes(phonemes, vocabulary, CancellationToken());
    EXPECT_TRUE(chunks);
    QList<qsizetype> sizes;
    for (const auto& ids : chunks ? *chunks : QList<std::vector<std::int64_t>>()) {
        EXPECT_EQ(ids.front(), 0);
        EXPECT_EQ(ids.back(), 0);
        sizes << qsizetype(ids.size()) - 2;
    }
    return sizes;
}

TEST(KokoroChunking, CutsAtTheRightPlaces)
{
    EXPECT_EQ(chunkSizes(symbols(510)), QList<qsizetype>{510});
    // Comma at 298 and a space after it: a long enough chunk ends after the punctuation.
    EXPECT_EQ(chunkSizes(symbols(700, {{298, ','}, {299, ' '}, {450, ' '}})), (QList<qsizetype>{300, 400}));
    // The same comma at 198 would leave a chunk under 255 symbols: the last space wins.
    EXPECT_EQ(chunkSizes(symbols(700, {{198, ','}, {199, ' '}, {450, ' '}})), (QList<qsizetype>{451, 249}));
    // A period closed by a quotation mark still counts; a closing quotation mark alone does not.
    EXPECT_EQ(chunkSizes(symbols(700, {{297, '.'}, {298, '"'}, {299, ' '}, {450, ' '}})), (QList<qsizetype>{300, 400}));
    EXPECT_EQ(chunkSizes(symbols(700, {{298, '"'}, {299, ' '}, {450, ' '}})), (QList<qsizetype>{451, 249}));
    EXPECT_EQ(chunkSizes(symbols(700, {{298, '\''}, {299, ' '}, {450, ' '}})), (QList<qsizetype>{451, 249}));

    const auto chunk = KokoroTokens::encodeChunkIDs("ab c", vocabulary, CancellationToken());
    ASSERT_TRUE(chunk);
    EXPECT_EQ(*chunk, (std::vector<std::int64_t>{0, 20, 21, 16, 22, 0}));
}

TEST(KokoroChunking, RefusesWhatCannotBeCut)
{
    EXPECT_TRUE(failsWith(KokoroTokens::chunkPhonemes(symbols(511), vocabulary, CancellationToken()), tooLong));
    // 32641 symbols: words of 9 letters and a space.
    QString longest;
    while (longest.size() < 32641)
        longest += QStringLiteral("aaaaaaaaa ");
    longest.truncate(32641);
    EXPECT_TRUE(failsWith(KokoroTokens::chunkPhonemes(longest, vocabulary, CancellationToken()), tooLong));
    // Words of 255 letters: no two fit one chunk, so each word is a chunk of 256 symbols. 64 of
    // them are accepted; 65 (16639 symbols, well under the string limit) are too many chunks.
    QString many;
    for (int i = 0; i < 64; ++i)
        many += symbols(255) + u' ';
    EXPECT_EQ(chunkSizes(many).size(), 64);
    many += symbols(255);
    EXPECT_TRUE(failsWith(KokoroTokens::chunkPhonemes(many, vocabulary, CancellationToken()), tooLong));
    EXPECT_TRUE(
        failsWith(KokoroTokens::encodeChunkIDs(symbols(511, {{100, ' '}}), vocabulary, CancellationToken()), tooLong));
}

class TokenizerFile : public ::testing::Test {
protected:
    void SetUp() override { m_folder = QDir(m_dir.path()).canonicalPath(); }

    // Writes the file and gives its digest.
    QString write(const QByteArray& bytes, const QString& name = "tokenizer.json")
    {
        QFile file(m_folder + '/' + name);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return hexDigest(sha256(bytes));
    }

    static QByteArray vocabularyJson(const QJsonObject& vocab)
    {
        return QJsonDocument(QJsonObject{{"model", QJsonObject{{"vocab", vocab}}}, {"extra", 1}}).toJson();
    }

    QTemporaryDir m_dir;
    QString m_folder;
};

TEST_F(TokenizerFile, LoadsAPinnedVocabulary)
{
    const QString digest = write(vocabularyJson({{"$", 0}, {" ", 16}, {"a", 177}}));
    const auto loaded = KokoroTokens::loadTokenizerVocabulary(m_folder, digest);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, (KokoroVocabulary{{"$", 0}, {" ", 16}, {"a", 177}}));
}

TEST_F(TokenizerFile, RefusesUnsafeChangedOrInvalidFiles)
{
    using K = ONNXKokoroError::Kind;
    const auto failure = [&](const QString& digest) {
        const auto loaded = KokoroTokens::loadTokenizerVocabulary(m_folder, digest);
        EXPECT_FALSE(loaded);
        return loaded ? KokoroVocabularyFailure(ONNXKokoroError()) : loaded.error();
    };
    const KokoroVocabularyFailure unsafe(ONNXKokoroError(K::unsafeAsset));
    const KokoroVocabularyFailure invalid(ONNXKokoroError(K::invalidManifest));

    EXPECT_EQ(failure(write({})), unsafe);
    EXPECT_EQ(failure(write(QByteArray(32769, ' '))), unsafe);
    const QString good = write(vocabularyJson({{"$", 0}, {" ", 16}}), "real.json");
    QFile::remove(m_folder + "/tokenizer.json");
    QFile::link(m_folder + "/real.json", m_folder + "/tokenizer.json");
    EXPECT_EQ(failure(good), unsafe);
    QFile::remove(m_folder + "/tokenizer.json");

    // The digest is checked before the content is decoded.
    write("not json");
    EXPECT_EQ(failure(good), KokoroVocabularyFailure(ONNXKokoroError::integrityFailure("tokenizer.json")));
    EXPECT_TRUE(std::holds_alternative<JsonError>(failure(write("not json"))));

    for (const QJsonObject& vocab :
         {QJsonObject{{" ", 16}, {"a", 3}}, QJsonObject{{"$", 0}, {" ", 15}},
          QJsonObject{{"$", 0}, {" ", 16}, {"a", 178}}, QJsonObject{{"$", 0}, {" ", 16}, {"a", -1}}, QJsonObject{}})
        EXPECT_EQ(failure(write(vocabularyJson(vocab))), invalid) << QJsonDocument(vocab).toJson().toStdString();

    EXPECT_TRUE(std::holds_alternative<JsonError>(failure(write(vocabularyJson({{"$", 0}, {" ", 16}, {"a", 1.5}})))));
    EXPECT_TRUE(std::holds_alternative<JsonError>(failure(write(R"({"vocab": {"$": 0}})"))));
    QFile::remove(m_folder + "/tokenizer.json");
    EXPECT_TRUE(std::holds_alternative<SafeFileError>(failure(good)));
    EXPECT_EQ(KokoroTokens::loadTokenizerVocabulary(m_folder + "/missing", good).error(),
              KokoroVocabularyFailure(ONNXKokoroError(K::assetsUnavailable)));
}

} // namespace
} // namespace lumavoce
