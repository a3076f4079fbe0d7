// The speller's memory of spelled words: what it gives back, and that it stays bounded.

#include "pronunciation/english/fallback/spelled_words.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(SpelledWords, GivesBackWhatWasSpelledAndStartsOverWhenFull)
{
    SpelledWords words;
    EXPECT_EQ(words.find(QStringLiteral("ilse")), std::nullopt);
    words.remember(QStringLiteral("ilse"), QStringLiteral("ˈɪlzə"));
    EXPECT_EQ(words.find(QStringLiteral("ilse")), QStringLiteral("ˈɪlzə"));

    for (qsizetype index = 1; index < SpelledWords::capacity; ++index)
        words.remember(QStringLiteral("word%1").arg(index), QStringLiteral("wˈɜːd"));
    EXPECT_EQ(words.size(), SpelledWords::capacity);
    // A word already held is updated in place, whatever the size.
    words.remember(QStringLiteral("ilse"), QStringLiteral("ˈɪlsə"));
    EXPECT_EQ(words.size(), SpelledWords::capacity);
    EXPECT_EQ(words.find(QStringLiteral("ilse")), QStringLiteral("ˈɪlsə"));
    // One more word starts the memory over with just that word.
    words.remember(QStringLiteral("kestrelmoor"), QStringLiteral("kˈɛstɹəlmˌʊə"));
    EXPECT_EQ(words.size(), 1);
    EXPECT_EQ(words.find(QStringLiteral("kestrelmoor")), QStringLiteral("kˈɛstɹəlmˌʊə"));
    EXPECT_EQ(words.find(QStringLiteral("ilse")), std::nullopt);
}

} // namespace
} // namespace lumavoce
