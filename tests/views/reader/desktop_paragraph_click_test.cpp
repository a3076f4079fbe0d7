#include "views/reader/desktop_paragraph_click.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumavoce {
namespace {

constexpr double pressAt = 100;

// Press at (10, 10) at `pressAt`, release at `release` after `afterSeconds`; the ticket handed
// out, if any.
std::optional<quint64> click(ReaderParagraphPlaybackGate& gate, DesktopParagraphPress press, QPointF release,
                             double afterSeconds)
{
    DesktopParagraphMouseSequence sequence = DesktopParagraphMouseSequence::press(press, &gate);
    return sequence.release(release, press.time + afterSeconds);
}

DesktopParagraphPress plainPress()
{
    DesktopParagraphPress press;
    press.point = {10, 10};
    press.time = pressAt;
    return press;
}

TEST(DesktopParagraphClick, WhichPressesAndReleasesListen)
{
    struct Case {
        const char* name;
        DesktopParagraphPress press;
        QPointF release;
        double after;
        bool listens;
    };
    auto with = [](auto change) {
        DesktopParagraphPress press = plainPress();
        change(press);
        return press;
    };
    const Case cases[] = {
        {"quick and still", plainPress(), {10, 10}, 0.5, true},
        {"too slow", plainPress(), {10, 10}, 0.51, false},
        {"4 points away", plainPress(), {14, 10}, 0.2, true},
        {"4.01 points away", plainPress(), {14.01, 10}, 0.2, false},
        {"double-click", with([](auto& p) { p.clickCount = 2; }), {10, 10}, 0.1, false},
        {"triple-click", with([](auto& p) { p.clickCount = 3; }), {10, 10}, 0.1, false},
        {"shift", with([](auto& p) { p.modifiers = Qt::ShiftModifier; }), {10, 10}, 0.1, false},
        {"control", with([](auto& p) { p.modifiers = Qt::ControlModifier; }), {10, 10}, 0.1, false},
        {"alt", with([](auto& p) { p.modifiers = Qt::AltModifier; }), {10, 10}, 0.1, false},
        {"meta", with([](auto& p) { p.modifiers = Qt::MetaModifier; }), {10, 10}, 0.1, false},
        {"keypad flag only", with([](auto& p) { p.modifiers = Qt::KeypadModifier; }), {10, 10}, 0.1, true},
        {"selection", with([](auto& p) { p.hasSelection = true; }), {10, 10}, 0.1, false},
        {"off the text", with([](auto& p) { p.offText = true; }), {10, 10}, 0.1, false},
        {"non-finite time",
         with([](auto& p) { p.time = std::numeric_limits<double>::quiet_NaN(); }),
         {10, 10},
         0.1,
         false},
        {"released before the press", plainPress(), {10, 10}, -0.01, false},
    };
    for (const Case& c : cases) {
        ReaderParagraphPlaybackGate gate;
        EXPECT_EQ(click(gate, c.press, c.release, c.after).has_value(), c.listens) << c.name;
        EXPECT_EQ(gate.generation(), 1U) << c.name; // every press moves the generation on
    }
}

TEST(DesktopParagraphClick, PathWanderingBackToTheOriginIsNoClick)
{
    ReaderParagraphPlaybackGate gate;
    DesktopParagraphMouseSequence sequence = DesktopParagraphMouseSequence::press(plainPress(), &gate);
    sequence.track({13, 10}, pressAt + 0.05);
    sequence.track({10, 13}, pressAt + 0.1);  // 3 + 4.24 = 7.24 of path
    sequence.track({10, 11}, pressAt + 0.15); // 9.24
    EXPECT_FALSE(sequence.release({10, 10}, pressAt + 0.2));
}

TEST(DesktopParagraphClick, TheTicketIsHandedOutOnce)
{
    ReaderParagraphPlaybackGate gate;
    DesktopParagraphMouseSequence sequence = DesktopParagraphMouseSequence::press(plainPress(), &gate);
    EXPECT_EQ(sequence.release({10, 10}, pressAt + 0.1), 1U);
    EXPECT_FALSE(sequence.release({10, 10}, pressAt + 0.1));
}

TEST(DesktopParagraphClick, QuietTimeAfterAScroll)
{
    // A scroll at 0 s; presses at 0.34 s and 0.35 s.
    DesktopParagraphPress press = plainPress();
    ReaderParagraphPlaybackGate gate;
    gate.noteScroll(0);
    press.time = 0.34;
    EXPECT_FALSE(click(gate, press, {10, 10}, 0.1));

    ReaderParagraphPlaybackGate later;
    later.noteScroll(0);
    press.time = 0.35;
    const std::optional<quint64> ticket = click(later, press, {10, 10}, 0.1);
    ASSERT_TRUE(ticket);
    EXPECT_TRUE(later.mayListen(*ticket, 0.9));
    // A scroll before the listen fires makes it stale.
    later.noteScroll(0.6);
    EXPECT_FALSE(later.mayListen(*ticket, 1.2));
}

TEST(DesktopParagraphClick, OnlyTheLastOfTwoQuickClicksMayListen)
{
    ReaderParagraphPlaybackGate gate;
    const std::optional<quint64> first = click(gate, plainPress(), {10, 10}, 0.1);
    DesktopParagraphPress second = plainPress();
    second.time = pressAt + 0.2;
    const std::optional<quint64> other = click(gate, second, {10, 10}, 0.1);
    ASSERT_TRUE(first && other);
    EXPECT_FALSE(gate.mayListen(*first, pressAt + 1));
    EXPECT_TRUE(gate.mayListen(*other, pressAt + 1));
}

TEST(DesktopParagraphClick, TheGenerationWrapsAndItsZeroTicketIsValid)
{
    ReaderParagraphPlaybackGate gate = ReaderParagraphPlaybackGate::startingAt(std::numeric_limits<quint64>::max());
    const std::optional<quint64> ticket = click(gate, plainPress(), {10, 10}, 0.1);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(*ticket, 0U);
    EXPECT_TRUE(gate.mayListen(*ticket, pressAt + 1));
}

TEST(DesktopParagraphClick, WithoutAGateNothingListens)
{
    DesktopParagraphMouseSequence sequence = DesktopParagraphMouseSequence::press(plainPress(), nullptr);
    EXPECT_FALSE(sequence.release({10, 10}, pressAt + 0.1));
}

} // namespace
} // namespace lumavoce
