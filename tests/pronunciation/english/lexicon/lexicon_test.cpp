#include "pronunciation/english/lexicon/lexicon.h"

#include "dictionary_fixture.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using testing::DictionaryFolder;

QString phonemesOf(const Dictionary& dictionary, const QString& word)
{
    const auto found = dictionary.constFind(word);
    if (found == dictionary.constEnd())
        return QStringLiteral("<none>");
    if (const auto* phonemes = std::get_if<QString>(&*found))
        return *phonemes;
    return QStringLiteral("<tagged>");
}

void writeDialect(DictionaryFolder& folder, const char* prefix, const QJsonObject& gold, const QJsonObject& silver)
{
    folder.write(QString::fromLatin1(prefix) + QStringLiteral("_gold.json"), gold);
    folder.write(QString::fromLatin1(prefix) + QStringLiteral("_silver.json"), silver);
}

TEST(Lexicon, LoadsBothDictionariesAndGrowsCaseVariants)
{
    DictionaryFolder folder;
    const QJsonObject gold{
        {"hello", "həlˈO"},
        {"Paris", "pˈɛɹɪs"},
        {"polish", "pˈɑlɪʃ"},
        {"Polish", "pˈOlɪʃ"},
        {"I", "ˈI"},
        {"a", "ə"},
        {"McDonald", "məkdˈɑnəld"},
        {"NASA", "nˈæsə"},
        {"record", QJsonObject{{"NOUN", "ɹˈɛkəɹd"}, {"VERB", "ɹəkˈɔɹd"}, {"DEFAULT", QJsonValue::Null}}},
    };
    writeDialect(folder, "us", gold, QJsonObject{{"zebra", "zˈibɹə"}, {"Oslo", "ˈɑzlO"}});

    const auto lexicon = Lexicon::init(false, folder.path(), folder.pins(), CancellationToken());
    ASSERT_TRUE(lexicon);
    const Lexicon& l = **lexicon;
    EXPECT_FALSE(l.british);
    EXPECT_EQ(l.capStresses, std::make_pair(0.5, 2.0));
    EXPECT_EQ(l.num2Words.locale(), QStringLiteral("en_US"));
    EXPECT_EQ(l.vocab.size(), 46);

    const struct {
        const char* word;
        const char* phonemes;
    } golds[] = {
        {"hello", "həlˈO"},
        {"Hello", "həlˈO"},
        {"Paris", "pˈɛɹɪs"},
        {"paris", "pˈɛɹɪs"},
        {"polish", "pˈɑlɪʃ"},
        {"Polish", "pˈOlɪʃ"},
        {"I", "ˈI"},
        {"i", "<none>"},
        {"a", "ə"},
        {"A", "<none>"},
        {"McDonald", "məkdˈɑnəld"},
        {"mcdonald", "<none>"},
        {"Mcdonald", "<none>"},
        {"NASA", "nˈæsə"},
        {"nasa", "<none>"},
        {"Nasa", "<none>"},
        {"record", "<tagged>"},
        {"Record", "<tagged>"},
    };
    for (const auto& g : golds)
        EXPECT_EQ(phonemesOf(l.golds, QString::fromUtf8(g.word)), QString::fromUtf8(g.phonemes)) << g.word;
    EXPECT_EQ(l.golds.size(), 9 + 3); // Hello, paris, Record
    EXPECT_EQ(phonemesOf(l.silvers, QStringLiteral("Zebra")), QString::fromUtf8("zˈibɹə"));
    EXPECT_EQ(phonemesOf(l.silvers, QStringLiteral("oslo")), QString::fromUtf8("ˈɑzlO"));
    const TaggedPhonemes record = std::get<TaggedPhonemes>(l.golds.value(QStringLiteral("record")));
    EXPECT_EQ(record.value(QStringLiteral("VERB")), QString::fromUtf8("ɹəkˈɔɹd"));
    EXPECT_TRUE(record.contains(QStringLiteral("DEFAULT")));
    EXPECT_EQ(record.value(QStringLiteral("DEFAULT")), std::nullopt);
}

TEST(Lexicon, DialectInventoriesBindTheFiles)
{
    const QJsonObject lengthMark{{"car", "kˈɑː"}};
    DictionaryFolder folder;
    writeDialect(folder, "us", lengthMark, QJsonObject{{"x", "ˈɛks"}});
    writeDialect(folder, "gb", lengthMark, QJsonObject{{"x", "ˈɛks"}});

    const auto american = Lexicon::init(false, folder.path(), folder.pins(), CancellationToken());
    ASSERT_FALSE(american);
    EXPECT_EQ(std::get<MisakiResourceError>(american.error()), MisakiResourceError::invalidDictionary);

    const auto british = Lexicon::init(true, folder.path(), folder.pins(), CancellationToken());
    ASSERT_TRUE(british);
    EXPECT_TRUE((*british)->british);
    EXPECT_EQ((*british)->num2Words.locale(), QStringLiteral("en_GB"));
    EXPECT_EQ((*british)->vocab.size(), 45);
    EXPECT_EQ(phonemesOf((*british)->golds, QStringLiteral("Car")), QString::fromUtf8("kˈɑː"));
}

TEST(Lexicon, AnInvalidSilverFailsAGoodGold)
{
    DictionaryFolder folder;
    writeDialect(folder, "us", QJsonObject{{"go", "ɡˈO"}}, QJsonObject{{"get", "gˈɛt"}}); // ASCII g
    const auto lexicon = Lexicon::init(false, folder.path(), folder.pins(), CancellationToken());
    ASSERT_FALSE(lexicon);
    EXPECT_EQ(std::get<MisakiResourceError>(lexicon.error()), MisakiResourceError::invalidDictionary);
}

TEST(Lexicon, CancelledLoadLeavesNoLexicon)
{
    DictionaryFolder folder;
    writeDialect(folder, "us", QJsonObject{{"go", "ɡˈO"}}, QJsonObject{{"get", "ɡˈɛt"}});
    CancellationToken token;
    token.cancel();
    const auto lexicon = Lexicon::init(false, folder.path(), folder.pins(), token);
    ASSERT_FALSE(lexicon);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(lexicon.error()));
}

TEST(Lexicon, InventoriesHaveTheirSizes)
{
    const LexiconInventories& inventories = lexiconInventories();
    EXPECT_EQ(inventories.usPhonemeInventory.size(), 46);
    EXPECT_EQ(inventories.gbPhonemeInventory.size(), 45);
    EXPECT_EQ(inventories.usTauVowels.size(), 15);
    EXPECT_EQ(inventories.stressMarks, QString::fromUtf8("ˈˌ"));
    EXPECT_EQ(inventories.lexiconCharacters.size(), 54u);
    EXPECT_FALSE(inventories.usPhonemeInventory.contains(QChar(0x0250)));
}

} // namespace
} // namespace lumavoce
