// Long unknown words read by their known parts over a small dictionary, with a speller that
// records what it is asked: which letters reach it, how the parts' readings join, and that no
// letter of a long word is left unspoken.

#include "pronunciation/english/g2p/word_parts.h"

#include "../lexicon/dictionary_fixture.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QStringList>

namespace lumavoce {
namespace {

std::unique_ptr<const Lexicon> makeLexicon()
{
    testing::DictionaryFolder folder;
    folder.write(QStringLiteral("us_gold.json"),
                 QJsonObject{
                     {"kindness", "kˈIndnəs"},
                     {"kind", "kˈInd"},
                     {"unhappy", "ənhˈæpi"},
                     {"happy", "hˈæpi"},
                     // The first «hyper» pair does not line up; the second gives the sound.
                     {"hypersensitive", "hˌIpəɹsˈɛnsɪɾɪv"},
                     {"sensitive", "sˈɛnsəɾɪv"},
                     {"hyperactive", "hˌIpəɹˈæktɪv"},
                     {"active", "ˈæktɪv"},
                     {"washable", "wˈɑʃəbəl"},
                     {"wash", "wˈɑʃ"},
                     {"connected", "kənˈɛktɪd"},
                     {"glimmer", "ɡlˈɪməɹ"},
                     {"wick", "wˈɪk"},
                     {"moor", "mˈʊɹ"},
                     {"est", "ˈɛst"},
                 });
    folder.write(QStringLiteral("us_silver.json"), QJsonObject{{"putdown", "pˈʊtdˌWn"}, {"anne", "ˈæn"}});
    auto lexicon = Lexicon::init(false, folder.path(), folder.pins(), CancellationToken());
    return lexicon ? std::move(*lexicon) : nullptr;
}

struct Recorder {
    QStringList asked;
    WordParts::Speller speller()
    {
        return [this](const QString& word) -> std::optional<QString> {
            asked.append(word);
            return QStringLiteral("<") + word + QStringLiteral(">");
        };
    }
};

TEST(WordParts, ReadsLongWordsByTheirPartsAndSpellsOnlyTheRest)
{
    const auto lexicon = makeLexicon();
    ASSERT_TRUE(lexicon);
    const WordParts parts(*lexicon);
    // The affixes' sounds, read off the pairs: «hyperactive» less «active», «kindness» less «kind».
    EXPECT_EQ(parts.prefixes().value(QStringLiteral("hyper")), QStringLiteral("hˌIpəɹ"));
    EXPECT_EQ(parts.prefixes().value(QStringLiteral("un")), QStringLiteral("ən"));
    EXPECT_EQ(parts.suffixes().value(QStringLiteral("ness")), QStringLiteral("nəs"));
    EXPECT_EQ(parts.suffixes().value(QStringLiteral("able")), QStringLiteral("əbəl"));
    EXPECT_FALSE(parts.prefixes().contains(QStringLiteral("counter"))); // no pair in this dictionary

    const struct {
        const char* word;
        const char* phonemes; // the first word part keeps its primary stress, the rest are demoted
        QStringList spelled;
    } cases[] = {
        {"hyperconnectedness", "hˌIpəɹkənˈɛktɪdnəs", {}},
        {"unwashable", "ənwˈɑʃəbəl", {}},
        {"unputdownable", "ənpˈʊtdˌWnəbəl", {}},
        {"Glimmerwick", "ɡlˈɪməɹwˌɪk", {}},
        {"glimmerwickthorp", "ɡlˈɪməɹwˌɪk<thorp>", {QStringLiteral("thorp")}},
        // Too short to split, and parts that cover too little («moor», not the three-letter
        // «est»): the speller reads them whole.
        {"Annekind", "<Annekind>", {QStringLiteral("Annekind")}},
        {"Kestrelmoor", "<Kestrelmoor>", {QStringLiteral("Kestrelmoor")}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        const auto read = parts.read(QString::fromUtf8(c.word), recorder.speller());
        ASSERT_TRUE(read) << c.word;
        EXPECT_EQ(*read, QString::fromUtf8(c.phonemes)) << c.word;
        EXPECT_EQ(recorder.asked, c.spelled) << c.word;
    }
}

TEST(WordParts, SpellsALongUnknownRunInSyllablePiecesThatKeepEveryLetter)
{
    const auto lexicon = makeLexicon();
    ASSERT_TRUE(lexicon);
    const WordParts parts(*lexicon);
    for (const char* word : {"floccinaucinihilipilification", "pneumonoultramicroscopicsilicovolcanoconiosis",
                             "Zorvathianoskiwadelmirant"}) {
        Recorder recorder;
        ASSERT_TRUE(parts.read(QString::fromUtf8(word), recorder.speller())) << word;
        EXPECT_GT(recorder.asked.size(), 1) << word;
        EXPECT_EQ(recorder.asked.join(QString()), QString::fromUtf8(word)) << word;
        for (const QString& piece : recorder.asked) {
            EXPECT_LE(piece.size(), WordParts::longestSpelledRun) << word << ": " << piece.toStdString();
            EXPECT_GE(piece.size(), 4) << word << ": " << piece.toStdString();
        }
    }
    // A run of twelve letters or fewer is spelled in one go.
    Recorder recorder;
    ASSERT_TRUE(parts.read(QStringLiteral("Zorvathianos"), recorder.speller()));
    EXPECT_EQ(recorder.asked, QStringList{QStringLiteral("Zorvathianos")});
}

TEST(WordParts, AFailedSpellingFailsTheWord)
{
    const auto lexicon = makeLexicon();
    ASSERT_TRUE(lexicon);
    const WordParts parts(*lexicon);
    const WordParts::Speller failing = [](const QString&) { return std::optional<QString>(); };
    EXPECT_FALSE(parts.read(QStringLiteral("glimmerwickthorp"), failing));
    EXPECT_FALSE(parts.read(QStringLiteral("floccinaucinihilipilification"), failing));
    // A word of known parts needs no speller.
    EXPECT_TRUE(parts.read(QStringLiteral("hyperconnectedness"), failing));
}

} // namespace
} // namespace lumavoce
