/*
 * Checks when the start cue chimes and what it learns from a wait. begin() opens an episode with a
 * delay, and when the delay has passed the cue asks its callbacks whether the start still waits
 * and whether the chime is held back. recordWait() later feeds the length of the wait into the
 * timing, which sets the delay of the next episode. The virtual clock lets the tests look just
 * before and just after a chime is due.
 */
#include "platform/clock/virtual_clock.h"
#include "playback/start_cue.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// Stands in for the real sound and only counts the calls.
struct CountingSound : PlaybackStartupCue {
    void play() override { ++played; }
    void stop() override { ++stopped; }
    int played = 0;
    int stopped = 0;
};

// A cue whose start waits as long as `waiting` says; nothing learned, so the delay is 6 s.
struct CueFixture {
    CueFixture()
    {
        clock->setStepSeconds(0.01);
        // The ticket passed to begin() is compared with the current run, so raising `run` makes an
        // open episode stale.
        cue.stillWaiting = [this](Generation::Ticket generation) { return waiting && generation == run; };
        cue.holdsChime = [this] { return held; };
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<CountingSound> sound = std::make_shared<CountingSound>();
    // Must stay below the sound and the clock, which it is initialised from.
    StartCue cue{sound, clock};
    const StartupCueTiming::Key voice{QStringLiteral("engine"), QStringLiteral("voice")};
    Generation::Ticket run = 1;
    bool waiting = true;
    bool held = false;
};

TEST(StartCueTest, ChimesOnceAfterTheDelayWhileTheStartStillWaits)
{
    struct Case {
        const char* name;
        // Applied 3 s into the episode.
        std::function<void(CueFixture&)> meanwhile;
        int played;
    };
    const QList<Case> cases{
        {"still waiting", [](CueFixture&) {}, 1},
        {"audio came first", [](CueFixture& f) { f.waiting = false; }, 0},
        {"another run", [](CueFixture& f) { f.run = 2; }, 0},
        {"held back", [](CueFixture& f) { f.held = true; }, 0},
        {"stopped", [](CueFixture& f) { f.cue.stop(); }, 0},
    };
    for (const Case& c : cases) {
        CueFixture f;
        f.cue.begin(1, f.voice, std::nullopt, std::nullopt);
        ASSERT_TRUE(f.cue.episode()) << c.name;
        EXPECT_EQ(f.cue.episode()->delay, 6) << c.name;
        const QUuid id = f.cue.episode()->id;
        f.cue.begin(1, f.voice, std::nullopt, std::nullopt);
        EXPECT_EQ(f.cue.episode()->id, id) << c.name << ": one episode at a time";
        f.clock->advance(3);
        c.meanwhile(f);
        // 5.9 s into the episode, just short of the 6 s delay; the next step reaches 6.1 s.
        f.clock->advance(2.9);
        EXPECT_EQ(f.sound->played, 0) << c.name;
        f.clock->advance(0.2);
        EXPECT_EQ(f.sound->played, c.played) << c.name;
        // Shows that the chime does not repeat, and that one held back at its moment is not made
        // up for later.
        f.clock->advance(10);
        EXPECT_EQ(f.sound->played, c.played) << c.name;
    }

    CueFixture f;
    f.waiting = false;
    f.cue.begin(1, f.voice, std::nullopt, std::nullopt);
    EXPECT_FALSE(f.cue.episode()) << "a start that no longer waits has no episode";
    StartCue silent(nullptr, f.clock);
    silent.stillWaiting = [](Generation::Ticket) { return true; };
    silent.begin(1, f.voice, std::nullopt, std::nullopt);
    EXPECT_FALSE(silent.episode()) << "no sound, no episode";
}

TEST(StartCueTest, AContinuedEpisodeKeepsItsStartAndChimesAtMostOnce)
{
    for (bool didPlay : {false, true}) {
        CueFixture f;
        // Begun 4 s ago with a delay of 6 s, so 2 s are left: silence at 1.9 s and the chime by
        // 2.1 s. The start time must come from continuousNow(), the scale on which the wait is
        // measured.
        StartupCueEpisode episode{QUuid::createUuid(), f.clock->continuousNow() - 4, 6, "engine", "voice", didPlay};
        f.cue.begin(1, f.voice, episode, std::nullopt);
        EXPECT_EQ(f.cue.episode(), episode) << didPlay;
        f.clock->advance(1.9);
        EXPECT_EQ(f.sound->played, 0) << didPlay;
        f.clock->advance(0.2);
        EXPECT_EQ(f.sound->played, didPlay ? 0 : 1) << didPlay << ": the rest of the delay only";
    }
}

TEST(StartCueTest, TheWaitIsLearnedPerEngineAndVoiceOnlyAfterAChime)
{
    struct Case {
        const char* name;
        bool didPlay;
        bool fresh;
        StartupCueTiming::Key now;
        bool learned;
    };
    const StartupCueTiming::Key voice{QStringLiteral("engine"), QStringLiteral("voice")};
    // Learning needs three things together: the chime played, the audio was freshly made, and
    // engine and voice are still those of the episode. Each later row breaks one of them.
    const QList<Case> cases{
        {"chimed, fresh audio", true, true, voice, true},
        {"no chime", false, true, voice, false},
        {"audio from the cache", true, false, voice, false},
        {"voice changed since", true, true, {QStringLiteral("engine"), QStringLiteral("other")}, false},
        {"engine changed since", true, true, {QStringLiteral("other"), QStringLiteral("voice")}, false},
    };
    for (const Case& c : cases) {
        CueFixture f;
        const StartupCueEpisode episode{QUuid::createUuid(), f.clock->continuousNow(), 6, "engine", "voice", c.didPlay};
        // Makes the wait 10 s long, counted from the episode's startedAt.
        f.clock->advance(10);
        f.cue.recordWait(episode, c.fresh, c.now);
        EXPECT_EQ(f.cue.timing().expectedWait(voice).has_value(), c.learned) << c.name;
        if (!c.learned)
            continue;
        EXPECT_NEAR(*f.cue.timing().expectedWait(voice), 10, 1e-6) << c.name;
        f.cue.begin(1, voice, std::nullopt, std::nullopt);
        // The new delay is half of the learned 10 s.
        EXPECT_EQ(f.cue.episode()->delay, 5) << "the next start waits as long as learned";
    }
}

} // namespace
} // namespace lumavoce
