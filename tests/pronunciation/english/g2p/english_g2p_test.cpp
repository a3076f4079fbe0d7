#include "pronunciation/english/g2p/english_g2p.h"

#include "../lexicon/dictionary_fixture.h"
#include "word_tagger.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// The literals here hold phonetic symbols outside ASCII, so they are decoded explicitly as UTF-8;
// the QString then compares by UTF-16 units with what the pipeline returns.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The speller's own error type. The code lets a test tell that the very error the speller returned
// came back through phonemize, not merely that some error did.
struct SpellError {
    int code = 0;
    bool operator==(const SpellError&) const = default;
};

using Speller = std::function<Result<QString, SpellError>(const QString&)>;

// The entries are chosen for the cases below: butter and button carry the flap and the glottal
// stop, XRay stands as a whole word while ZRay does not, and ray is held only in lower case though
// the text writes Ray.
QJsonObject goldFixture()
{
    return QJsonObject{
        {"A", "ˈA"},           {"B", "bˈi"},         {"X", "ˈɛks"},     {"Z", "zˈi"},         {"to", "tˈu"},
        {"one", "wˈʌn"},       {"two", "tˈu"},       {"three", "θɹˈi"}, {"five", "fˈIv"},     {"hundred", "hˈʌndɹəd"},
        {"twenty", "twˈɛnti"}, {"dollar", "dˈɑləɹ"}, {"well", "wˈɛl"},  {"known", "nˈOn"},    {"ray", "ɹˈA"},
        {"XRay", "ˈɛksɹA"},    {"don't", "dˈOnt"},   {"cat", "kˈæt"},   {"butter", "bˈʌɾəɹ"}, {"button", "bˈʌʔn"},
        {"the", "ðə"},
    };
}

// Returns nullptr when the pipeline can't be created, so each caller asserts on the pointer before
// using it. The dictionary folder is local to this call, and the pipeline handed back must not
// need it any more.
std::unique_ptr<EnglishG2P> makeG2P(bool british, QHash<QString, NLTag> tags = {})
{
    testing::DictionaryFolder folder;
    QJsonObject gold = goldFixture();
    // QJsonObject::insert replaces the value of a key already present, so cat, known and don't
    // change to their British vowels instead of being held twice.
    if (british) {
        gold.remove("butter");
        gold.remove("button");
        gold.insert("cat", "kˈat");
        gold.insert("known", "nˈəʊn");
        gold.insert("don't", "dˈəʊnt");
    }
    const QString prefix = british ? QStringLiteral("gb") : QStringLiteral("us");
    folder.write(prefix + QStringLiteral("_gold.json"), gold);
    folder.write(prefix + QStringLiteral("_silver.json"), QJsonObject{{"zebra", "zˈibɹə"}});
    auto g2p = EnglishG2P::create(british, folder.path(), EnglishG2P::defaultUnknownMarker(), folder.pins(),
                                  CancellationToken(), std::make_unique<testing::WordTagger>(std::move(tags)));
    return g2p ? std::move(*g2p) : nullptr;
}

// Only text, tag and whitespace are filled in; a test sets phonemes, ratings or ranges itself
// where the step it checks reads them.
MToken token(const char* text, std::optional<NLTag> tag = NLTag::noun, const char* whitespace = "")
{
    MToken t;
    t.text = u(text);
    t.tag = tag;
    t.whitespace = u(whitespace);
    return t;
}

TEST(TokenMerging, MergeTokens)
{
    // Merging a single token is not a plain copy: the alias is dropped, and the flags come back as
    // sorted, distinct characters, so "nan&" becomes "&an". Rating and stress pass through.
    MToken lone = token("Hi");
    lone._.alias = u("hello");
    lone._.rating = 3;
    lone._.stress = 1.0;
    lone._.num_flags = u("nan&");
    const MToken single = EnglishG2P::mergeTokens({&lone}, std::nullopt);
    EXPECT_EQ(single.text, u("Hi"));
    EXPECT_EQ(single._.alias, std::nullopt);
    EXPECT_EQ(single._.rating, 3);
    EXPECT_EQ(single._.stress, 1.0);
    EXPECT_EQ(single._.num_flags, u("&an"));
    EXPECT_EQ(single.phonemes, std::nullopt);

    // The merged range runs from the first start to the last end: 4 up to 8 + 4 = 12, hence length
    // 8. The space after New becomes part of the text, while the mark after york becomes the
    // whitespace of the merged token.
    MToken newToken = token("New", NLTag::adjective, " ");
    newToken.tokenRange = {4, 3};
    MToken york = token("york", NLTag::noun, "!");
    york.tokenRange = {8, 4};
    const MToken city = EnglishG2P::mergeTokens({&newToken, &york}, std::nullopt);
    EXPECT_EQ(city.text, u("New york"));
    EXPECT_EQ(city.tag, NLTag::adjective);
    EXPECT_EQ(city.tokenRange, (TextRange{4, 8}));
    EXPECT_EQ(city.whitespace, u("!"));

    // With an unknown marker given, phonemes are joined too. A space goes in only where the second
    // token asks for one and the text so far is neither empty nor already ending in a space. A
    // token with no phonemes adds the marker directly, without a space, even when it asks for one.
    const struct {
        std::vector<std::optional<QString>> phonemes;
        std::vector<bool> prespace;
        const char* expected;
    } marked[] = {
        {{u("ˈA"), u("fˈɔɹ")}, {false, true}, "ˈA fˈɔɹ"}, {{u("ˈA "), u("fˈɔɹ")}, {false, true}, "ˈA fˈɔɹ"},
        {{u("ˈA"), std::nullopt}, {false, true}, "ˈA❓"},  {{QString(), u("fˈɔɹ")}, {false, true}, "fˈɔɹ"},
        {{u("ˈA"), u("fˈɔɹ")}, {false, false}, "ˈAfˈɔɹ"},
    };
    for (const auto& m : marked) {
        MToken a = token("A");
        MToken b = token("4");
        a.phonemes = m.phonemes[0];
        b.phonemes = m.phonemes[1];
        b._.prespace = m.prespace[1];
        EXPECT_EQ(EnglishG2P::mergeTokens({&a, &b}, u("❓")).phonemes, u(m.expected)) << m.expected;
    }

    // A stress survives only if the tokens that have one agree: 1.0 with 0.5 gives none, while a
    // missing value doesn't count against 0.5.
    const struct {
        std::optional<double> first, second, merged;
    } stresses[] = {{1.0, 1.0, 1.0},
                    {1.0, 0.5, std::nullopt},
                    {std::nullopt, std::nullopt, std::nullopt},
                    {std::nullopt, 0.5, 0.5}};
    for (const auto& s : stresses) {
        MToken a = token("a");
        MToken b = token("b");
        a._.stress = s.first;
        b._.stress = s.second;
        EXPECT_EQ(EnglishG2P::mergeTokens({&a, &b}, std::nullopt)._.stress, s.merged);
    }

    // The lowest rating wins, since a merged word is no surer than its weakest part, and a single
    // unrated token leaves the whole unrated.
    MToken r4 = token("a"), r3 = token("b"), rNone = token("c");
    r4._.rating = 4;
    r3._.rating = 3;
    EXPECT_EQ(EnglishG2P::mergeTokens({&r4, &r3}, std::nullopt)._.rating, 3);
    EXPECT_EQ(EnglishG2P::mergeTokens({&r4, &r3, &rNone}, std::nullopt)._.rating, std::nullopt);

    // Flags are united, so "n" and "an" give "an". The euro sign is both the later currency and
    // the one with the higher code, so this case doesn't tell which of the two decides.
    r4._.currency = u("$");
    r3._.currency = u("€");
    r4._.num_flags = u("n");
    r3._.num_flags = u("an");
    const MToken money = EnglishG2P::mergeTokens({&r4, &r3, &rNone}, std::nullopt);
    EXPECT_EQ(money._.currency, u("€"));
    EXPECT_EQ(money._.num_flags, u("an"));
}

TEST(TokenMerging, FutureContextAndFallbackTest)
{
    const TokenContext before{false, true};
    // A stress mark alone says nothing about the next sound and leaves futureVowel false, as
    // missing phonemes do; punctuation such as the ellipsis clears it to no value.
    const struct {
        std::optional<QString> phonemes;
        std::optional<bool> futureVowel;
    } vowels[] = {
        {u("ˈʌp"), true}, {u("ðə"), false}, {u("…"), std::nullopt}, {u("ˈ"), false}, {std::nullopt, false},
    };
    for (const auto& v : vowels) {
        const TokenContext next = EnglishG2P::futureToContext(before, v.phonemes, token("x"));
        EXPECT_EQ(next.futureVowel, v.futureVowel) << v.phonemes.value_or(u("nil")).toStdString();
        EXPECT_FALSE(next.futureTo);
    }
    // In capitals, TO counts as the word only when tagged as a preposition or particle. To counts
    // even as a noun, and the odd spelling tO doesn't count even as a preposition.
    EXPECT_TRUE(EnglishG2P::futureToContext({}, {}, token("TO", NLTag::preposition)).futureTo);
    EXPECT_TRUE(EnglishG2P::futureToContext({}, {}, token("TO", NLTag::particle)).futureTo);
    EXPECT_FALSE(EnglishG2P::futureToContext({}, {}, token("TO", NLTag::noun)).futureTo);
    EXPECT_FALSE(EnglishG2P::futureToContext({}, {}, token("tO", NLTag::preposition)).futureTo);
    EXPECT_TRUE(EnglishG2P::futureToContext({}, {}, token("To", NLTag::noun)).futureTo);

    // An alias, a hyphen or an empty text keeps a token from the speller; a curly apostrophe does
    // not.
    MToken aliased = token("don't");
    aliased._.alias = u("do not");
    EXPECT_FALSE(EnglishG2P::canFallback(aliased));
    EXPECT_TRUE(EnglishG2P::canFallback(token("don’t")));
    EXPECT_FALSE(EnglishG2P::canFallback(token("co-op")));
    EXPECT_FALSE(EnglishG2P::canFallback(token("")));
    EXPECT_EQ(EnglishG2P::stressWeight(std::nullopt), 0);
    // Four characters weigh 6, so the weight is not simply the length: some symbols count for more
    // than one.
    EXPECT_EQ(EnglishG2P::stressWeight(u("ʤˈAn")), 6);
}

TEST(TokenMerging, ResolveTokens)
{
    // A single letter before a word joins it without a space, and the word's primary stress drops
    // to secondary so that the letter leads.
    MToken x = token("X"), ray = token("Ray");
    x.phonemes = u("ˈɛks");
    ray.phonemes = u("ɹˈA");
    EnglishG2P::resolveTokens({&x, &ray});
    EXPECT_FALSE(ray._.prespace);
    EXPECT_EQ(ray.phonemes, u("ɹˌA"));
    EXPECT_EQ(x.phonemes, u("ˈɛks"));

    // A letter before a digit is the other way round: the digit is set apart by a space, and both
    // keep their primary stress.
    MToken a = token("A"), four = token("4");
    a.phonemes = u("ˈA");
    four.phonemes = u("fˈɔɹ");
    EnglishG2P::resolveTokens({&a, &four});
    EXPECT_TRUE(four._.prespace);
    EXPECT_EQ(four.phonemes, u("fˈɔɹ"));

    // With weights 2, 5 and 3, only the lightest of the three words gives up its primary stress:
    // ˈa becomes ˌa and the other two stay as they were.
    MToken p1 = token("ab"), p2 = token("cd"), p3 = token("ef");
    p1.phonemes = u("ˈab");   // weight 3... made 2 below
    p1.phonemes = u("ˈa");    // 2
    p2.phonemes = u("ˈabcd"); // 5
    p3.phonemes = u("ˈab");   // 3
    EnglishG2P::resolveTokens({&p1, &p2, &p3});
    EXPECT_EQ(p1.phonemes, u("ˌa"));
    EXPECT_EQ(p2.phonemes, u("ˈabcd"));
    EXPECT_EQ(p3.phonemes, u("ˈab"));
    EXPECT_FALSE(p2._.prespace);
}

// One sentence and its outcome. The error is read only when phonemes is nullptr, so the {} in the
// succeeding rows is just a filler to reach the list of spelled words.
struct Golden {
    const char* text;
    const char* phonemes; // expected output; nullptr when the call fails
    std::variant<EnglishG2PError, SpellError> error = EnglishG2PError::unresolvedToken;
    std::vector<const char*> spelled = {}; // the fallback's calls, in order
};

TEST(EnglishG2P, GoldenSentences)
{
    const auto g2p = makeG2P(false, {{u("~"), NLTag::otherPunctuation}, {u("("), NLTag::openParenthesis}});
    ASSERT_NE(g2p, nullptr);
    // In B2B the digit is read as an unstressed "to", not as the number. ZRay splits into known
    // parts, but ZBlorp goes to the speller whole because one part is unknown, and its single
    // answer stands for the entire word. In 5Blorp the number is read apart, so only Blorp is
    // spelled. The dollar sign follows its amount and turns plural in $5, yet stands as a singular
    // word before cat.
    const Golden cases[] = {
        {"B2B", "bˈitəbˈi"},
        {"123", "wˈʌn hˈʌndɹəd twˈɛnti θɹˈi"},
        {"well-known", "wˈɛl nˈOn"},
        {"$5", "fˈIv dˈɑləɹz"},
        {"$ cat", "dˈɑləɹ kˈæt"},
        {"(", ""},
        {"a ~ b", nullptr},
        {"XRay", "ˈɛksɹA"},
        {"ZRay", "zˈiɹˌA"},
        {"don’t", "dˈOnt"},
        {"the cat", "ðə kˈæt"},
        {"Blorp", "blˈɔɹp", {}, {"Blorp"}},
        {"BlorpZork", "blˈɔɹp", {}, {"BlorpZork"}},
        {"ZBlorp", "blˈɔɹp", {}, {"ZBlorp"}},
        {"5Blorp", "fˈIv blˈɔɹp", {}, {"Blorp"}},
        {"empty", nullptr, EnglishG2PError::unresolvedToken, {"empty"}},
        {"broken", nullptr, SpellError{7}, {"broken"}},
        {"butter button", "bˈʌTəɹ bˈʌtn"},
        {"flap", "fˈlæTət", {}, {"flap"}},
        {"marker", nullptr, EnglishG2PError::unresolvedToken, {"marker"}},
        {"", ""},
        {" \n\t ", ""},
    };
    for (const Golden& c : cases) {
        std::vector<QString> calls;
        const Speller speller = [&](const QString& word) -> Result<QString, SpellError> {
            calls.push_back(word);
            // An empty spelling is a success for the speller but leaves the word without phonemes,
            // so the pipeline must report it as unresolved.
            if (word == QLatin1String("empty"))
                return QString();
            if (word == QLatin1String("broken"))
                return fail(SpellError{7});
            if (word == QLatin1String("flap"))
                return u("fˈlæɾəʔ");
            // The answer contains the default unknown marker, and a result holding that marker
            // counts as unresolved even though the speller succeeded.
            if (word == QLatin1String("marker"))
                return u("m❓k");
            return u("blˈɔɹp");
        };
        const auto result = g2p->phonemize(u(c.text), false, speller, CancellationToken());
        std::vector<QString> expectedCalls;
        for (const char* call : c.spelled)
            expectedCalls.push_back(u(call));
        // Comparing the whole list also catches a repeated or needless call, and it is done before
        // the outcome is looked at so that failing sentences are covered too.
        EXPECT_EQ(calls, expectedCalls) << c.text;
        if (c.phonemes) {
            ASSERT_TRUE(result) << c.text;
            EXPECT_EQ(result->phonemes, u(c.phonemes)) << c.text;
        } else {
            ASSERT_FALSE(result) << c.text;
            // The error is a variant: index 0 is the pipeline's own error, 1 a cancellation and 2
            // the speller's error. For the first only the kind is compared; for the last the value
            // must match as well.
            if (std::holds_alternative<EnglishG2PError>(c.error)) {
                EXPECT_EQ(result.error().index(), 0u) << c.text;
            } else {
                ASSERT_EQ(result.error().index(), 2u) << c.text;
                EXPECT_EQ(std::get<2>(result.error()), std::get<SpellError>(c.error)) << c.text;
            }
        }
    }
}

TEST(EnglishG2P, RetokenizeReadsTwoBetweenHyphensOrLetters)
{
    const auto g2p = makeG2P(false);
    ASSERT_NE(g2p, nullptr);
    // Both neighbours must be of the same kind: two hyphens or two letters give "to", while
    // digits, or a hyphen on one side and a letter on the other, leave the 2 a number.
    const struct {
        std::vector<const char*> texts;
        const char* aliasOfTwo;
    } cases[] = {
        {{"-", "2", "-"}, "to"},
        {{"B", "2", "B"}, "to"},
        {{"1", "2", "3"}, nullptr},
        {{"-", "2", "B"}, nullptr},
    };
    for (const auto& c : cases) {
        // Tokens and items are handled by pointer, so the store has to stay alive until the checks
        // of this case are done.
        TokenStore store;
        TokenList tokens;
        for (const char* text : c.texts)
            tokens.push_back(store.make(token(text)));
        const auto items = g2p->retokenize(store, tokens);
        ASSERT_TRUE(items);
        const MToken* two = nullptr;
        for (const RetokenizedItem& item : *items) {
            for (const MToken* t : item.tokens) {
                if (t->text == QLatin1String("2"))
                    two = t;
                if (t->text == QLatin1String("-")) {
                    EXPECT_EQ(t->phonemes, u("—"));
                }
            }
        }
        ASSERT_NE(two, nullptr);
        EXPECT_EQ(two->_.alias, c.aliasOfTwo ? std::optional(u(c.aliasOfTwo)) : std::nullopt) << c.texts[0];
    }
}

TEST(EnglishG2P, TokensCarryTheirRatings)
{
    const auto g2p = makeG2P(false, {{u("("), NLTag::openParenthesis}});
    ASSERT_NE(g2p, nullptr);
    const Speller speller = [](const QString&) -> Result<QString, SpellError> { return u("blˈɔɹp"); };
    const auto result = g2p->phonemize(u("( cat Blorp"), false, speller, CancellationToken());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->tokens.size(), 3u);
    // The bracket has empty phonemes, not missing ones, so it counts as resolved. The space after
    // it is kept, which is why the joined output below begins with one.
    EXPECT_EQ(result->tokens[0].phonemes, QString());
    EXPECT_EQ(result->tokens[0]._.rating, 4);
    EXPECT_EQ(result->tokens[1]._.rating, 4);
    EXPECT_EQ(result->tokens[2]._.rating, 2);
    EXPECT_EQ(result->phonemes, u(" kˈæt blˈɔɹp"));
}

TEST(EnglishG2P, BothDialectsReplaceFlapAndGlottalStop)
{
    for (const bool british : {false, true}) {
        const auto g2p = makeG2P(british);
        ASSERT_NE(g2p, nullptr);
        // The British fixture has no word with a flap or glottal stop, so both sounds come from
        // the speller here: bˈʌɾəʔ must leave as bˈʌTət in either dialect.
        const Speller speller = [](const QString&) -> Result<QString, SpellError> { return u("bˈʌɾəʔ"); };
        const auto result = g2p->phonemize(u("cat blorp"), false, speller, CancellationToken());
        ASSERT_TRUE(result) << british;
        EXPECT_EQ(result->phonemes, british ? u("kˈat bˈʌTət") : u("kˈæt bˈʌTət"));
    }
}

TEST(EnglishG2P, CancellationAndMissingLexicon)
{
    const auto g2p = makeG2P(false);
    ASSERT_NE(g2p, nullptr);
    // Cancellation belongs to the token and not to the pipeline: the same pipeline reads the same
    // word again once it is given a fresh token.
    CancellationToken token;
    token.cancel();
    const Speller speller = [](const QString&) -> Result<QString, SpellError> { return u("x"); };
    const auto cancelled = g2p->phonemize(u("cat"), false, speller, token);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().index(), 1u);
    EXPECT_TRUE(g2p->phonemize(u("cat"), false, speller, CancellationToken()));

    // Nothing is written to this folder, so create has to fail outright instead of handing back a
    // pipeline without dictionaries.
    testing::DictionaryFolder empty;
    const auto missing = EnglishG2P::create(false, empty.path(), EnglishG2P::defaultUnknownMarker(), empty.pins(),
                                            CancellationToken(), std::make_unique<testing::WordTagger>());
    EXPECT_FALSE(missing);
}

} // namespace
} // namespace lumavoce
