// The trained fallback spellers the build ships, over the words their training set aside: every
// held-out word of each dialect (resources/english/held_out_words.py writes the same split
// train_fallback.py made) is decoded greedily by NativeBARTG2P from the built, pinned model files.
// Failed decodings are counted and held under a stated bound; word accuracy and phoneme error
// rate are printed and held near the figures the training recorded (fallback-provenance.json),
// which shows that the C++ decoding is the training script's own.

#include "pronunciation/english/fallback/native_bart_g2p.h"

#include "support/english/built_english_assets.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace lumavoce {
namespace {

// At most this share of the held-out words may fail to decode (no end token, an id outside the
// inventory, a refused word). The training recorded none.
constexpr double failedDecodingBound = 0.005;
// How far the figures here may lie from the training's own (floating-point ties aside, the two
// greedy decodings are the same).
constexpr double figureTolerance = 0.005;

struct HeldOutWord {
    QString word;
    QString phonemes;
};

std::vector<HeldOutWord> heldOutWords(const char* dialect)
{
    QFile file(QStringLiteral(LUMAVOCE_HELD_OUT_DIR "/held_out_") + QLatin1String(dialect) + QStringLiteral(".json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    std::vector<HeldOutWord> words;
    for (const QJsonValue& pair : QJsonDocument::fromJson(file.readAll()).object().value(u"words").toArray())
        words.push_back({pair[0].toString(), pair[1].toString()});
    return words;
}

// The training's record of the dialect: {"words", "word_accuracy", "phoneme_error_rate",
// "decoding_failures"}.
QJsonObject recordedHeldOut(const char* dialect)
{
    QFile file(QStringLiteral(LUMAVOCE_SOURCE_DIR "/resources/NeuralReaderAssets/fallback-provenance.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QJsonValue& run : QJsonDocument::fromJson(file.readAll()).object().value(u"dialects").toArray()) {
        if (run[u"settings"][u"dialect"].toString() == QLatin1String(dialect))
            return run[u"held_out"].toObject();
    }
    ADD_FAILURE() << "no record for " << dialect;
    return {};
}

// Levenshtein distance over UTF-16 units (every inventory symbol is one unit).
qsizetype editDistance(const QString& a, const QString& b)
{
    std::vector<qsizetype> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype previous = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype next = std::min({row[j] + 1, row[j - 1] + 1, previous + (a[i - 1] != b[j - 1] ? 1 : 0)});
            previous = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

void judgeHeldOutWords(bool british)
{
    const char* dialect = british ? "gb" : "us";
    const auto speller = built_english_assets::speller(british);
    ASSERT_NE(speller, nullptr);
    const std::vector<HeldOutWord> words = heldOutWords(dialect);
    const QJsonObject recorded = recordedHeldOut(dialect);
    ASSERT_EQ(qint64(words.size()), recorded.value(u"words").toInteger()) << "not the training's split";

    qsizetype right = 0;
    qsizetype errors = 0;
    qsizetype length = 0;
    std::map<QString, int> failures; // the error's description, counted
    QStringList failedWords;
    for (const HeldOutWord& held : words) {
        const auto spelled = speller->decode(held.word, CancellationToken());
        QString phonemes;
        if (spelled) {
            phonemes = *spelled;
        } else {
            const QString why = std::visit(
                [](const auto& error) -> QString {
                    using E = std::decay_t<decltype(error)>;
                    if constexpr (std::is_same_v<E, NativeEnglishPhonemizerError>)
                        return error.message() + QStringLiteral(" (") + QString::number(int(error.kind)) + u')';
                    else if constexpr (std::is_same_v<E, CancellationError>)
                        return QStringLiteral("cancelled");
                    else
                        return QStringLiteral("runtime error");
                },
                spelled.error());
            ++failures[why];
            if (failedWords.size() < 20)
                failedWords.append(held.word);
        }
        right += phonemes == held.phonemes ? 1 : 0;
        errors += editDistance(phonemes, held.phonemes);
        length += held.phonemes.size();
    }

    qsizetype failed = 0;
    for (const auto& [why, count] : failures)
        failed += count;
    const double accuracy = double(right) / double(words.size());
    const double phonemeErrorRate = double(errors) / double(std::max<qsizetype>(length, 1));
    std::printf("%s held-out words %zu: word accuracy %.4f, phoneme error rate %.4f, failed decodings %lld "
                "(recorded: %.4f, %.4f, %lld)\n",
                dialect, words.size(), accuracy, phonemeErrorRate, static_cast<long long>(failed),
                recorded.value(u"word_accuracy").toDouble(), recorded.value(u"phoneme_error_rate").toDouble(),
                static_cast<long long>(recorded.value(u"decoding_failures").toInteger()));
    for (const auto& [why, count] : failures)
        std::printf("  %d failed: %s\n", count, qPrintable(why));
    if (!failedWords.isEmpty())
        std::printf("  for example: %s\n", qPrintable(failedWords.join(u' ')));

    EXPECT_LE(double(failed), failedDecodingBound * double(words.size())) << dialect;
    EXPECT_NEAR(accuracy, recorded.value(u"word_accuracy").toDouble(), figureTolerance) << dialect;
    EXPECT_NEAR(phonemeErrorRate, recorded.value(u"phoneme_error_rate").toDouble(), figureTolerance) << dialect;
}

TEST(TrainedSpellers, USHeldOutWordsDecodeAsTheTrainingMeasured)
{
    judgeHeldOutWords(false);
}

TEST(TrainedSpellers, GBHeldOutWordsDecodeAsTheTrainingMeasured)
{
    judgeHeldOutWords(true);
}

TEST(TrainedSpellers, TheFallbackSpellsANameAsItsLowerCaseForm)
{
    // The spellers learnt lower-case words only; a capital's untrained id misreads the name.
    const char* const names[] = {"Saoirse", "Zorvathian", "Kestrelmoor", "Xiomara", "Ngozi", "Eilidh"};
    for (const bool british : {false, true}) {
        const auto speller = built_english_assets::speller(british);
        ASSERT_NE(speller, nullptr);
        const auto fallback = BARTFallback::bind(*speller, CancellationToken());
        int differ = 0;
        for (const char* name : names) {
            const QString word = QString::fromUtf8(name);
            const auto folded = speller->decode(word.toLower(), CancellationToken());
            const auto asWritten = speller->decode(word, CancellationToken());
            const auto spelled = fallback(word);
            ASSERT_TRUE(folded && spelled) << name;
            EXPECT_EQ(*spelled, *folded) << name;
            differ += asWritten && *asWritten != *folded ? 1 : 0;
        }
        // What the folding is for: read as written, most of these names come out otherwise.
        EXPECT_GE(differ, 3) << british;
    }
}

TEST(TrainedSpellers, TheLongestWordEndsWithinTheStepLimit)
{
    // 62 letters, the most the model's 64 positions take with the start and end ids.
    const QString longest = QStringLiteral("pneumonoultramicroscopicsilicovolcanoconiosis") + QString(17, u'a');
    ASSERT_EQ(longest.size(), 62);
    for (const bool british : {false, true}) {
        const auto speller = built_english_assets::speller(british);
        ASSERT_NE(speller, nullptr);
        const auto spelled = speller->decode(longest, CancellationToken());
        // Either phonemes or an explicit refusal; never a hang or a crash.
        if (spelled)
            EXPECT_FALSE(spelled->isEmpty());
        else
            EXPECT_TRUE(std::holds_alternative<NativeEnglishPhonemizerError>(spelled.error()));
        EXPECT_FALSE(speller->decode(longest + u'a', CancellationToken()));
    }
}

} // namespace
} // namespace lumavoce
