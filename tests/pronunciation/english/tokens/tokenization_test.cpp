/*
 * Follows text from a tagger's ranges to MToken objects held in a TokenStore. The scripted tagger
 * supplies fixed ranges, so the tests decide what tokenize has to turn into tokens, refuse or fill
 * in. Features from preprocessing are then laid over the tokens by range. The token lists hold
 * pointers into the store, so a store has to outlive the lists made with it.
 */
#include "pronunciation/english/tokens/tokenization.h"

#include "scripted_tagger.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using testing::ScriptedTagger;

// The part of a token that the tagging decides, held by value so that whole lists can be compared
// with one EXPECT_EQ.
struct TokenView {
    QString text;
    TextRange range;
    NLTag tag;
    QString whitespace;
    bool operator==(const TokenView&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// TokenView. Without it a failed comparison would print raw bytes.
void PrintTo(const TokenView& token, std::ostream* out)
{
    *out << token.text.toStdString() << "@" << token.range.location << "+" << token.range.length << " "
         << nlTagName(token.tag).toStdString() << " [" << token.whitespace.toStdString() << "]";
}

std::vector<TokenView> views(const TokenList& tokens)
{
    std::vector<TokenView> result;
    // An absent tag is shown as NLTag::other. The cases below expect otherWord for text without a
    // tag, so tokenize has to store that tag itself and not leave the field empty.
    for (const MToken* token : tokens)
        result.push_back({token->text, token->tokenRange, token->tag.value_or(NLTag::other), token->whitespace});
    return result;
}

TEST(Tokenize, TurnsTaggedRangesIntoTokens)
{
    // Sixteen units: Hello at 2 to 6, three spaces at 7 to 9, world at 10 to 14 and the newline at
    // 15. The run of three spaces becomes a single space in Hello's whitespace field, while the
    // final newline leaves world's field empty.
    const QString text = QStringLiteral("  Hello   world\n");
    // Leaving out whitespace ranges gives the same tokens as reporting them. A gap with visible
    // text is different: after Hello ends at 7, the rest is kept as one token of 16 - 7 = 9 units.
    const struct {
        const char* name;
        std::vector<TaggedRange> ranges;
        std::vector<TokenView> expected;
    } cases[] = {
        {"every range reported",
         {{{0, 2}, NLTag::whitespace},
          {{2, 5}, NLTag::interjection},
          {{7, 3}, NLTag::whitespace},
          {{10, 5}, NLTag::noun},
          {{15, 1}, NLTag::paragraphBreak}},
         {{"Hello", {2, 5}, NLTag::interjection, " "}, {"world", {10, 5}, NLTag::noun, ""}}},
        {"whitespace passed over",
         {{{2, 5}, NLTag::interjection}, {{10, 5}, NLTag::noun}},
         {{"Hello", {2, 5}, NLTag::interjection, " "}, {"world", {10, 5}, NLTag::noun, ""}}},
        {"a word passed over becomes an untagged token",
         {{{2, 5}, std::nullopt}},
         // The stretch keeps its text unchanged, whitespace included.
         {{"Hello", {2, 5}, NLTag::otherWord, ""}, {"   world\n", {7, 9}, NLTag::otherWord, ""}}},
    };
    for (const auto& c : cases) {
        ScriptedTagger tagger(c.ranges);
        TokenStore store;
        const auto tokens = tokenize(tagger, store, text, {});
        ASSERT_TRUE(tokens) << c.name;
        EXPECT_EQ(views(*tokens), c.expected) << c.name;
        // The tagger must see the text as given, leading spaces included, because its ranges are
        // used as offsets into that same text.
        EXPECT_EQ(tagger.lastText, text);
    }
}

TEST(Tokenize, NewTokensCarryDefaultRecords)
{
    ScriptedTagger tagger({{{0, 2}, NLTag::pronoun}});
    TokenStore store;
    const auto tokens = tokenize(tagger, store, QStringLiteral("it"), {});
    ASSERT_TRUE(tokens);
    ASSERT_EQ(tokens->size(), 1u);
    const MToken& token = *tokens->front();
    EXPECT_TRUE(token._.is_head);
    EXPECT_FALSE(token._.prespace);
    // The optionals are tested for presence and not for value, so a stored stress of 0 would fail
    // here too.
    EXPECT_FALSE(token.phonemes || token._.alias || token._.stress || token._.currency || token._.rating);
    EXPECT_TRUE(token._.num_flags.isEmpty());
    EXPECT_FALSE(token.start_ts || token.end_ts);
}

TEST(Tokenize, RefusesTaggingsThatCannotBecomeTokens)
{
    const QString text = QStringLiteral("ab cd");
    // The text has five units. The overlap starts at 1 although the first range ends at 2, and the
    // last case ends at 3 + 3 = 6. Each case must fail as a whole with unresolvedToken, with no
    // partial list returned.
    const struct {
        const char* name;
        std::vector<TaggedRange> ranges;
    } cases[] = {
        {"overlap", {{{0, 2}, NLTag::noun}, {{1, 2}, NLTag::noun}}},
        {"empty range", {{{0, 2}, NLTag::noun}, {{3, 0}, NLTag::noun}}},
        {"past the end", {{{3, 3}, NLTag::noun}}},
    };
    for (const auto& c : cases) {
        ScriptedTagger tagger(c.ranges);
        TokenStore store;
        const auto tokens = tokenize(tagger, store, text, {});
        ASSERT_FALSE(tokens) << c.name;
        EXPECT_EQ(tokens.error(), EnglishG2PError::unresolvedToken);
    }
}

// Text with nothing to say is a success with an empty list, not an error, so callers must be ready
// for a list without a front element.
TEST(Tokenize, BlankTextGivesNoTokens)
{
    ScriptedTagger whitespaceOnly({{{0, 3}, NLTag::whitespace}});
    TokenStore store;
    const auto blank = tokenize(whitespaceOnly, store, QStringLiteral(" \n "), {});
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty());
}

TEST(Tokenize, AppliesFeaturesToTheTokensTheyCover)
{
    using Value = PreprocessFeature::Value;
    const QString text = QStringLiteral("one two three");
    const std::vector<TaggedRange> ranges = {{{0, 3}, NLTag::number},
                                             {{3, 1}, NLTag::whitespace},
                                             {{4, 3}, NLTag::number},
                                             {{7, 1}, NLTag::whitespace},
                                             {{8, 5}, NLTag::number}};
    // The words sit at 0, 4 and 8. A number sets stress, a leading slash gives phonemes and a
    // leading hash gives num_flags, with that first character dropped. Several features may meet
    // on one token: the last three share the range of "three", and the unmarked string must not
    // disturb the other two.
    const std::vector<PreprocessFeature> features = {
        {Value(qint64(2)), {0, 7}},              // over two tokens
        {Value(QStringLiteral("/wʌn")), {1, 1}}, // inside one
        {Value(QStringLiteral("#o")), {8, 5}},
        {Value(QStringLiteral("plain")), {8, 5}}, // records nothing
        {Value(-0.5), {8, 5}},
    };
    ScriptedTagger tagger(ranges);
    TokenStore store;
    auto tokens = tokenize(tagger, store, text, features);
    ASSERT_TRUE(tokens);
    ASSERT_EQ(tokens->size(), 3u);
    const MToken& one = *(*tokens)[0];
    const MToken& two = *(*tokens)[1];
    const MToken& three = *(*tokens)[2];
    // The range 0 to 6 covers both words, so both get the stress, with the integer 2 stored as a
    // double.
    EXPECT_EQ(one._.stress, 2.0);
    EXPECT_EQ(two._.stress, 2.0);
    // The feature covers just the "n" of "one", yet the whole token takes the reading. The rating
    // of 5 comes with the phonemes; "three" has features but no phonemes, and so no rating.
    EXPECT_EQ(one.phonemes, QString::fromUtf8("wʌn"));
    EXPECT_EQ(one._.rating, 5);
    EXPECT_TRUE(one._.is_head);
    EXPECT_FALSE(two.phonemes);
    EXPECT_EQ(three._.num_flags, QStringLiteral("o"));
    EXPECT_FALSE(three.phonemes);
    EXPECT_FALSE(three._.rating);
    EXPECT_EQ(three._.stress, -0.5);
}

TEST(TokenStore, ListsShareTokensAndCopiesOwnTheirRecords)
{
    TokenStore store;
    MToken* word = store.make({QStringLiteral("rock'n"), {0, 6}, NLTag::noun, {}, {}, {}, {}, {}});
    MToken* subtoken = store.copy(*word);
    TokenList flat{subtoken};
    // Both lists hold the same pointer, so the whitespace written through flat must show up in
    // groups.
    std::vector<TokenList> groups{{subtoken}};

    flat.front()->whitespace = QStringLiteral(" ");
    EXPECT_EQ(groups.front().front()->whitespace, QStringLiteral(" "));

    // The copy has a record of its own, so clearing its flag must leave the token it was copied
    // from unchanged.
    subtoken->_.is_head = false;
    EXPECT_TRUE(word->_.is_head);
    // Copies are kept by the store as well, so the word and its subtoken count as two.
    EXPECT_EQ(store.size(), 2);
}

TEST(MToken, DescriptionShowsAbsentFields)
{
    MToken token{QStringLiteral("Hi"), {0, 2}, std::nullopt, {}, {}, {}, {}, {}};
    // Absent fields read nil, whereas empty strings keep their quotes, so the two can be told
    // apart. The range is written half-open, as start and end and not as start and length.
    EXPECT_EQ(token.description(),
              QStringLiteral("MToken(text: \"Hi\", tokenRange: 0..<2, tag: nil, whitespace: \"\", phonemes: nil, "
                             "start_ts: nil, end_ts: nil, _: Underscore(is_head: true, alias: nil, stress: nil, "
                             "currency: nil, num_flags: \"\", prespace: false, rating: nil))"));
    token.tag = NLTag::noun;
    token._.rating = 4;
    token._.stress = 0.5;
    EXPECT_TRUE(token.description().contains(QStringLiteral("tag: Noun")));
    // The comma is part of the pattern so that a longer number, such as 0.50, would not match.
    EXPECT_TRUE(token.description().contains(QStringLiteral("stress: 0.5, ")));
    EXPECT_TRUE(token.description().endsWith(QStringLiteral("rating: 4))")));
}

} // namespace
} // namespace lumavoce
