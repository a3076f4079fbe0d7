#include "platform/language/icu_lexical_class_tagger.h"

#include <gtest/gtest.h>

#include <random>

namespace lumavoce {
namespace {

struct Tagged {
    QString text;
    std::optional<NLTag> tag;
};

std::vector<Tagged> tag(const QString& text)
{
    IcuLexicalClassTagger tagger;
    tagger.setText(text);
    std::vector<Tagged> result;
    tagger.enumerateWords([&](const TaggedRange& range) {
        result.push_back({text.mid(range.range.location, range.range.length), range.tag});
        return true;
    });
    return result;
}

// The tag of the `occurrence`-th range whose text is `word`.
std::optional<NLTag> tagOf(const QString& sentence, const QString& word, int occurrence = 0)
{
    for (const Tagged& tagged : tag(sentence)) {
        if (tagged.text == word && occurrence-- == 0)
            return tagged.tag;
    }
    ADD_FAILURE() << "no range " << word.toStdString() << " in " << sentence.toStdString();
    return std::nullopt;
}

QString name(std::optional<NLTag> tag)
{
    return tag ? nlTagName(*tag) : QStringLiteral("none");
}

TEST(LexicalClassTagger, RangesTileAnyText)
{
    const std::vector<QString> pool = {
        QStringLiteral("a"),
        QStringLiteral("Z"),
        QStringLiteral(" "),
        QStringLiteral("\n"),
        QStringLiteral("\t"),
        QStringLiteral("'"),
        QStringLiteral("\""),
        QStringLiteral("."),
        QStringLiteral("-"),
        QStringLiteral("1"),
        QStringLiteral(","),
        QStringLiteral("é"),
        QStringLiteral("e\u0301"),
        QStringLiteral("ß"),
        QStringLiteral("漢"),
        QStringLiteral("字"),
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
        QStringLiteral("\U0001F44D\U0001F3FD"),
        QString(QChar(0xD800)),
        QString(QChar(0xDC00)),
        QStringLiteral("\u00A0"),
        QStringLiteral("$"),
        QStringLiteral("\u2014"),
        QStringLiteral("don't"),
    };
    std::mt19937 random(20261216);
    IcuLexicalClassTagger tagger;
    for (int round = 0; round < 500; ++round) {
        QString text;
        const int length = int(random() % 24);
        for (int piece = 0; piece < length; ++piece)
            text += pool[random() % pool.size()];
        tagger.setText(text);
        qsizetype end = 0;
        for (const TaggedRange& range : tagger.ranges()) {
            ASSERT_EQ(range.range.location, end) << "gap or overlap in round " << round;
            ASSERT_GT(range.range.length, 0);
            end = range.range.end();
        }
        ASSERT_EQ(end, text.size()) << "round " << round;
    }
}

TEST(LexicalClassTagger, WhitespaceRunsAreRangesOfTheirOwn)
{
    const auto tagged = tag(QStringLiteral("One  two \n\n three"));
    ASSERT_EQ(tagged.size(), 5u);
    EXPECT_EQ(tagged[1].text, QStringLiteral("  "));
    EXPECT_EQ(tagged[1].tag, NLTag::whitespace);
    EXPECT_EQ(tagged[3].text, QStringLiteral(" \n\n "));
    EXPECT_EQ(tagged[3].tag, NLTag::paragraphBreak);
    EXPECT_EQ(tag(QStringLiteral("1,000.50 don't $5")).front().text, QStringLiteral("1,000.50"));
    EXPECT_EQ(tagOf(QStringLiteral("1,000.50 don't $5"), QStringLiteral("$")), NLTag::otherPunctuation);
    EXPECT_EQ(tagOf(QStringLiteral("1,000.50 don't $5"), QStringLiteral("don't")), NLTag::verb);
}

TEST(LexicalClassTagger, GivesClosedClassesAndPunctuation)
{
    const struct {
        const char* sentence;
        const char* word;
        int occurrence;
        NLTag expected;
    } cases[] = {
        {"I saw a cat.", "a", 0, NLTag::determiner},
        {"I saw a cat.", "I", 0, NLTag::pronoun},
        {"Please stand by.", "by", 0, NLTag::adverb},
        {"I want to go home.", "to", 0, NLTag::particle},
        {"We walked to the station.", "to", 0, NLTag::preposition},
        {"It is in the box.", "in", 0, NLTag::preposition},
        {"THE END", "THE", 0, NLTag::determiner},
        {"Smith vs. Jones", "vs", 0, NLTag::preposition},
        {"Smith vs. Jones", ".", 0, NLTag::sentenceTerminator},
        {"Wait\u2014what?", "\u2014", 0, NLTag::dash},
        {"She said \u201Chi\u201D to me.", "\u201C", 0, NLTag::openQuote},
        {"She said \u201Chi\u201D to me.", "\u201D", 0, NLTag::closeQuote},
        {"She said \"hi\" to me.", "\"", 0, NLTag::openQuote},
        {"She said \"hi\" to me.", "\"", 1, NLTag::closeQuote},
        {"(see above)", "(", 0, NLTag::openParenthesis},
        {"(see above)", ")", 0, NLTag::closeParenthesis},
        {"Well\u2026 maybe", "\u2026", 0, NLTag::sentenceTerminator},
        {"One, two; three", ",", 0, NLTag::punctuation},
        {"hmmm", "hmmm", 0, NLTag::interjection},
        {"Oh, I see.", "Oh", 0, NLTag::interjection},
        {"It costs 42 dollars", "42", 0, NLTag::number},
    };
    for (const auto& c : cases) {
        const QString sentence = QString::fromUtf8(c.sentence);
        EXPECT_EQ(name(tagOf(sentence, QString::fromUtf8(c.word), c.occurrence)), nlTagName(c.expected))
            << c.sentence << " / " << c.word;
    }
}

TEST(LexicalClassTagger, SettlesHeteronymsByContext)
{
    const struct {
        const char* sentence;
        const char* word;
        NLTag expected;
    } cases[] = {
        {"the lead pipe", "lead", NLTag::noun},   {"they lead us", "lead", NLTag::verb},
        {"a record", "record", NLTag::noun},      {"to record", "record", NLTag::verb},
        {"live music", "live", NLTag::adjective}, {"we live here", "live", NLTag::verb},
        {"the wind blew", "wind", NLTag::noun},   {"wind the clock", "wind", NLTag::verb},
        {"the object", "object", NLTag::noun},    {"I object", "object", NLTag::verb},
        {"used to", "used", NLTag::verb},         {"used cars", "used", NLTag::adjective},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name(tagOf(QString::fromUtf8(c.sentence), QString::fromUtf8(c.word))), nlTagName(c.expected))
            << c.sentence;
    }
}

TEST(LexicalClassTagger, NewTextReplacesTheOld)
{
    IcuLexicalClassTagger tagger;
    tagger.setText(QStringLiteral("first text here"));
    tagger.setText(QStringLiteral("hi"));
    ASSERT_EQ(tagger.ranges().size(), 1u);
    tagger.setText(QString());
    EXPECT_TRUE(tagger.ranges().empty());
}

} // namespace
} // namespace lumavoce
