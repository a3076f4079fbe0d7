#include "library/store/reading/unreadable_language_notice.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(UnreadableLanguageNotice, NamesTheLanguageAndOffersOnlyWhatThisBuildHas)
{
    struct Case {
        QString tag;
        QString name;
    };
    const Case names[] = {
        {u"ja"_qs, u"Japanese"_qs},
        {u"fa"_qs, u"Persian"_qs},
        {u"ru"_qs, u"Russian"_qs},
        // As the settings list the languages a book can be set to.
        {u"zh-CN"_qs, u"Mandarin Chinese"_qs},
        {u"pt-BR"_qs, u"Brazilian Portuguese"_qs},
        {u"ja-JP"_qs, u"Japanese"_qs},
        // A language without a name is called by its tag.
        {u"qaa"_qs, u"qaa"_qs},
    };
    for (const Case& c : names)
        EXPECT_EQ(readingLanguageName(c.tag), c.name) << c.tag.toStdString();

    EXPECT_EQ(unreadableLanguageNotice(u"fa"_qs, false),
              u"The system voice cannot read Persian text. No Persian voice is included in this build."_qs);
    EXPECT_EQ(unreadableLanguageNotice(u"ja-JP"_qs, true),
              u"The system voice cannot read Japanese text. Install the Japanese voice in Settings → Languages to "
              "hear this book."_qs);
}

} // namespace
} // namespace lumavoce
