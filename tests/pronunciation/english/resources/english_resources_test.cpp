// The English pronunciation assets the build generates into "NeuralReaderAssets": the four
// dictionaries under the program's pins, the words the number reader asks for, the hand-kept
// entries, sample pronunciations of both mappings, the tokenizer's coverage of every symbol the
// pipeline writes, and the manifest against both of its readers.

#include "foundation/json.h"
#include "pronunciation/english/lexicon/data_resources_util.h"
#include "pronunciation/english/lexicon/english_num2word.h"
#include "pronunciation/english/lexicon/lexicon.h"
#include "pronunciation/english/resources/english_resource_pins.h"
#include "speech/inference/kokoro_assets.h"
#include "speech/kokoro/kokoro_tokenizer_pin.h"
#include "speech/kokoro/kokoro_tokens.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace lumavoce {
namespace {

const QString assetsFolder = QStringLiteral(LUMAVOCE_RESOURCES_DIR "/NeuralReaderAssets");

// The words of one dialect's gold and silver files, loaded once for the whole suite.
struct DialectWords {
    QHash<QString, LexiconEntry> gold;
    QHash<QString, LexiconEntry> silver;

    const LexiconEntry* find(const QString& word) const
    {
        if (const auto found = gold.constFind(word); found != gold.cend())
            return &*found;
        if (const auto found = silver.constFind(word); found != silver.cend())
            return &*found;
        return nullptr;
    }
};

QHash<QString, LexiconEntry> load(const QString& name, bool british)
{
    const LexiconInventories& inventories = lexiconInventories();
    auto entries = DataResourcesUtil::loadDictionary(
        name, assetsFolder, british ? inventories.gbPhonemeInventory : inventories.usPhonemeInventory,
        expectedDictionaryAssets(), CancellationToken());
    EXPECT_TRUE(entries) << name.toStdString();
    QHash<QString, LexiconEntry> words;
    if (entries) {
        for (auto& [word, entry] : *entries)
            words.insert(word, entry);
    }
    return words;
}

const DialectWords& dialect(bool british)
{
    static const DialectWords us{load(QStringLiteral("us_gold.json"), false),
                                 load(QStringLiteral("us_silver.json"), false)};
    static const DialectWords gb{load(QStringLiteral("gb_gold.json"), true),
                                 load(QStringLiteral("gb_silver.json"), true)};
    return british ? gb : us;
}

const LexiconEntry* goldEntry(const DialectWords& words, const QString& word)
{
    const auto found = words.gold.constFind(word);
    return found == words.gold.cend() ? nullptr : &*found;
}

std::optional<QString> plain(const LexiconEntry* entry)
{
    if (entry == nullptr || !std::holds_alternative<QString>(*entry))
        return std::nullopt;
    return std::get<QString>(*entry);
}

TEST(EnglishResources, GeneratedDictionariesLoadUnderTheProgramsPins)
{
    for (const bool british : {false, true}) {
        const DialectWords& words = dialect(british);
        EXPECT_GT(words.gold.size(), 40000) << british;
        EXPECT_GT(words.silver.size(), 40000) << british;
        EXPECT_LE(words.gold.size(), DataResourcesUtil::maximumWords);
        EXPECT_LE(words.silver.size(), DataResourcesUtil::maximumWords);
        for (auto word = words.gold.cbegin(); word != words.gold.cend(); ++word)
            ASSERT_FALSE(words.silver.contains(word.key())) << word.key().toStdString();
    }
    // The whole lexicon, grown, builds from them too.
    for (const bool british : {false, true})
        EXPECT_TRUE(Lexicon::init(british, assetsFolder, expectedDictionaryAssets(), CancellationToken()));
}

TEST(EnglishResources, EveryNumberWordTheSpellersGiveIsAWord)
{
    for (const bool british : {false, true}) {
        const EnglishNum2Word speller(british ? QStringLiteral("en_GB") : QStringLiteral("en_US"));
        QStringList spelled;
        for (int number = 0; number <= 1000; ++number)
            spelled.append(speller.cardinal(QString::number(number)));
        QString power = QStringLiteral("1");
        for (int exponent = 1; exponent <= 18; ++exponent) {
            power += u'0';
            spelled.append(speller.cardinal(power));
        }
        for (int number = 1; number <= 100; ++number)
            spelled.append(speller.ordinal(QString::number(number)));
        for (int year = 1000; year <= 9999; ++year)
            spelled.append(speller.year(QString::number(year)));

        QSet<QString> missing;
        // ICU's spell-out gives 10^18 in digits, which the number reader handles itself: only
        // the letter words are dictionary words.
        static const QRegularExpression separators(QStringLiteral("[^A-Za-z']+"));
        for (const QString& text : std::as_const(spelled)) {
            ASSERT_FALSE(text.isEmpty());
            for (const QString& word : text.split(separators, Qt::SkipEmptyParts)) {
                if (!dialect(british).find(word.toLower()))
                    missing.insert(text);
            }
        }
        EXPECT_TRUE(missing.isEmpty()) << (british ? "GB: " : "US: ")
                                       << QStringList(missing.cbegin(), missing.cend()).join(u' ').toStdString();
    }
}

TEST(EnglishResources, HandKeptEntriesHaveTheShapesTheLookupReads)
{
    for (const bool british : {false, true}) {
        const DialectWords& words = dialect(british);
        for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
            EXPECT_TRUE(plain(goldEntry(words, QString(QChar(letter))))) << char(letter);
        for (const char* word : {"a", "am", "to", "percent", "dollars", "pence", "euro", "point", "minus"})
            EXPECT_TRUE(plain(goldEntry(words, QString::fromUtf8(word)))) << word;

        const auto tagged = [&](const char* word) -> TaggedPhonemes {
            const auto found = words.gold.constFind(QString::fromUtf8(word));
            if (found == words.gold.cend() || !std::holds_alternative<TaggedPhonemes>(*found))
                return {};
            return std::get<TaggedPhonemes>(*found);
        };
        const TaggedPhonemes used = tagged("used");
        ASSERT_TRUE(used.value(QStringLiteral("VBD")) && used.value(QStringLiteral("DEFAULT")));
        EXPECT_NE(*used.value(QStringLiteral("VBD")), *used.value(QStringLiteral("DEFAULT")));
        const struct {
            const char* word;
            const char* first;
            const char* second;
        } heteronyms[] = {{"record", "NOUN", "VERB"},
                          {"object", "NOUN", "VERB"},
                          {"content", "NOUN", "ADJ"},
                          {"close", "VERB", "ADJ"}};
        for (const auto& heteronym : heteronyms) {
            const TaggedPhonemes tags = tagged(heteronym.word);
            const auto first = tags.value(QString::fromUtf8(heteronym.first));
            const auto second = tags.value(QString::fromUtf8(heteronym.second));
            ASSERT_TRUE(first && second) << heteronym.word;
            EXPECT_NE(*first, *second) << heteronym.word;
        }
    }
}

TEST(EnglishResources, BothMappingsGiveTheExpectedPronunciations)
{
    const struct {
        bool british;
        const char* word;
        std::optional<const char*> phonemes; // absent: dropped from the dialect
    } samples[] = {
        {false, "hello", "həlˈO"},       // stress mark before its vowel, OW → O
        {false, "better", "bˈɛɾəɹ"},     // t between a vowel and an unstressed vowel → ɾ
        {false, "atom", "ˈæɾəm"},        //
        {false, "about", "əbˈWt"},       // AH0 → ə, AW → W
        {false, "further", "fˈɜɹðəɹ"},   // ER1 → ɜɹ, ER0 → əɹ
        {false, "alabama", "ˌæləbˈæmə"}, // secondary stress
        {true, "hello", "həlˈQ"},        // əʊ → Q
        {true, "there", "ðˈɛː"},         // eə → ɛː
        {true, "about", "əbˈWt"},        // ɐ → ə, aʊ → W
        {true, "better", "bˈɛtə"},       // no flap in British English
        {true, "church", "ʧˈɜːʧ"},       // tʃ → ʧ
        {true, "bach", std::nullopt},    // espeak-ng's x is outside the British inventory
    };
    for (const auto& sample : samples) {
        const auto found = plain(dialect(sample.british).find(QString::fromUtf8(sample.word)));
        if (sample.phonemes)
            EXPECT_EQ(found, QString::fromUtf8(*sample.phonemes)) << sample.british << " " << sample.word;
        else
            EXPECT_FALSE(dialect(sample.british).find(QString::fromUtf8(sample.word))) << sample.word;
    }
}

TEST(EnglishResources, TheShippedTokenizerEncodesEverySymbolThePipelineWrites)
{
    const auto vocabulary = KokoroTokens::loadTokenizerVocabulary(assetsFolder, kokoroTokenizerSha256());
    ASSERT_TRUE(vocabulary);
    // Both inventories, the fixed pronunciations' ɐ, the flap replacement's T and the kept
    // punctuation.
    const QString symbols = QStringLiteral("AIOWYbdfhijklmnpstuvwzæðŋɑɔəɛɜɡɪɹɾʃʊʌʒʤʧˈˌθᵊᵻʔ"
                                           "AIQWYabdfhijklmnpstuvwzðŋɑɒɔəɛɜɡɪɹʃʊʌʒʤʧˈˌːθᵊ"
                                           "ɐT;:,.!?—…\"“”");
    for (const QChar symbol : symbols)
        EXPECT_TRUE(vocabulary->contains(QString(symbol))) << QString(symbol).toStdString();
}

TEST(EnglishResources, TheManifestPassesBothReadersWithTheProgramsPins)
{
    QFile file(assetsFolder + QStringLiteral("/manifest.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    const auto voice = ProbeManifest::decode(bytes);
    ASSERT_TRUE(voice);
    EXPECT_TRUE(validateKokoroManifest(*voice, KokoroAssetPins::shipped()));

    const auto document = parseJson(bytes);
    ASSERT_TRUE(document);
    const QJsonObject root = document->toObject();
    EXPECT_EQ(root.value(u"schemaVersion").toInteger(), 1);
    const QJsonArray listed = root.value(u"g2pAssets").toArray();
    const DataResourcesUtil::ExpectedAssets& pins = expectedG2PAssets();
    ASSERT_EQ(pins.size(), 11);
    ASSERT_EQ(listed.size(), 11);
    QSet<QString> names;
    for (const QJsonValue& value : listed) {
        const QJsonObject asset = value.toObject();
        const QString path = asset.value(u"path").toString();
        ASSERT_TRUE(pins.contains(path)) << path.toStdString();
        EXPECT_EQ(asset.value(u"bytes").toInteger(), pins[path].bytes) << path.toStdString();
        EXPECT_EQ(asset.value(u"sha256").toString(), pins[path].sha256) << path.toStdString();
        names.insert(path);
    }
    const QStringList expectedNames = g2pAssetNames();
    EXPECT_EQ(names, QSet<QString>(expectedNames.cbegin(), expectedNames.cend()));
    EXPECT_EQ(pins[QStringLiteral("tokenizer.json")].sha256, kokoroTokenizerSha256());
    for (const QString& name : {QStringLiteral("us_gold.json"), QStringLiteral("gb_silver.json")})
        EXPECT_EQ(pins[name], expectedDictionaryAssets()[name]);
}

} // namespace
} // namespace lumavoce
