#include "platform/language/language_recognizer.h"
#include "platform/language/locale_codes.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(CLD2LanguageRecognizer, RecognisesParagraphsOfCommonLanguages)
{
    const struct {
        const char* expected;
        QString text;
    } cases[] = {
        {"en",
         "The old lighthouse keeper climbed the stairs every evening to light the lamp, and the ships "
         "that passed in the night never knew his name, although they trusted him with their lives."},
        {"fr",
         QStringLiteral(u"Le vieux gardien du phare montait l'escalier chaque soir pour allumer la lampe, et les "
                        u"navires qui passaient dans la nuit ne connaissaient jamais son nom, même s'ils lui "
                        u"confiaient leur vie.")},
        {"de",
         QStringLiteral(u"Der alte Leuchtturmwärter stieg jeden Abend die Treppe hinauf, um die Lampe anzuzünden, "
                        u"und die Schiffe, die in der Nacht vorbeifuhren, kannten nie seinen Namen, obwohl sie "
                        u"ihm ihr Leben anvertrauten.")},
        {"zh",
         QStringLiteral(u"老灯塔看守人每天晚上都爬上楼梯去点亮灯，夜里经过的船只从来不知道他的名字，"
                        u"尽管它们把自己的生命托付给了他。他在那里住了很多年，从来没有离开过这个小岛。")},
    };
    const auto recognizer = makeDefaultLanguageRecognizer();
    for (const auto& c : cases) {
        const QList<LanguageHypothesis> hypotheses = recognizer->hypotheses(c.text, 2);
        ASSERT_FALSE(hypotheses.isEmpty()) << c.expected;
        EXPECT_EQ(hypotheses[0].identifier, c.expected);
        EXPECT_GE(hypotheses[0].probability, 0.8) << c.expected;
        EXPECT_LE(hypotheses[0].probability, 1.0);
        EXPECT_LE(hypotheses.size(), 2);
        if (hypotheses.size() == 2) {
            EXPECT_LE(hypotheses[1].probability, hypotheses[0].probability);
        }
    }
}

TEST(CLD2LanguageRecognizer, GivesNothingForTextWithoutLanguage)
{
    const auto recognizer = makeDefaultLanguageRecognizer();
    EXPECT_TRUE(recognizer->hypotheses(QString(), 2).isEmpty());
    EXPECT_TRUE(recognizer->hypotheses("12345 67890 !!! ???", 2).isEmpty());
    EXPECT_TRUE(recognizer->hypotheses("The lighthouse keeper climbed the stairs.", 0).isEmpty());
}

TEST(LocaleCodes, IsoTablesFromLocaleData)
{
    EXPECT_TRUE(isISOLanguageCode("en"));
    EXPECT_TRUE(isISOLanguageCode("eng"));
    EXPECT_TRUE(isISOLanguageCode("haw"));
    EXPECT_FALSE(isISOLanguageCode("qqq"));
    EXPECT_EQ(twoLetterLanguageCode("eng"), std::optional<QString>("en"));
    EXPECT_EQ(twoLetterLanguageCode("deu"), std::optional<QString>("de"));
    EXPECT_EQ(twoLetterLanguageCode("haw"), std::nullopt);
    EXPECT_TRUE(isISOScriptCode("Hans"));
    EXPECT_TRUE(isISOScriptCode("Latn"));
    EXPECT_FALSE(isISOScriptCode("Abcd"));
    EXPECT_TRUE(isISORegionCode("US"));
    EXPECT_FALSE(isISORegionCode("QQ"));
}

} // namespace
} // namespace lumavoce
