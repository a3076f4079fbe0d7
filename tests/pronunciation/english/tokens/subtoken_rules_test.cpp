#include "pronunciation/english/tokens/subtoken_rules.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// Tokens from texts, each followed by the given whitespace ("|" separates tokens, "_" marks a
// token followed by a space).
class Tokens {
public:
    explicit Tokens(const char* layout, std::optional<NLTag> firstTag = std::nullopt)
    {
        const QStringList parts = QString::fromUtf8(layout).split(QLatin1Char('|'));
        for (QString part : parts) {
            MToken token;
            if (part.endsWith(QLatin1Char('_')) && part.size() > 1) {
                part.chop(1);
                token.whitespace = QStringLiteral(" ");
            }
            token.text = part;
            token.tag = m_list.empty() && firstTag ? firstTag : NLTag::otherWord;
            m_list.push_back(m_store.make(std::move(token)));
        }
    }
    const TokenList& list() const { return m_list; }
    QString whitespaces() const
    {
        QString result;
        for (const MToken* token : m_list)
            result += token->whitespace.isEmpty() ? QLatin1Char('.') : QLatin1Char('_');
        return result;
    }

private:
    TokenStore m_store;
    TokenList m_list;
};

TEST(Subtokenize, CutsWordsIntoPiecesThatTileThem)
{
    const struct {
        const char* text;
        std::vector<const char*> pieces;
    } cases[] = {
        {"", {}},
        {"v.5", {"v", ".", "5"}},
        {"1.5", {"1.5"}},
        {".5", {".5"}},
        {"ABc", {"A", "Bc"}},
        {"camelCase", {"camel", "Case"}},
        {"e-mail", {"e", "-", "mail"}},
        {"don’t", {"don", "’", "t"}},
        {"''hello", {"''", "hello"}},
        {"1,000.50", {"1,000.50"}},
        // Plain words in one case stay whole; a lower-case letter before capitals splits.
        {"hello", {"hello"}},
        {"Hello", {"Hello"}},
        {"HELLO", {"HELLO"}},
        {"hELLO", {"h", "ELLO"}},
        {"HEllo", {"H", "Ello"}},
        {"2024", {"2024"}},
        {"-", {"-"}},
        {"'", {"'"}},
    };
    for (const auto& c : cases) {
        const auto pieces = subtokenize(QString::fromUtf8(c.text));
        ASSERT_TRUE(pieces) << c.text;
        QStringList expected;
        for (const char* piece : c.pieces)
            expected << QString::fromUtf8(piece);
        EXPECT_EQ(*pieces, expected) << c.text;
    }
}

TEST(Subtokenize, RefusesATextThePiecesDoNotTile)
{
    // A lone apostrophe between digits matches no alternative, so the next piece starts past it.
    for (const char* text : {"1'2", "a1'2b"}) {
        const auto pieces = subtokenize(QString::fromUtf8(text));
        ASSERT_FALSE(pieces) << text;
        EXPECT_EQ(pieces.error(), EnglishG2PError::unresolvedToken);
    }
}

TEST(SubtokenRules, HyphensAndApostrophesBetweenLetters)
{
    EXPECT_TRUE(isHyphenBetweenLetters(1, Tokens("well|-|known").list()));
    EXPECT_FALSE(isHyphenBetweenLetters(1, Tokens("well_|-|known").list()));
    EXPECT_FALSE(isHyphenBetweenLetters(1, Tokens("well|-_|known").list()));
    EXPECT_FALSE(isHyphenBetweenLetters(1, Tokens("well|–|known").list()));
    EXPECT_FALSE(isHyphenBetweenLetters(1, Tokens("3|-|4").list()));
    EXPECT_FALSE(isHyphenBetweenLetters(0, Tokens("-|known").list()));
    EXPECT_FALSE(isHyphenBetweenLetters(1, Tokens("well|-").list()));
    EXPECT_TRUE(isApostropheBetweenLetters(1, Tokens("rock|'|n").list()));
    EXPECT_TRUE(isApostropheBetweenLetters(1, Tokens("rock|’|n").list()));
    EXPECT_FALSE(isApostropheBetweenLetters(0, Tokens("'|90").list()));
    EXPECT_FALSE(isApostropheBetweenLetters(1, Tokens("x_|'|90").list()));
}

TEST(SubtokenRules, ReHyphenWords)
{
    const struct {
        const char* tokens;
        qsizetype position;
        bool expected;
    } cases[] = {
        {"re|-|read_|it", 0, true},  {"re|-|read|.", 0, true},    {"Re|-|enter", 0, true},
        {"RE|-|enter", 0, false},    {"re|-|Enter", 0, false},    {"re|-|reader", 0, false},
        {"re|-|read|.|x", 0, false}, {"re|-|read|._|x", 0, true}, {"x|.|re|-|read", 2, false},
        {"x|._|re|-|read", 2, true}, {"pre|-|read", 0, false},    {"re|-|read|s", 0, false},
        {"re|-|read|!", 0, true},    {"re|-", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isReHyphenWord(c.position, Tokens(c.tokens).list()), c.expected) << c.tokens;
    EXPECT_FALSE(isReHyphenWord(0, Tokens("re|-|read", NLTag::personalName).list()));
}

TEST(SubtokenRules, NumberLikeTexts)
{
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"-1,234.5", true}, {"1,2,3", true}, {"1.2.3", false}, {"1e5", false},
        {"-", false},       {",", false},    {"", false},      {"١٢", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNumberLike(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(SubtokenRules, MapsPunctuationToWhatTheVoiceReads)
{
    const struct {
        const char* text;
        std::optional<const char*> expected;
    } cases[] = {
        {"(—)", "—"}, {"“Hi”", std::nullopt}, {"...", "..."}, {"：", ":"}, {"–", "—"},
        {"()", ""},   {"«‚'»", "““\"”"},      {"?!", "?!"},
    };
    for (const auto& c : cases) {
        const auto mapped = mapPunctuation(QString::fromUtf8(c.text));
        if (c.expected) {
            ASSERT_TRUE(mapped) << c.text;
            EXPECT_EQ(*mapped, QString::fromUtf8(*c.expected)) << c.text;
        } else {
            EXPECT_FALSE(mapped) << c.text;
        }
    }
}

TEST(SubtokenRules, SpaceAroundJoinerGivesOnlyMissingSpaces)
{
    Tokens first("@|b|c");
    spaceAroundJoiner(0, first.list());
    EXPECT_EQ(first.whitespaces(), QStringLiteral("_.."));

    Tokens last("a|b|@");
    spaceAroundJoiner(2, last.list());
    EXPECT_EQ(last.whitespaces(), QStringLiteral("._."));

    Tokens middle("a_|@|c");
    spaceAroundJoiner(1, middle.list());
    EXPECT_EQ(middle.whitespaces(), QStringLiteral("__."));
}

} // namespace
} // namespace lumavoce
