/*
 * Pins down how voice locales are parsed into language, script and region, which voices may read a
 * given language, and in what order the suitable ones are offered. Parsing comes first in each of
 * these: matching and ranking work on tags, and an identifier that cannot be parsed matches
 * nothing here.
 */
#include "documents/language/speech_voice_locale.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using namespace SpeechLanguagePolicy;

TEST(VoiceLocale, ParsesLanguageScriptAndRegion)
{
    // The tag is rebuilt from the parsed parts, which corrects case and shortens eng to en.
    // Numeric regions are accepted selectively: 419 and 001 pass, 150 does not. A fourth part, an
    // unknown script or region, or a code such as und that names no single language refuses the
    // whole identifier instead of dropping the part.
    const struct {
        const char* identifier;
        std::optional<QString> tag;
    } cases[] = {
        {"EN-us", "en-US"},
        {"zh-hans-cn", "zh-Hans-CN"},
        {"sr-Latn", "sr-Latn"},
        {"es-419", "es-419"},
        {"en-001", "en-001"},
        {"eng-GB", "en-GB"},
        {"de", "de"},
        {"zh-Hant-TW", "zh-Hant-TW"},
        {"en-US-posix", std::nullopt},
        {"und", std::nullopt},
        {"mul", std::nullopt},
        {"zxx-Zyyy", std::nullopt},
        {"zh-Zzzz", std::nullopt},
        {"en-Abcd", std::nullopt},
        {"en-QQ", std::nullopt},
        {"en-150", std::nullopt},
        {"xx", std::nullopt},
        {"en-x-private", std::nullopt},
        {"en_US", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto locale = parseVoiceLocale(c.identifier);
        EXPECT_EQ(locale ? std::optional<QString>(locale->tag()) : std::nullopt, c.tag) << c.identifier;
    }
    EXPECT_EQ(parseVoiceLocale("zh-hans-cn"), (SpeechVoiceLocale{"zh", "Hans", "CN"}));
    EXPECT_EQ(parseVoiceLocale("sr-Latn"), (SpeechVoiceLocale{"sr", "Latn", std::nullopt}));
}

TEST(VoiceLocale, ChineseNeedsSimplifiedMandarinOrARegion)
{
    // Traditional script alone is refused, but zh-hant-tw is accepted because its region settles
    // the matter.
    const struct {
        const char* identifier;
        std::optional<QString> normalized;
    } cases[] = {
        {"zh", "zh"},       {"zh-Hans", "zh-Hans"},       {"zh-CN", "zh-CN"}, {"zh-Hant", std::nullopt},
        {"zh-HK", "zh-HK"}, {"zh-hant-tw", "zh-Hant-TW"}, {"en-us", "en-US"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizedLanguageTag(c.identifier), c.normalized) << c.identifier;
}

TEST(VoiceLocale, VoicesMatchReadingLanguages)
{
    // Regions may differ for English but not between zh-TW and zh-CN. A script missing on one side
    // is no obstacle, so sr serves sr-Latn, while two different scripts never match in these rows.
    const struct {
        const char* voice;
        const char* reading;
        bool matches;
    } cases[] = {
        {"en-GB", "en-US", true},      {"en", "en-US", true},      {"zh-TW", "zh-CN", false},
        {"zh-Hant-TW", "zh-TW", true}, {"zh-CN", "zh-Hans", true}, {"zh-HK", "zh", false},
        {"sr-Cyrl", "sr-Latn", false}, {"sr", "sr-Latn", true},    {"de-DE", "en-US", false},
        {"zh-Hant", "zh-Hant", false}, {"en-US", "xx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voiceMatchesLanguage(c.voice, c.reading), c.matches) << c.voice << " for " << c.reading;
}

QStringList ids(const QList<SystemVoiceCandidate>& voices)
{
    QStringList result;
    for (const SystemVoiceCandidate& voice : voices)
        result.append(voice.id);
    return result;
}

TEST(VoiceRanking, ExactTagThenRegionThenQualityThenNameThenIdentifier)
{
    const QList<SystemVoiceCandidate> voices = {
        {"gb3", "Daniel", "en-GB", 3, false, false}, {"us1", "Alex", "en-US", 1, false, false},
        {"us2", "Zoe", "en-US", 2, false, false},    {"novelty", "Bells", "en-US", 9, true, false},
        {"personal", "Me", "en-US", 9, false, true}, {"de", "Anna", "de-DE", 9, false, false},
    };
    // The novelty and personal voices are left out in spite of their quality of 9, and the German
    // one for its language. The exact tag outweighs quality, so gb3 comes last with its 3.
    EXPECT_EQ(ids(rankSystemVoices(voices, "en-US")), (QStringList{"us2", "us1", "gb3"}));
    // No voice has the bare tag en, so quality alone orders them: 3, 2, 1.
    EXPECT_EQ(ids(rankSystemVoices(voices, "en")), (QStringList{"gb3", "us2", "us1"}));
    EXPECT_EQ(ids(rankSystemVoices(voices, "zh-Hant")), QStringList{});

    const QList<SystemVoiceCandidate> named = {
        {"b", "Voice 10", "en-US", 1, false, false},
        {"z", "Voice 2", "en-US", 1, false, false},
        {"a", "Voice 2", "en-US", 1, false, false},
        // Same region, other tag: after the exact tags.
        {"script", "Voice 1", "en-Latn-US", 1, false, false},
    };
    // Numbers within names compare by value, so "Voice 2" precedes "Voice 10", which plain
    // character order would reverse. The two voices named "Voice 2" are separated by identifier, a
    // before z.
    EXPECT_EQ(ids(rankSystemVoices(named, "en-US")), (QStringList{"a", "z", "b", "script"}));
    EXPECT_TRUE(systemVoicePrecedes(named[2], named[1], *parseVoiceLocale("en-US")));
    // A voice must not precede itself: sorting needs a strict order, and a comparison that breaks
    // this has undefined results in std::sort.
    EXPECT_FALSE(systemVoicePrecedes(named[1], named[1], *parseVoiceLocale("en-US")));
}

} // namespace
} // namespace lumavoce
