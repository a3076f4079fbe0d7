#include "views/playback/transport_chrome_model.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'000'000'000'000, Qt::UTC);

QDateTime at(double seconds)
{
    return start.addMSecs(static_cast<qint64>(seconds * 1000));
}

// In the reader, playing, nothing pinning the row.
TransportChromeInputs hideable()
{
    return {.showsReader = true, .state = PlaybackState::playing};
}

// A model whose deadline has been reached: the row is hidden under `hideable()`.
TransportChromeModel hiddenModel()
{
    TransportChromeModel model(start);
    model.noteInteraction(at(0), PlaybackState::playing);
    EXPECT_TRUE(model.chromeTick(at(4)));
    return model;
}

TEST(TransportChromeModel, EachConditionAloneKeepsTheRowVisible)
{
    struct Case {
        const char* name;
        void (*change)(TransportChromeInputs&);
    };
    const Case cases[] = {
        {"library", [](TransportChromeInputs& i) { i.showsReader = false; }},
        {"paused", [](TransportChromeInputs& i) { i.state = PlaybackState::paused; }},
        {"preparing", [](TransportChromeInputs& i) { i.state = PlaybackState::preparing; }},
        {"seeking", [](TransportChromeInputs& i) { i.isSeeking = true; }},
        {"screen reader", [](TransportChromeInputs& i) { i.voiceOverEnabled = true; }},
        {"error message", [](TransportChromeInputs& i) { i.hasErrorMessage = true; }},
        {"fallback notice", [](TransportChromeInputs& i) { i.hasFallbackNotice = true; }},
        {"text selection", [](TransportChromeInputs& i) { i.textSelection = true; }},
    };
    const TransportChromeModel hidden = hiddenModel();
    ASSERT_FALSE(hidden.isChromeVisible(hideable()));
    for (const Case& c : cases) {
        TransportChromeInputs inputs = hideable();
        c.change(inputs);
        EXPECT_TRUE(hidden.isChromeVisible(inputs)) << c.name;
    }

    // No deadline at all (never interacted while playing), or the clock short of it.
    TransportChromeModel fresh(start);
    EXPECT_TRUE(fresh.isChromeVisible(hideable()));
    TransportChromeModel counting(start);
    counting.noteInteraction(at(0), PlaybackState::playing);
    EXPECT_TRUE(counting.isChromeVisible(hideable()));
}

TEST(TransportChromeModel, HidesAtTheFirstTickAtOrPastTheDeadline)
{
    // Ticks every half second from an interaction at 0.3 s: the deadline 4.3 s falls between
    // ticks 4.0 and 4.5, so the row hides at 4.5, 4.2 s after the interaction.
    TransportChromeModel model(start);
    model.noteInteraction(at(0.3), PlaybackState::playing);
    double hiddenAt = -1;
    for (int tick = 1; tick <= 20 && hiddenAt < 0; ++tick) {
        const bool changed = model.chromeTick(at(tick * 0.5));
        EXPECT_EQ(changed, !model.isChromeVisible(hideable())) << tick;
        if (changed)
            hiddenAt = tick * 0.5;
    }
    EXPECT_DOUBLE_EQ(hiddenAt, 4.5);
    EXPECT_EQ(model.chromeNow(), at(4.5));
    // Later ticks leave the state alone.
    EXPECT_FALSE(model.chromeTick(at(5)));
    EXPECT_EQ(model.chromeNow(), at(4.5));
}

TEST(TransportChromeModel, AnInteractionShowsTheRowAndPausingClearsTheDeadline)
{
    TransportChromeModel model = hiddenModel();
    model.noteInteraction(at(10), PlaybackState::playing);
    EXPECT_TRUE(model.isChromeVisible(hideable()));
    EXPECT_EQ(model.chrome().hideAfter, at(14));
    EXPECT_FALSE(model.chromeTick(at(13.5)));
    EXPECT_TRUE(model.chromeTick(at(14)));

    model.noteInteraction(at(20), PlaybackState::paused);
    EXPECT_FALSE(model.chrome().hideAfter.has_value());
    EXPECT_FALSE(model.chromeTick(at(100)));
    EXPECT_TRUE(model.isChromeVisible(hideable()));
}

TEST(TransportChromeModel, APinEndingPastTheDeadlineHidesAtOnce)
{
    // The row was held by a selection while the deadline passed; once the pin ends, the stored
    // clock is already past it.
    TransportChromeModel model = hiddenModel();
    TransportChromeInputs inputs = hideable();
    inputs.textSelection = true;
    EXPECT_TRUE(model.isChromeVisible(inputs));
    inputs.textSelection = false;
    EXPECT_FALSE(model.isChromeVisible(inputs));
}

} // namespace
} // namespace lumavoce
