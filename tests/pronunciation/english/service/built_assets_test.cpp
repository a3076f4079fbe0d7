// The English phonemizer service over the build's real "NeuralReaderAssets" under the program's
// pins: it prepares, and it reads real prose with names, coined words and long compounds that no
// dictionary holds into phonemes without the unresolved-word marker, every symbol of which the
// shipped Kokoro tokenizer encodes. The unknown-word table is printed for review (both dialects,
// with the words the trained speller was asked to spell); it is checked for its form, not letter
// by letter.

#include "pronunciation/english/g2p/english_g2p.h"
#include "pronunciation/english/service/native_english_phonemizer.h"
#include "speech/kokoro/kokoro_tokenizer_pin.h"
#include "speech/kokoro/kokoro_tokens.h"

#include "support/bounded_wait.h"
#include "support/english/built_english_assets.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cstdio>
#include <vector>

namespace lumavoce {
namespace {

using built_english_assets::folder;

const QString paragraph = QStringLiteral(
    "Thandeka Okwuosa had never trusted the Zorvathian ferrymen, but Saoirse insisted that they cross at dawn. "
    "The glimmerwick lanterns of Kestrelmoor flickered while the chronoflux engines hummed below deck; nobody "
    "aboard called the voyage unputdownable, and the counterrevolutionaries\u2019 hyperconnectedness worried "
    "everyone. \u201cFloccinaucinihilipilification,\u201d Eilidh muttered, \u201cis what I think of their "
    "plans.\u201d Ngozi only laughed, frobnicated the overmorrow timetable and sang with Xiomara until the "
    "snarfling seals swam away.");

// Names, coined words and long compounds; none is a dictionary word in either dialect.
const char* const unknownWords[] = {
    "Thandeka",
    "Okwuosa",
    "Zorvathian",
    "Saoirse",
    "Eilidh",
    "Ngozi",
    "Xiomara",
    "Kestrelmoor",
    "glimmerwick",
    "chronoflux",
    "frobnicate",
    "snarfling",
    "overmorrow",
    "unputdownable",
    "hyperconnectedness",
    "counterrevolutionaries",
    "floccinaucinihilipilification",
};

const KokoroVocabulary& shippedVocabulary()
{
    static const KokoroVocabulary vocabulary = [] {
        auto loaded = KokoroTokens::loadTokenizerVocabulary(folder(), kokoroTokenizerSha256());
        EXPECT_TRUE(loaded);
        return loaded ? *loaded : KokoroVocabulary();
    }();
    return vocabulary;
}

// The one phonemizer of this program over the built folder, prepared once.
NativeEnglishPhonemizer& phonemizer()
{
    static NativeEnglishPhonemizer* instance = new NativeEnglishPhonemizer(folder(), expectedG2PAssets());
    return *instance;
}

QString phonemesOf(const QString& text, bool british)
{
    auto result =
        testing::waitBounded(phonemizer().phonemize(text, british, CancellationToken()), std::chrono::seconds(120));
    EXPECT_TRUE(result.has_value()) << text.toStdString();
    if (!result)
        return {};
    EXPECT_TRUE(*result) << text.toStdString();
    return *result ? (*result)->phonemes : QString();
}

// Every symbol of `phonemes` has a token id, and the whole string chunks for the model.
void expectSpeakable(const QString& phonemes, const QString& what)
{
    EXPECT_FALSE(phonemes.trimmed().isEmpty()) << what.toStdString();
    EXPECT_FALSE(phonemes.contains(EnglishG2P::defaultUnknownMarker())) << what.toStdString();
    for (const QChar symbol : phonemes) {
        if (symbol.isSpace())
            continue;
        EXPECT_TRUE(shippedVocabulary().contains(QString(symbol)))
            << what.toStdString() << ": " << QString(symbol).toStdString();
    }
    EXPECT_TRUE(KokoroTokens::chunkPhonemes(phonemes, shippedVocabulary(), CancellationToken())) << what.toStdString();
}

TEST(EnglishPhonemizerOnTheBuiltAssets, PreparesUnderTheProgramsPins)
{
    const auto prepared = testing::waitBounded(phonemizer().prepare(CancellationToken()), std::chrono::seconds(120));
    ASSERT_TRUE(prepared.has_value());
    EXPECT_TRUE(*prepared);
    ASSERT_FALSE(shippedVocabulary().isEmpty());
}

TEST(EnglishPhonemizerOnTheBuiltAssets, ReadsProseWithUnknownWordsIntoSpeakablePhonemes)
{
    ASSERT_LE(paragraph.size(), NativeEnglishPhonemizer::maximumTextUnits);
    for (const bool british : {false, true}) {
        const QString phonemes = phonemesOf(paragraph, british);
        std::printf("%s: %s\n", british ? "GB" : "US", qPrintable(phonemes));
        expectSpeakable(phonemes, british ? QStringLiteral("GB paragraph") : QStringLiteral("US paragraph"));
    }
}

TEST(EnglishPhonemizerOnTheBuiltAssets, UnknownWordTable)
{
    // None of the words is in a dictionary, in any letter case.
    QSet<QString> dictionaryWords;
    for (const char* name : {"us_gold.json", "us_silver.json", "gb_gold.json", "gb_silver.json"}) {
        const QJsonObject words = built_english_assets::dictionary(QLatin1String(name));
        for (auto word = words.begin(); word != words.end(); ++word)
            dictionaryWords.insert(word.key().toLower());
    }
    for (const char* word : unknownWords)
        EXPECT_FALSE(dictionaryWords.contains(QString::fromUtf8(word).toLower())) << word;

    // Which words reach the speller: the same pipeline the service runs, with a recording
    // fallback over the same trained model.
    QSet<QString> spelled[2];
    for (const bool british : {false, true}) {
        auto pipeline = EnglishG2P::create(british, folder(), EnglishG2P::defaultUnknownMarker(), expectedG2PAssets(),
                                           CancellationToken());
        ASSERT_TRUE(pipeline);
        const auto speller = built_english_assets::speller(british);
        ASSERT_NE(speller, nullptr);
        const auto bound = BARTFallback::bind(*speller, CancellationToken());
        const std::function<Result<QString, BARTDecodeError>(const QString&)> recording = [&](const QString& word) {
            spelled[british].insert(word);
            return bound(word);
        };
        for (const char* word : unknownWords)
            EXPECT_TRUE((*pipeline)->phonemize(QString::fromUtf8(word), false, recording, CancellationToken())) << word;
    }

    std::printf("%-30s %-34s %-34s %s\n", "word", "US", "GB", "spelled by the model (US/GB)");
    for (const char* word : unknownWords) {
        const QString text = QString::fromUtf8(word);
        const QString us = phonemesOf(text, false);
        const QString gb = phonemesOf(text, true);
        expectSpeakable(us, text + QStringLiteral(" (US)"));
        expectSpeakable(gb, text + QStringLiteral(" (GB)"));
        const auto mark = [&](bool british) {
            for (const QString& asked : spelled[british]) {
                if (text.contains(asked))
                    return asked == text ? QStringLiteral("whole") : QStringLiteral("part: ") + asked;
            }
            return QStringLiteral("no");
        };
        std::printf("%-30s %-34s %-34s %s / %s\n", word, qPrintable(us), qPrintable(gb), qPrintable(mark(false)),
                    qPrintable(mark(true)));
    }
    // The names are spelled by the model in both dialects: no rule of the pipeline resolves them.
    for (const char* name : {"Thandeka", "Okwuosa", "Saoirse", "Ngozi", "Xiomara"}) {
        EXPECT_TRUE(spelled[0].contains(QLatin1String(name))) << name;
        EXPECT_TRUE(spelled[1].contains(QLatin1String(name))) << name;
    }
}

// Runs of vowels: the syllables a spelling holds, and the nuclei a reading voices.
qsizetype vowelRuns(const QString& text, const QString& vowels)
{
    qsizetype runs = 0;
    bool inRun = false;
    for (const QChar c : text) {
        const bool vowel = vowels.contains(c);
        runs += vowel && !inRun ? 1 : 0;
        inRun = vowel;
    }
    return runs;
}

TEST(EnglishPhonemizerOnTheBuiltAssets, LongWordsVoiceEveryPart)
{
    // Long compounds and coinages no dictionary holds whole, with dictionary words among their
    // parts; each part's reading must be heard, in order, and the reading must voice about as
    // many syllables as the spelling holds (the speller alone cut such words short).
    const struct {
        const char* word;
        std::vector<const char*> parts;
    } words[] = {
        {"hyperconnectedness", {"connected"}},
        {"unputdownable", {"putdown"}},
        {"glimmerwick", {"glimmer", "wick"}},
        {"overmorrow", {"morrow"}},
        {"antidisestablishmentarianism", {}},
        {"floccinaucinihilipilification", {}},
        {"supercalifragilisticexpialidocious", {}},
        {"pneumonoultramicroscopicsilicovolcanoconiosis", {"ultra", "volcano"}},
    };
    const QString vowelPhonemes = QStringLiteral("AIOQWYaiuæɑɒɔəɛɜɪʊʌᵻ");
    const auto plain = [](QString phonemes) { return phonemes.remove(u'ˈ').remove(u'ˌ'); };
    for (const bool british : {false, true}) {
        const QJsonObject gold =
            built_english_assets::dictionary(british ? QStringLiteral("gb_gold.json") : QStringLiteral("us_gold.json"));
        const QJsonObject silver = built_english_assets::dictionary(british ? QStringLiteral("gb_silver.json")
                                                                            : QStringLiteral("us_silver.json"));
        for (const auto& w : words) {
            const QString word = QString::fromUtf8(w.word);
            const QString phonemes = phonemesOf(word, british);
            std::printf("%s %-46s %s\n", british ? "GB" : "US", w.word, qPrintable(phonemes));
            expectSpeakable(phonemes, word);
            qsizetype from = 0;
            for (const char* part : w.parts) {
                const QJsonValue entry = gold.contains(QLatin1String(part)) ? gold.value(QLatin1String(part))
                                                                            : silver.value(QLatin1String(part));
                ASSERT_TRUE(entry.isString()) << part;
                const qsizetype at = plain(phonemes).indexOf(plain(entry.toString()), from);
                EXPECT_GE(at, 0) << w.word << " does not voice " << part << (british ? " (GB)" : " (US)");
                from = at < 0 ? from : at + 1;
            }
            const qsizetype syllables = vowelRuns(word.toLower(), QStringLiteral("aeiouy"));
            EXPECT_GE(vowelRuns(phonemes, vowelPhonemes) * 10, syllables * 7)
                << w.word << (british ? " (GB): " : " (US): ") << phonemes.toStdString();
        }
    }
}

} // namespace
} // namespace lumavoce
