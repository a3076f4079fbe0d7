// The English pipeline on real sentences through the platform's English tagger and the
// dictionaries the build generates (LUMAVOCE_RESOURCES_DIR): numbers, currencies, abbreviations
// and heteronyms, each token checked against the generated dictionaries' own entries, in both
// dialects. No word here needs the fallback speller: a call to it fails the test.

#include "pronunciation/english/g2p/english_g2p.h"
#include "pronunciation/english/resources/english_resource_pins.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <vector>

namespace lumavoce {
namespace {

const QString assetsFolder = QStringLiteral(LUMAVOCE_RESOURCES_DIR "/NeuralReaderAssets");

struct SpellError {
    bool operator==(const SpellError&) const = default;
};

// One dialect's gold and silver entries as the generator wrote them.
struct Entries {
    QJsonObject gold;
    QJsonObject silver;

    static QJsonObject read(const QString& name)
    {
        QFile file(assetsFolder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    explicit Entries(bool british)
        : gold(read(british ? QStringLiteral("gb_gold.json") : QStringLiteral("us_gold.json")))
        , silver(read(british ? QStringLiteral("gb_silver.json") : QStringLiteral("us_silver.json")))
    {
    }

    // The entry of `word` (gold first); for a tagged entry, the value under `tag`.
    QString of(const QString& word, const QString& tag = QStringLiteral("DEFAULT")) const
    {
        const QJsonValue value = gold.contains(word) ? gold.value(word) : silver.value(word);
        EXPECT_FALSE(value.isUndefined()) << word.toStdString() << " is no dictionary word";
        if (value.isObject()) {
            EXPECT_TRUE(value.toObject().contains(tag)) << word.toStdString() << " has no " << tag.toStdString();
            return value.toObject().value(tag).toString();
        }
        return value.toString();
    }
};

// A word of the sentence and the dictionary entries it must read as, joined by spaces.
struct Expected {
    const char* token;           // the word as the sentence writes it (for the messages)
    std::vector<const char*> by; // dictionary words, each "word" or "word/TAG"
};

struct Case {
    const char* sentence;
    std::vector<Expected> tokens; // in sentence order
};

const Case cases[] = {
    {"The map cost $5 in Boston and £3 in London.", {{"$5", {"five", "dollars"}}, {"£3", {"three", "pounds"}}}},
    {"She kept 23 cats, 1,000 books and 7 clocks.",
     {{"23", {"twenty", "three"}}, {"1,000", {"one", "thousand"}}, {"7", {"seven"}}}},
    {"Only 50% of the harbour was dry.", {{"50%", {"fifty", "percent"}}}},
    {"Mr. Hale and Dr. Pike walked along St. Anne's quay.", {{"Mr", {"mr"}}, {"Dr", {"dr"}}, {"St", {"st"}}}},
    {"I want to record a new record tonight.", {{"record", {"record/VERB"}}, {"record", {"record/NOUN"}}}},
    {"We read books, and they lead the way.", {{"read", {"read"}}, {"lead", {"lead"}}}},
};

QString expectedPhonemes(const Entries& entries, const Expected& expected)
{
    QStringList parts;
    for (const char* by : expected.by) {
        const QStringList word = QString::fromUtf8(by).split(u'/');
        parts.append(word.size() == 2 ? entries.of(word[0], word[1]) : entries.of(word[0]));
    }
    return parts.join(u' ');
}

QString withoutStress(QString phonemes)
{
    return phonemes.remove(u'ˈ').remove(u'ˌ');
}

// True when [at, at + length) of `phonemes` is bounded by the text's ends, spaces or punctuation.
bool standsAlone(const QString& phonemes, qsizetype at, qsizetype length)
{
    const auto boundary = [](QChar c) { return c.isSpace() || c.isPunct(); };
    return (at == 0 || boundary(phonemes[at - 1]))
        && (at + length == phonemes.size() || boundary(phonemes[at + length]));
}

TEST(EnglishG2POnTheBuiltDictionaries, NumbersCurrenciesAbbreviationsAndHeteronymsReadAsTheEntries)
{
    for (const bool british : {false, true}) {
        const char* dialect = british ? "GB" : "US";
        const Entries entries(british);
        // The platform's English tagger: create's default.
        auto pipeline = EnglishG2P::create(british, assetsFolder, EnglishG2P::defaultUnknownMarker(),
                                           expectedDictionaryAssets(), CancellationToken());
        ASSERT_TRUE(pipeline) << dialect;
        for (const Case& c : cases) {
            const QString sentence = QString::fromUtf8(c.sentence);
            const std::function<Result<QString, SpellError>(const QString&)> noSpeller =
                [&](const QString& word) -> Result<QString, SpellError> {
                ADD_FAILURE() << dialect << ": " << word.toStdString() << " reached the speller";
                return fail(SpellError{});
            };
            const auto result = (*pipeline)->phonemize(sentence, false, noSpeller, CancellationToken());
            ASSERT_TRUE(result) << dialect << ": " << c.sentence;
            std::printf("%s: %s\n    %s\n", dialect, c.sentence, qPrintable(result->phonemes));

            // Each expected reading stands in the output as whole words, in the sentence's order;
            // the pipeline may move stress (an unstressed word read alone gains a secondary one), so
            // stress marks are left out of the comparison.
            const QString output = withoutStress(result->phonemes);
            qsizetype from = 0;
            for (const Expected& expected : c.tokens) {
                const QString wanted = withoutStress(expectedPhonemes(entries, expected));
                qsizetype at = output.indexOf(wanted, from);
                while (at >= 0 && !standsAlone(output, at, wanted.size()))
                    at = output.indexOf(wanted, at + 1);
                EXPECT_GE(at, 0) << dialect << ": " << expected.token << " does not read as " << wanted.toStdString()
                                 << " in " << c.sentence;
                if (at >= 0)
                    from = at + wanted.size();
            }
        }
    }
}

} // namespace
} // namespace lumavoce
