#include "pronunciation/english/tokens/english_vocabulary.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(EnglishVocabulary, SetsAndTablesHaveTheirMembers)
{
    const EnglishVocabulary& v = englishVocabulary();
    EXPECT_EQ(v.vowelPhonemes.size(), 20);
    EXPECT_EQ(v.consonantPhonemes.size(), 25);
    EXPECT_EQ(v.punctuationCharacters.size(), 11);
    EXPECT_EQ(v.nonQuotePunctuation.size(), 10);
    EXPECT_FALSE(v.nonQuotePunctuation.contains(QChar(u'"')));
    EXPECT_EQ(v.subtokenJunkCharacters.size(), 8);
    EXPECT_EQ(v.hyphenCharacters.size(), 7);
    EXPECT_EQ(v.wordHyphenCharacters.size(), 3);
    EXPECT_TRUE(v.vowelPhonemes.contains(QStringView(u"ᵻ")));
    EXPECT_FALSE(v.vowelPhonemes.contains(QStringView(u"aa")));
    EXPECT_EQ(v.punctuationTags.size(), 7);
    EXPECT_EQ(v.symbolWords.value(QStringLiteral("™")), QStringLiteral("trademark"));
    EXPECT_EQ(v.quoteCharacterMap.size(), 13);
    EXPECT_EQ(v.quoteCharacterMap.value(QChar(u'』')), QChar(u'\u201D'));
    EXPECT_EQ(v.personalPronouns.size(), 31);
    EXPECT_EQ(subtokenPatternText().size(), 155);
    EXPECT_TRUE(v.subtokenPattern);
}

TEST(EnglishVocabulary, SubtokenPatternCutsWordsIntoPieces)
{
    const struct {
        const char* word;
        std::vector<const char*> pieces;
    } cases[] = {
        {"ABc", {"A", "Bc"}},
        {"camelCase", {"camel", "Case"}},
        {"1,000.50", {"1,000.50"}},
        {"-5", {"-5"}},
        {"a-5", {"a", "-", "5"}},
        // One letter per apostrophe step: the run stops after the second apostrophe's letter.
        {"rock'n'roll", {"rock'n'r", "oll"}},
        {"don't", {"don't"}},
        {"’tis", {"’", "tis"}},
        {"''hello", {"''", "hello"}},
    };
    const auto& pattern = englishVocabulary().subtokenPattern;
    ASSERT_TRUE(pattern);
    for (const auto& c : cases) {
        QStringList pieces;
        for (const auto& match : pattern->allMatches(QString::fromUtf8(c.word)))
            pieces << match.text();
        QStringList expected;
        for (const char* piece : c.pieces)
            expected << QString::fromUtf8(piece);
        EXPECT_EQ(pieces, expected) << c.word;
    }
}

TEST(PennTag, MapsTaggerClassesToTreebankTags)
{
    const struct {
        std::optional<NLTag> tag;
        const char* word;
        const char* expected;
    } cases[] = {
        {NLTag::noun, "London", "NNP"},
        {NLTag::noun, "Americans", "NNPS"},
        {NLTag::noun, "Paris", "NNPS"},
        {NLTag::noun, "cats", "NNS"},
        {NLTag::noun, "glass", "NN"},
        {NLTag::noun, "boss's", "NN"},
        {NLTag::noun, "3D", "NNP"},
        {NLTag::noun, "", "NN"},
        {NLTag::verb, "is", "VB"},
        {NLTag::verb, "has", "VBZ"},
        {NLTag::verb, "being", "VBG"},
        {NLTag::verb, "walked", "VBD"},
        {NLTag::pronoun, "whose", "WP$"},
        {NLTag::pronoun, "’s", "POS"},
        {NLTag::pronoun, "their", "PRP$"},
        {NLTag::punctuation, "—", ":"},
        {NLTag::otherPunctuation, "„", "``"},
        {NLTag::sentenceTerminator, "…", "."},
        {NLTag::punctuation, " , ", ","},
        {NLTag::openQuote, "«", "``"},
        {NLTag::adverb, "how", "WRB"},
        {NLTag::adjective, "biggest", "JJS"},
        {NLTag::determiner, "that", "DT"},
        {NLTag::preposition, "To", "TO"},
        {NLTag::conjunction, "because", "IN"},
        {NLTag::conjunction, "and", "CC"},
        {NLTag::particle, "up", "RP"},
        {NLTag::otherWord, "x", "FW"},
        {NLTag::paragraphBreak, "\n", "XX"},
        {NLTag::placeName, "Oslo", "NNP"},
        {NLTag::dash, "-", "FW"},
        {std::nullopt, "x", "XX"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pennTagForNLTag(c.tag, QString::fromUtf8(c.word)), QString::fromUtf8(c.expected)) << c.word;
    EXPECT_EQ(pennTagForNLTag(NLTag::noun, std::nullopt), QStringLiteral("NN"));
}

TEST(EnglishVocabulary, WordPredicates)
{
    EXPECT_FALSE(isPersonalPronoun(NLTag::noun, QStringLiteral("I")));
    EXPECT_TRUE(isPersonalPronoun(NLTag::pronoun, QStringLiteral("Them")));
    EXPECT_TRUE(isNamedEntityTag(NLTag::organizationName));
    EXPECT_FALSE(isNamedEntityTag(NLTag::noun));
    EXPECT_TRUE(isPunctuationTag(NLTag::closeParenthesis));
    EXPECT_FALSE(isPunctuationTag(NLTag::dash));
    EXPECT_TRUE(isLettersOrApostrophes(QString::fromUtf8("don’t")));
    EXPECT_TRUE(isLettersOrApostrophes(QString()));
    EXPECT_TRUE(isLettersOrApostrophes(QStringLiteral("nai\u0308ve")));
    EXPECT_FALSE(isLettersOrApostrophes(QStringLiteral("e-mail")));
    EXPECT_FALSE(isNotPlainLowercase(QStringLiteral("abc")));
    EXPECT_FALSE(isNotPlainLowercase(QString()));
    EXPECT_TRUE(isNotPlainLowercase(QStringLiteral("ab.")));
    EXPECT_TRUE(isNotPlainLowercase(QStringLiteral("Ab")));
    EXPECT_FALSE(looksPlural(QStringLiteral("is")));
    EXPECT_FALSE(looksPlural(QStringLiteral("class")));
    EXPECT_TRUE(looksPlural(QStringLiteral("dogs")));
}

} // namespace
} // namespace lumavoce
