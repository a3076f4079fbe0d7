#include "views/playback/transport_texts.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(TransportTexts, SpeedItemsAndLabelFollowTheirFormats)
{
    struct Case {
        float rate;
        const char* item;
        const char* label;
    };
    const Case cases[] = {
        {1.25f, "1.25×", "1.25×"}, {1.15f, "1.15×", "1.15×"}, {1.0f, "1.0×", "1×"},    {1.5f, "1.50×", "1.5×"},
        {2.0f, "2.00×", "2×"},     {0.85f, "0.85×", "0.85×"}, {0.8f, "0.80×", "0.8×"}, {0.75f, "0.75×", "0.75×"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(speedItemText(c.rate), QString::fromUtf8(c.item)) << c.rate;
        EXPECT_EQ(speedMenuLabel(c.rate), QString::fromUtf8(c.label)) << c.rate;
    }
}

TEST(TransportTexts, SleepTimerLabel)
{
    EXPECT_EQ(sleepTimerLabel(SleepTimerOption::fifteenMinutes, 900), "15:00");
    EXPECT_EQ(sleepTimerLabel(SleepTimerOption::fifteenMinutes, 899.4), "14:59");
    EXPECT_EQ(sleepTimerLabel(SleepTimerOption::oneHour, 3600), "1:00:00");
    EXPECT_EQ(sleepTimerLabel(SleepTimerOption::endOfChapter, std::nullopt), "Chapter end");
    EXPECT_EQ(sleepTimerLabel(SleepTimerOption::off, std::nullopt), "Off");
}

TEST(TransportTexts, TitleAndStatus)
{
    EXPECT_EQ(transportTitle(std::nullopt), "Lumavoce");
    EXPECT_EQ(transportTitle(QStringLiteral("Moby Dick")), "Moby Dick");
    EXPECT_EQ(transportStatus(PlaybackState::failed), "Playback needs attention");
    EXPECT_EQ(sleepTimerItemKey(SleepTimerOption::oneHour), "1 hour");
}

} // namespace
} // namespace lumavoce
