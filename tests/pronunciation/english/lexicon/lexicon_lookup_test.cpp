/*
 * Checks the lexicon's rules for special words, stress, suffixes, numbers and tags against two
 * small fixture lexicons. us() and gb() build these on first use and share them between tests,
 * which works because they are const. Some tables call a single rule directly, such as
 * getSpecialCase or getNumber, while lookupWord wraps a word in a token and takes the full path
 * through lookup. The expected number readings are put together by say from the same lexicon.
 */
#include "pronunciation/english/lexicon/lexicon.h"

#include "lexicon_fixture.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

const Lexicon& us()
{
    static const auto lexicon = testing::makeLookupLexicon(false);
    return *lexicon;
}

const Lexicon& gb()
{
    static const auto lexicon = testing::makeLookupLexicon(true);
    return *lexicon;
}

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Lets a table write nullptr for "no reading". An empty string would become an empty QString,
// which is not the same result.
std::optional<QString> opt(const char* text)
{
    return text ? std::optional(u(text)) : std::nullopt;
}

// Sets the text, tag and currency of the token and leaves its other fields at their defaults. By
// default nothing is known of the following word.
LexiconResult lookupWord(const Lexicon& lexicon, const char* word, std::optional<NLTag> tag = std::nullopt,
                         TokenContext context = {}, std::optional<QString> currency = std::nullopt)
{
    MToken token;
    token.text = u(word);
    token.tag = tag;
    token._.currency = currency;
    return lexicon.lookup(token, context);
}

// Builds its own lexicons instead of going through us() and gb(), which dereference the pointer,
// so a fixture that does not load is reported here as a plain failure.
TEST(LexiconLookup, FixtureLexiconsLoad)
{
    ASSERT_NE(testing::makeLookupLexicon(false), nullptr);
    ASSERT_NE(testing::makeLookupLexicon(true), nullptr);
}

// Calls the special-word rules alone. Words spelled out as several letters, such as "am" as a noun
// or "U.S.", are rated 3, and the other readings in the table 4.
TEST(LexiconLookup, SpecialWords)
{
    const std::optional<bool> none;
    const struct {
        const char* word;
        std::optional<NLTag> tag;
        // Whether the next word starts with a vowel, or none if that is not known. "to" shows all
        // three states: tʊ for true, tə for false and the full tˈu for none.
        std::optional<bool> futureVowel;
        // With this set, "used" as a verb or adjective takes the VBD reading of the fixture,
        // jˈuzd. As a noun, or without it, the word takes DEFAULT, jˈust.
        bool futureTo;
        // A given stress keeps the full form: "am" before a vowel weakens to ɐm, but with 0.5 it
        // stays ˈæm.
        std::optional<double> stress;
        const char* phonemes;
        std::optional<qint64> rating;
    } cases[] = {
        {"a", NLTag::determiner, none, false, {}, "ɐ", 4},
        {"A", NLTag::determiner, none, false, {}, "ɐ", 4},
        {"a", NLTag::noun, none, false, {}, "ˈA", 4},
        {"A", {}, none, false, {}, "ˈA", 4},
        {"am", NLTag::noun, none, false, {}, "ˌAˈɛm", 3},
        {"am", NLTag::verb, none, false, {}, "ˈæm", 4},
        {"am", NLTag::verb, true, false, {}, "ɐm", 4},
        {"am", NLTag::verb, false, false, {}, "ɐm", 4},
        {"am", NLTag::verb, true, false, 0.5, "ˈæm", 4},
        {"AM", NLTag::verb, true, false, {}, "ˈæm", 4},
        {"AN", NLTag::noun, none, false, {}, "ˌAˈɛn", 3},
        {"an", NLTag::noun, none, false, {}, "ɐn", 4},
        {"An", NLTag::determiner, none, false, {}, "ɐn", 4},
        {"I", NLTag::pronoun, none, false, {}, "ˌI", 4},
        {"I", NLTag::noun, none, false, {}, nullptr, {}},
        {"by", NLTag::adverb, none, false, {}, "bˈI", 4},
        {"by", NLTag::preposition, none, false, {}, nullptr, {}},
        {"to", NLTag::preposition, none, false, {}, "tˈu", 4},
        {"to", NLTag::preposition, false, false, {}, "tə", 4},
        {"To", NLTag::preposition, true, false, {}, "tʊ", 4},
        {"TO", NLTag::preposition, true, false, {}, "tʊ", 4},
        {"in", NLTag::preposition, true, false, {}, "ɪn", 4},
        {"in", NLTag::preposition, none, false, {}, "ˈɪn", 4},
        {"In", {}, true, false, {}, "ˈɪn", 4},
        {"IN", {}, true, false, {}, "ˈɪn", 4},
        {"the", NLTag::determiner, true, false, {}, "ði", 4},
        {"the", NLTag::determiner, false, false, {}, "ðə", 4},
        {"The", NLTag::determiner, none, false, {}, "ðə", 4},
        {"THE", NLTag::determiner, true, false, {}, "ði", 4},
        {"THE", NLTag::noun, true, false, {}, nullptr, {}},
        {"vs", NLTag::preposition, none, false, {}, "vˈɜɹsəs", 4},
        {"VS", NLTag::preposition, none, false, {}, "vˈɜɹsəs", 4},
        // The abbreviation rule takes every word with a period first.
        {"vs.", NLTag::preposition, none, false, {}, nullptr, {}},
        {"used", NLTag::verb, none, true, {}, "jˈuzd", 4},
        {"Used", NLTag::adjective, none, true, {}, "jˈuzd", 4},
        {"used", NLTag::verb, none, false, {}, "jˈust", 4},
        {"USED", NLTag::noun, none, true, {}, "jˈust", 4},
        {"U.S.", {}, none, false, {}, "jˌuˈɛs", 3},
        {"e.g.", {}, none, false, {}, "ˌiʤˈi", 3},
        {"etc.", {}, none, false, {}, nullptr, {}},
        {"%", {}, none, false, {}, "pəɹsˈɛnt", 4},
        {".", NLTag::punctuation, none, false, {}, "dˌɑt", 4},
    };
    for (const auto& c : cases) {
        // No reading here means only that no special rule applied. "I" as a noun gives nothing in
        // this table, yet the full lookup in a later test finds it in gold.
        const LexiconResult result =
            us().getSpecialCase(u(c.word), c.tag, c.stress, TokenContext{c.futureVowel, c.futureTo});
        EXPECT_EQ(result.phonemes, opt(c.phonemes)) << c.word;
        EXPECT_EQ(result.rating, c.rating) << c.word;
    }
}

TEST(LexiconLookup, ToWithoutAPlainGoldEntryIsLeftToTheFallback)
{
    // When the next sound is unknown, "to" is read from its gold entry, which the British fixture
    // lacks, so the result is empty. With a vowel ahead the reading comes from the rule itself and
    // needs no entry.
    EXPECT_EQ(gb().getSpecialCase(u("to"), NLTag::preposition, {}, {}), LexiconResult{});
    EXPECT_EQ(gb().getSpecialCase(u("to"), NLTag::preposition, {}, {true, false}).phonemes, u("tʊ"));
}

// Goes through the full lookup. A leading capital asks for stress 0.5 and all capitals for 2.0, so
// the unmarked "yo" becomes jˌO as "Yo" and jˈO as "YO". A curly apostrophe finds the entry with
// the straight one, and a superscript or Arabic-Indic digit is read as its number.
TEST(LexiconLookup, WordsCaseDigitsTagsAndStress)
{
    const struct {
        const char* word;
        // The tag can overrule an entry: "IBM" as an organization name is spelled out by its
        // letters, although silver has a reading that is used without the tag.
        std::optional<NLTag> tag;
        // "read" as a verb gives ɹˈid when this is known and falls to the "None" reading, ɹˈɛd,
        // when it is not.
        std::optional<bool> futureVowel;
        const char* phonemes;
        std::optional<qint64> rating;
    } cases[] = {
        {"hello", {}, true, "hɛlˌO", 4},
        {"Hello", {}, true, "hɛlˌO", 4}, // 0.5 leaves marked phonemes alone
        {"HELLO", {}, true, "hɛlˈO", 4}, // 2.0 promotes the secondary stress
        {"yo", {}, true, "jO", 4},
        {"Yo", {}, true, "jˌO", 4},
        {"YO", {}, true, "jˈO", 4},
        {"don\u2019t", {}, true, "dˈOnt", 4},
        {"\u00B2", {}, true, "tˈu", 4},
        {"\u0663", {}, true, "θɹˈi", 4},
        {"zebra", {}, true, "zˈibɹə", 3},
        {"IBM", NLTag::organizationName, true, "ˌIbˌiˈɛm", 3},
        {"IBM", {}, true, "ˈIbɛm", 3},
        {"record", NLTag::verb, true, "ɹəkˈɔɹd", 4},
        {"record", NLTag::noun, true, "ɹˈɛkəɹd", 4},
        {"record", NLTag::interjection, true, "ɹˈɛkɔɹd", 4},
        {"read", NLTag::verb, true, "ɹˈid", 4},
        {"read", NLTag::verb, std::nullopt, "ɹˈɛd", 4},
        {"read", NLTag::noun, std::nullopt, "ɹˈɛd", 4},
        {"cat", {}, true, "kˈæt", 4},
        {"I", NLTag::noun, true, "ˈI", 4},
        {"xyzzy", {}, true, nullptr, {}},
    };
    for (const auto& c : cases) {
        const LexiconResult result = lookupWord(us(), c.word, c.tag, TokenContext{c.futureVowel, false});
        EXPECT_EQ(result.phonemes, opt(c.phonemes)) << c.word;
        EXPECT_EQ(result.rating, c.rating) << c.word;
    }
    // The euro sign adds its unit in the plural after the word, jˈʊɹO plus z. The yen sign adds
    // nothing and leaves the word as it was.
    EXPECT_EQ(lookupWord(us(), "cat", {}, {}, u("€")).phonemes, u("kˈæt jˈʊɹOz"));
    EXPECT_EQ(lookupWord(us(), "cat", {}, {}, u("¥")).phonemes, u("kˈæt"));
}

// For ˌɛkˈsɛl, -2 strips both marks, while -1, -0.5 and 0 drop the secondary one and lower the
// primary to secondary. The unmarked kæt gains a secondary mark at 0, 0.5 and 1 and a primary one
// at 1.5, but stays bare at -0.5. An existing secondary mark is raised at 1 and 2, not at 0.5.
// "hm" has no vowel to carry a mark and never changes.
TEST(LexiconLookup, ApplyStressAndRestress)
{
    const struct {
        const char* phonemes;
        std::optional<double> stress;
        const char* expected;
    } cases[] = {
        {nullptr, 1.0, nullptr},     {"hɛlˈO", {}, "hɛlˈO"},     {"ˌɛkˈsɛl", -2.0, "ɛksɛl"},
        {"ˌɛkˈsɛl", -1.0, "ɛkˌsɛl"}, {"ˌɛkˈsɛl", 0.0, "ɛkˌsɛl"}, {"ˌɛkˈsɛl", -0.5, "ɛkˌsɛl"},
        {"ɛkˌsɛl", 0.0, "ɛkˌsɛl"},   {"kæt", 0.0, "kˌæt"},       {"kæt", 0.5, "kˌæt"},
        {"kæt", 1.0, "kˌæt"},        {"kæt", 1.5, "kˈæt"},       {"kæt", -0.5, "kæt"},
        {"ɛkˌsɛl", 1.0, "ɛkˈsɛl"},   {"ɛkˌsɛl", 0.5, "ɛkˌsɛl"},  {"ɛkˌsɛl", 2.0, "ɛkˈsɛl"},
        {"hm", 2.0, "hm"},           {"hm", 0.0, "hm"},          {"hm", -2.0, "hm"},
        {"stɹˈit", 0.5, "stɹˈit"},
    };
    // 99 is not a stress used in the table, so in a failure message it shows that none was given.
    for (const auto& c : cases)
        EXPECT_EQ(Lexicon::applyStress(opt(c.phonemes), c.stress), opt(c.expected))
            << (c.phonemes ? c.phonemes : "nil") << " " << c.stress.value_or(99);

    // Each mark moves right to stand directly before the next vowel, which is where the dictionary
    // entries have it: ˈstɹit becomes stɹˈit. Two marks in one word move separately.
    EXPECT_EQ(Lexicon::restress(u("ˈstɹit")), u("stɹˈit"));
    EXPECT_EQ(Lexicon::restress(u("ˌkæˈtɑɡ")), u("kˌætˈɑɡ"));
    EXPECT_EQ(Lexicon::restress(u("kæˈt")), u("kæˈt")); // no vowel after the mark
}

// These forms are not in the fixture, so each has to be built from a stem and the sound of its
// ending. "running" finds "run" by dropping the doubled letter and "making" finds "make" by
// restoring the e, while "stopped" has no reading in either dialect. American turns the t of
// "waited" and "getting" into ɾ but keeps it after the n of "wanted"; British keeps it throughout.
// British "gather" ends in ə, and no -ing form is expected from it.
TEST(LexiconLookup, SuffixesPerDialect)
{
    const struct {
        const char* word;
        const char* american;
        const char* british;
    } cases[] = {
        {"cats", "kˈæts", "kˈats"},      {"buses", "bˈʌsᵻz", "bˈʌsɪz"},      {"flies", "flˈIz", "flˈIz"},
        {"stopped", nullptr, nullptr},   {"needed", "nˈidᵻd", "nˈidɪd"},     {"wanted", "wˈɑntᵻd", "wˈɒntɪd"},
        {"waited", "wˈAɾᵻd", "wˈAtɪd"},  {"running", "ɹˈʌnɪŋ", "ɹˈʌnɪŋ"},    {"making", "mˈAkɪŋ", "mˈAkɪŋ"},
        {"getting", "ɡˈɛɾɪŋ", "ɡˈɛtɪŋ"}, {"gathering", "ɡˈæðəɹɪŋ", nullptr}, {"stops", "stˈɑps", "stˈɒps"},
        {"Cats", "kˈæts", "kˈats"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lookupWord(us(), c.word).phonemes, opt(c.american)) << c.word;
        EXPECT_EQ(lookupWord(gb(), c.word).phonemes, opt(c.british)) << c.word;
    }
    // A lone t has no sound before it, and the result has neither the ɾ nor the ᵻ of American
    // "waited".
    EXPECT_EQ(us().appendEd(u("t")), u("tɪd"));
    // An empty stem gives no plural at all, not a bare s.
    EXPECT_EQ(us().appendS(QString()), std::nullopt);
}

// Builds an expected reading from the lexicon's own entries, joined by spaces, so the number table
// follows the fixture without repeating its phonemes.
QString say(const Lexicon& lexicon, std::initializer_list<const char*> words)
{
    QStringList parts;
    for (const char* word : words) {
        // "point" is looked up with stress -2, which strips its mark, because numbers are expected
        // to speak it unstressed.
        const auto entry = lexicon.lookupEntry(
            u(word), std::nullopt, QLatin1String(word) == QLatin1String("point") ? std::optional(-2.0) : std::nullopt,
            std::nullopt);
        // A word the lexicon lacks appears as <word?>, so a failed comparison names it.
        parts.append(entry.phonemes.value_or(QStringLiteral("<%1?>").arg(QLatin1String(word))));
    }
    return parts.join(u' ');
}

// A plain "1234" is read in pairs, twelve thirty-four, while a comma, a minus sign or an s ending
// gives the full cardinal. Commas must set off groups of three, so "1,23" and "1234,567" are
// refused. Decimals are read digit by digit after the point. With several points each group is
// read by its digits, and an empty group or as many as nine groups are refused.
TEST(LexiconLookup, Numbers)
{
    const Lexicon& l = us();
    const struct {
        const char* word;
        // With a currency the fraction counts as cents: "5.5" is padded to fifty, "0.25" leaves
        // out the dollars and "5.00" the cents. Three decimals or a word ending are refused. The
        // unit takes a plural sound except after one, and "pence" stays as it is.
        const char* currency;
        // Without head the digits are spoken one at a time, "42" as four two. A minus sign is
        // still read, but a decimal point or an ending is refused.
        bool head;
        const char* flags;
        std::optional<QString> phonemes;
    } cases[] = {
        {"1,234", nullptr, true, "", say(l, {"one", "thousand", "two", "hundred", "thirty", "four"})},
        {"1234", nullptr, true, "", say(l, {"twelve", "thirty", "four"})},
        {"12,345", nullptr, true, "", say(l, {"twelve", "thousand", "three", "hundred", "forty", "five"})},
        {"1,23", nullptr, true, "", std::nullopt},
        {"1234,567", nullptr, true, "", std::nullopt},
        {"-2024", nullptr, true, "", say(l, {"minus", "two", "thousand", "twenty", "four"})},
        {"2024s", nullptr, true, "", say(l, {"two", "thousand", "twenty", "four"}) + u'z'},
        {"21st", nullptr, true, "", say(l, {"twenty", "first"})},
        {"21xy", nullptr, true, "", std::nullopt},
        {"3.14", nullptr, true, "", say(l, {"three", "point", "one", "four"})},
        {".5", nullptr, true, "", say(l, {"zero", "point", "five"})},
        {"5.", nullptr, true, "", std::nullopt},
        {"1.2.3", nullptr, true, "", say(l, {"one", "point", "two", "point", "three"})},
        {"192.168.0.1", nullptr, true, "",
         say(l, {"one", "nine", "two", "point", "one", "six", "eight", "point", "zero", "point", "one"})},
        {"1.2.3.4.5.6.7.8.9", nullptr, true, "", std::nullopt},
        {"1..2", nullptr, true, "", std::nullopt},
        {"5", "$", true, "", say(l, {"five"}) + u' ' + say(l, {"dollar"}) + u'z'},
        {"1", "$", true, "", say(l, {"one", "dollar"})},
        {"5.5", "$", true, "",
         say(l, {"five"}) + u' ' + say(l, {"dollar"}) + u'z' + u' ' + say(l, {"and", "fifty"}) + u' ' + say(l, {"cent"})
             + u's'},
        {"0.25", "$", true, "", say(l, {"twenty", "five"}) + u' ' + say(l, {"cent"}) + u's'},
        {"5.00", "$", true, "", say(l, {"five"}) + u' ' + say(l, {"dollar"}) + u'z'},
        {"5.123", "$", true, "", std::nullopt},
        {"5s", "$", true, "", std::nullopt},
        {"2.50", "£", true, "",
         say(l, {"two"}) + u' ' + say(l, {"pound"}) + u'z' + u' ' + say(l, {"and", "fifty", "pence"})},
        {"5", "¥", true, "", say(l, {"five"})},
        {"1,234", nullptr, true, "&", say(l, {"one", "thousand", "two", "hundred", "thirty", "four"})},
        {"42", nullptr, false, "", say(l, {"four", "two"})},
        {"4.2", nullptr, false, "", std::nullopt},
        {"42s", nullptr, false, "", std::nullopt},
        {"-5", nullptr, false, "", say(l, {"minus", "five"})},
        {"1111111111111111111111111111111111111111111111111111111111111111", nullptr, true, "", std::nullopt},
        {"\u00BD", nullptr, true, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const LexiconResult result = l.getNumber(u(c.word), opt(c.currency), c.head, u(c.flags));
        EXPECT_EQ(result.phonemes, c.phonemes) << c.word;
        // A number that is read gets the rating of a gold word; a refused one must have no rating
        // either.
        EXPECT_EQ(result.rating, c.phonemes ? std::optional<qint64>(4) : std::nullopt) << c.word;
    }
}

TEST(LexiconLookup, NumberFlagsAndTests)
{
    const Lexicon& l = us();
    // ICU's US words have no "and"; feed the flag rules directly.
    NumberParts parts;
    // With "n" the "and" is no part of its own: its short form ən joins the part before it, which
    // leaves three parts, "one", "hundred" plus ən, and "five".
    ASSERT_TRUE(l.extendNumber(u("one hundred and five"), true, u("n"), parts));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].phonemes, u("hˈʌndɹədən"));
    // Starts again from an empty list, so the count and the indexes below refer to this call
    // alone.
    parts.clear();
    // "&" keeps "and" as a separate part, hence four, and "a" turns the leading "one" into ə, as
    // in "a hundred".
    ASSERT_TRUE(l.extendNumber(u("one hundred and five"), true, u("&a"), parts));
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].phonemes, u("ə"));
    EXPECT_EQ(parts[2].phonemes, u("ˈænd"));
    parts.clear();
    // "a" leaves a "one" that stands alone unchanged, since there is nothing after it to count.
    EXPECT_TRUE(l.extendNumber(u("one"), true, u("a"), parts));
    EXPECT_EQ(parts.front().phonemes, u("wˈʌn"));
    // One unknown word fails the whole number, and so does text that holds no word.
    EXPECT_FALSE(l.extendNumber(u("one gazillion"), true, QString(), parts));
    EXPECT_FALSE(l.extendNumber(u("-"), true, QString(), parts));

    // isNumber judges the form only: ½ passes here, although getNumber has no reading for it. A
    // minus sign counts only with head set, and the letters after the digits must be a known
    // ending, so "21st" passes and "12a" does not.
    const struct {
        const char* word;
        bool head;
        bool number;
    } tests[] = {
        {"12", true, true},     {"-12", true, true},  {"-12", false, false}, {"1,000.5", true, true},
        {"21st", true, true},   {"90's", true, true}, {"abc", true, false},  {"12a", true, false},
        {"\u00BD", true, true}, {"x1", true, false},  {"1sts", true, false},
    };
    for (const auto& t : tests)
        EXPECT_EQ(l.isNumber(u(t.word), t.head), t.number) << t.word;

    // An empty integer part counts as "0" only when the second argument is true and is refused
    // otherwise.
    EXPECT_EQ(Lexicon::parseIntegerPart(QString(), true), u("0"));
    EXPECT_EQ(Lexicon::parseIntegerPart(QString(), false), std::nullopt);
    // Nineteen digits are refused, even though this value would still fit in a qint64.
    EXPECT_EQ(Lexicon::parseInteger(u("1234567890123456789")), std::nullopt);
    // This function does not take the Arabic-Indic three, whereas the full lookup above reads it
    // as "three".
    EXPECT_EQ(Lexicon::parseInteger(u("\u0663")), std::nullopt);
}

// Reduces a tag to the short form that keys the tag objects of the dictionary, such as NOUN and
// VERB under "record". A determiner and a missing tag both become XX.
TEST(LexiconLookup, ParentTag)
{
    EXPECT_EQ(Lexicon::parentTag(std::nullopt, u("x")), u("XX"));
    EXPECT_EQ(Lexicon::parentTag(NLTag::verb, u("run")), u("VERB"));
    EXPECT_EQ(Lexicon::parentTag(NLTag::noun, u("cat")), u("NOUN"));
    EXPECT_EQ(Lexicon::parentTag(NLTag::adverb, u("fast")), u("ADV"));
    EXPECT_EQ(Lexicon::parentTag(NLTag::adjective, u("red")), u("ADJ"));
    EXPECT_EQ(Lexicon::parentTag(NLTag::determiner, u("the")), u("XX"));
}

} // namespace
} // namespace lumavoce
