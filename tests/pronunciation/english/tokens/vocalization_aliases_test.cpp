/*
 * Checks when a drawn-out sound such as hmmm is given a short canonical spelling. aliasIn locates
 * the token, hands its UTF-16 range to match and turns the answer into a string that a table can
 * hold. The tests move outwards from the spelling itself to the characters touching it, then to
 * the sentence and the tag, and end with ranges that match must refuse.
 */
#include "pronunciation/english/tokens/vocalization_aliases.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// The alias of the first occurrence of `token` in `text`, or "-".
QString aliasIn(const char* text, const char* token, std::optional<NLTag> tag = std::nullopt)
{
    const QString whole = QString::fromUtf8(text);
    const QString word = QString::fromUtf8(token);
    const qsizetype at = whole.indexOf(word);
    // A token missing from its text gets an answer of its own; otherwise a mistyped case that
    // expects "-" would pass unnoticed.
    if (at < 0)
        return QStringLiteral("<absent>");
    const auto match = EnglishVocalizationAliases::match(whole, {at, word.size()}, tag);
    return match ? match->canonicalSpelling : QStringLiteral("-");
}

TEST(VocalizationAliases, RulesGiveCanonicalSpellings)
{
    // Each token is the whole text here, so context cannot stand in the way and the spelling alone
    // decides. Short forms such as um get no alias, and a capital is accepted at the start but not
    // throughout.
    const struct {
        const char* token;
        const char* alias;
    } cases[] = {
        {"hm", "-"},
        {"um", "-"},
        {"uh", "-"},
        {"ooh", "-"},
        {"humm", "hm"},
        {"hmmmmmmmmmmmm", "hm"}, // h and 12 m's
        {"hmmmmmmmmmmmmm", "-"}, // 13 m's
        {"mmmmm", "mm"},
        {"ooooohhh", "ooh"},
        {"ohhhh", "oh"},
        {"Ummm", "um"},
        {"ahhh", "ah"},
        {"uhhh", "uh"},
        {"HMMM", "-"},
        {"hMmm", "-"},
        {"hmmmmmmmmmmmmmmm", "-"}, // 17 units: never looked at
    };
    for (const auto& c : cases)
        EXPECT_EQ(aliasIn(c.token, c.token), QString::fromUtf8(c.alias)) << c.token;
}

TEST(VocalizationAliases, AttachedTokensAreLeftAlone)
{
    // Dots count as attached when a letter follows them, as in hmm...ok. In the last case the
    // character before the token is a combining accent that belongs to the e.
    const struct {
        const char* text;
        const char* token;
    } cases[] = {
        {"hmmm-like", "hmmm"}, {"hmmm=x", "hmmm"},   {"hmmm(", "hmmm"}, {"#hmmm", "hmmm"},
        {"/hmmm", "hmmm"},     {"hmmm://x", "hmmm"}, {"o'hmm", "hmm"},  {"hmm'd", "hmm"},
        {"hmm.com", "hmm"},    {"hmm...ok", "hmm"},  {"x.hmm", "hmm"},  {"e\u0301hmm", "hmm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aliasIn(c.text, c.token), QStringLiteral("-")) << c.text;
    // An apostrophe with no letter before it, or dots with nothing after them, are plain
    // punctuation and do not attach.
    EXPECT_FALSE(EnglishVocalizationAliases::isAttached(QStringLiteral(" '"), QString()));
    EXPECT_FALSE(EnglishVocalizationAliases::isAttached(QString(), QStringLiteral("...")));
}

TEST(VocalizationAliases, ContextDecides)
{
    // Without a tag, the sound must be the whole text, open it before a comma, or stand between
    // two quotation marks. Humm passes alone but not before a comma, and an opening quote without
    // its partner is not enough.
    const struct {
        const char* text;
        const char* token;
        const char* alias;
    } cases[] = {
        {"Hmmm", "Hmmm", "hm"},
        {"Hmmm...", "Hmmm", "hm"},
        {"  Ummm?  ", "Ummm", "um"},
        {"Hmmm, I see.", "Hmmm", "hm"},
        {"Hmmm I see.", "Hmmm", "-"},
        {"Humm, I see.", "Humm", "-"},
        {"He said “hmmm” and left", "hmmm", "hm"},
        {"She said ‘ahhh,’ softly", "ahhh", "ah"},
        {"He said hmmm and left", "hmmm", "-"},
        {"…said “hmmm", "hmmm", "-"},
        {"(hmmm)", "hmmm", "-"},
        {"I said hmmm and left", "hmmm", "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aliasIn(c.text, c.token), QString::fromUtf8(c.alias)) << c.text;

    // The interjection tag admits a sound in mid-sentence, but it does not override attachment,
    // and a name tag blocks even a sound that stands alone.
    EXPECT_EQ(aliasIn("I said hmmm and left", "hmmm", NLTag::interjection), QStringLiteral("hm"));
    EXPECT_EQ(aliasIn("I said hmmm-like", "hmmm", NLTag::interjection), QStringLiteral("-"));
    EXPECT_EQ(aliasIn("Hmmm", "Hmmm", NLTag::personalName), QStringLiteral("-"));
}

TEST(VocalizationAliases, RefusesRangesThatAreNotWholeCharacters)
{
    const QString text = QStringLiteral("hmme\u0301");
    // The range ends between the e and its combining accent, so it would split one visible
    // character. The others start below zero, run to 4 in a text of 3, or are empty.
    EXPECT_FALSE(EnglishVocalizationAliases::match(text, {0, 4}, std::nullopt));
    EXPECT_FALSE(EnglishVocalizationAliases::match(QStringLiteral("hmm"), {-1, 3}, std::nullopt));
    EXPECT_FALSE(EnglishVocalizationAliases::match(QStringLiteral("hmm"), {1, 3}, std::nullopt));
    EXPECT_FALSE(EnglishVocalizationAliases::match(QStringLiteral("hmm"), {0, 0}, std::nullopt));
}

} // namespace
} // namespace lumavoce
