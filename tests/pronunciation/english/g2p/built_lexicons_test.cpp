// The English pipeline on real sentences through the platform's English tagger and the
// dictionaries the build generates (LUMAVOCE_RESOURCES_DIR): numbers, currencies, abbreviations,
// heteronyms, word-final apostrophes and long words made of known parts, each token checked
// against the generated dictionaries' own entries, in both dialects. No word here needs the
// fallback speller: a call to it fails the test.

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

// A stretch of the sentence and the readings it must stand as, joined by spaces. Each reading is
// "word" or "word/TAG" (a tagged entry's value), "=text" for literal phonemes such as a kept
// full stop; "a+b" joins readings without a space (letters read one by one, an ending); "us|gb"
// gives the two dialects' readings apart.
struct Expected {
    const char* token; // the stretch as the sentence writes it (for the messages)
    std::vector<const char*> by;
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
    // Abbreviations: no sentence pause after the stop of a title, and «Dr.»/«St.» by the name.
    {"Mr. Hale and Dr. Pike walked along St. Anne's quay.",
     {{"Mr. Hale", {"mr", "hale"}}, {"Dr. Pike", {"doctor", "pike"}}, {"St. Anne's", {"saint", "anne's"}}}},
    {"Dr. Pike lived on St. Anne's St. near Elm Dr. until Mrs. Hale came.",
     {{"Dr. Pike", {"doctor", "pike"}},
      {"St. Anne's St. near", {"saint", "anne's", "street", "near"}},
      {"Elm Dr. until", {"elm", "drive", "until"}},
      {"Mrs. Hale", {"mrs", "hale"}}}},
    {"Dr Pike met Prof. Lane on St Paul's steps.",
     {{"Dr Pike", {"doctor", "pike"}}, {"Prof. Lane", {"professor", "lane"}}, {"St Paul's", {"saint", "paul's"}}}},
    {"Take fruit, e.g. apples, or grain, i.e. wheat, vs. meat.",
     {{"e.g. apples", {"E+G", "apples"}}, {"i.e. wheat", {"I+E", "wheat"}}, {"vs. meat", {"versus", "meat"}}}},
    {"Room No. 5 opened on Jan. 12 for U.S. troops.",
     {{"No. 5", {"number", "five"}}, {"Jan. 12", {"january", "twelve"}}, {"U.S. troops", {"U+S", "troops"}}}},
    // The stop stays where the sentence ends; before other punctuation that carries the pause.
    {"They sold apples, pears, etc. Then they left for Baker St.",
     {{"etc. Then", {"etc+=.", "then"}}, {"Baker St.", {"baker", "street+=."}}}},
    {"They bought pens, paper, etc., and left. No. I said no.", {{"etc.,", {"etc+=,"}}, {"No.", {"no+=."}}}},
    // Heteronyms by their use.
    {"I want to record a new record tonight.", {{"record", {"record/VERB"}}, {"record", {"record/NOUN"}}}},
    {"We read books, and they lead the way.", {{"read", {"reed"}}, {"lead", {"leed"}}}},
    {"I have read the letter that she read yesterday; please read it aloud.",
     {{"read", {"red"}}, {"read", {"red"}}, {"read", {"reed"}}}},
    {"The old lead pipe was made of lead.", {{"lead", {"led"}}, {"lead", {"led"}}}},
    {"We live here, but live music is rare.", {{"live", {"liv"}}, {"live", {"live"}}}},
    {"Cats have nine lives, and she lives alone.", {{"lives", {"lives'"}}, {"lives", {"liv+=z"}}}},
    {"The wind rose as I began to wind the clock.", {{"wind", {"winn+=d"}}, {"wind", {"wined"}}}},
    {"A tear fell as he began to tear the letter.", {{"tear", {"tier"}}, {"tear", {"tear|teare"}}}},
    {"Close the door, the shop is close to home.", {{"Close", {"close/VERB"}}, {"close", {"close/ADJ"}}}},
    {"Use the pen, it is of no use.", {{"Use", {"ewes"}}, {"use", {"use"}}}},
    {"They present the present to me.", {{"present", {"present/VERB"}}, {"present", {"present/NOUN"}}}},
    {"I object to this object.", {{"object", {"object/VERB"}}, {"object", {"object/NOUN"}}}},
    {"They refuse to burn the refuse from the project.",
     {{"refuse", {"refuse/VERB"}}, {"refuse", {"refuse/NOUN"}}, {"project", {"project/NOUN"}}}},
    {"Wait a minute for the minute details.", {{"minute", {"minute/NOUN"}}, {"minute", {"minute/ADJ"}}}},
    // A right single quote after a word: the word's apostrophe, or the close of a quotation.
    {"The dogs’ bowls were ‘full,’ she said.", {{"dogs’ bowls", {"dogs'", "bowls"}}, {"‘full,’", {"=“+full+=,”"}}}},
    {"‘The dogs’ bowls are empty,’ he said.", {{"dogs’ bowls", {"dogs'", "bowls"}}, {"empty,’", {"empty+=,”"}}}},
    // Decimals spelled from their own digits.
    {"It measured 1234567890123.456789 units, not 3.14.",
     {{"1234567890123.456789",
       {"one",    "trillion", "two",     "hundred", "thirty",  "four",   "billion",  "five",  "hundred",
        "sixty",  "seven",    "million", "eight",   "hundred", "ninety", "thousand", "one",   "hundred",
        "twenty", "three",    "point",   "four",    "five",    "six",    "seven",    "eight", "nine"}},
      {"3.14", {"three", "point", "one", "four"}}}},
    // A long word no dictionary holds, read by its known parts.
    {"The glimmerwick lantern flickered.", {{"glimmerwick", {"glimmer+wick"}}}},
};

// The phonemes a reading stands for in a dialect.
QString readingOf(const Entries& entries, bool british, const QString& reading)
{
    const QStringList dialects = reading.split(u'|');
    const QString chosen = dialects.size() == 2 ? dialects[british ? 1 : 0] : reading;
    QString phonemes;
    for (const QString& part : chosen.split(u'+')) {
        if (part.startsWith(u'=')) {
            phonemes += part.mid(1);
            continue;
        }
        const QStringList word = part.split(u'/');
        phonemes += word.size() == 2 ? entries.of(word[0], word[1]) : entries.of(word[0]);
    }
    return phonemes;
}

QString expectedPhonemes(const Entries& entries, bool british, const Expected& expected)
{
    QStringList parts;
    for (const char* by : expected.by)
        parts.append(readingOf(entries, british, QString::fromUtf8(by)));
    return parts.join(u' ');
}

// Stress marks left out, and the flap and glottal stop written as the pipeline's last step
// writes them in both dialects.
QString withoutStress(QString phonemes)
{
    return phonemes.remove(u'ˈ').remove(u'ˌ').replace(u'ɾ', u'T').replace(u'ʔ', u't');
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
                const QString wanted = withoutStress(expectedPhonemes(entries, british, expected));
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
