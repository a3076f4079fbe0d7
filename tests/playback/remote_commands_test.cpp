/*
 * Sends the player the commands a system media control would send, and checks the state it reaches
 * and what it publishes as now playing. Requests are emitted on the fake command source and take
 * effect later, so each test advances the clock or processes events before it looks at the result.
 * loaded() prepares a plan with scripted audio but does not start it. The last tests cover the
 * helpers that build titles, artwork and playback states, then the values published by a running
 * player.
 */
#include "player_harness.h"
#include "playback/now_playing_info.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumavoce {
namespace {

// Constant audio at 24000 samples a second: 8 s gives 192000 samples.
TTSAudioChunk seconds(double length)
{
    return TTSAudioChunk{QList<float>(qsizetype(length * 24000), 0.1f), 24000};
}

// A loaded plan of `count` segments of 8 s each, paused at the start.
void loaded(PlayerHarness& h, qint64 count)
{
    h.clock->setStepSeconds(0.01);
    for (qint64 i = 0; i < count; ++i)
        h.engine->enqueue({0.1, seconds(8)});
    h.player->load({.plan = makePlan(count)});
}

// The cast is unchecked and holds because PlayerHarness installs a FakeRemoteCommandSource.
FakeRemoteCommandSource& remote(PlayerHarness& h)
{
    return static_cast<FakeRemoteCommandSource&>(*h.player->services().remoteCommands);
}

TEST(RemoteCommandsTest, EnabledWithTheSkipIntervalAndActedOnLater)
{
    PlayerHarness h;
    EXPECT_TRUE(remote(h).enabled);
    EXPECT_EQ(remote(h).skipInterval, 15);
    loaded(h, 4);
    int plays = 0;
    // Counts entries into `preparing`, so a second start would show even if the player ended up
    // playing all the same.
    QObject::connect(h.player.get(), &ContinuousPlayer::stateChanged, [&] {
        if (h.player->state() == PlaybackState::preparing)
            ++plays;
    });
    Q_EMIT remote(h).playRequested();
    EXPECT_FALSE(h.player->isActive()) << "never inside the emission";
    // Emitted before the clock moves, so the first request has not been acted on yet when the
    // second arrives.
    Q_EMIT remote(h).playRequested();
    h.clock->advance(1);
    EXPECT_EQ(h.player->state(), PlaybackState::playing);
    EXPECT_EQ(plays, 1) << "two quick plays start once";
}

TEST(RemoteCommandsTest, ToggleWhilePreparingPausesAndPlayNeedsPermission)
{
    PlayerHarness h;
    loaded(h, 4);
    h.player->play();
    ASSERT_EQ(h.player->state(), PlaybackState::preparing);
    Q_EMIT remote(h).togglePlayPauseRequested();
    // Delivers the posted command without moving the virtual clock, so the engine's 0.1 s
    // synthesis cannot finish and the toggle meets a player that is still preparing.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.player->state(), PlaybackState::paused);

    int asked = 0;
    // The two hooks are separate: the notification still runs once when the permission hook
    // answers false, and the player stays paused.
    h.player->onNonScreenPlayback = [&] { ++asked; };
    h.player->allowsNonScreenPlayback = [] { return false; };
    Q_EMIT remote(h).playRequested();
    h.clock->advance(1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(h.player->state(), PlaybackState::paused) << "play refused when not allowed";
}

TEST(RemoteCommandsTest, SkipsAndPositionChangesSeekOnTheTimeline)
{
    struct Case {
        const char* what;
        double startAt;
        double skip;
        // When set, a position change is sent and `skip` is ignored.
        std::optional<double> position;
        double expected;
    };
    // The timeline estimates a few seconds a segment: 100 segments make a book of some minutes.
    const Case cases[] = {
        {"back 15 s at 10 s", 10, -15, std::nullopt, 0},
        {"forward 15 s at 30 s", 30, 15, std::nullopt, 45},
        {"position 125.5 s", 0, 0, 125.5, 125.5},
    };
    for (const Case& c : cases) {
        PlayerHarness h;
        loaded(h, 100);
        // The timeline has to be longer than the largest target, 125.5 s, or the clamp at the end
        // would alter the result.
        ASSERT_GT(h.player->duration(), 130);
        h.player->seekToElapsed(c.startAt);
        h.clock->advance(0.1);
        if (c.position)
            Q_EMIT remote(h).changePositionRequested(*c.position);
        else
            Q_EMIT remote(h).skipRequested(c.skip);
        h.clock->advance(0.1);
        // The skip is relative to the elapsed time: 30 + 15 gives 45, while 10 - 15 would be -5
        // and stops at 0.
        EXPECT_NEAR(h.player->elapsed(), c.expected, 0.05) << c.what;
    }

    PlayerHarness end;
    loaded(end, 20);
    end.player->seekToElapsed(end.player->duration() - 2);
    end.clock->advance(0.1);
    // The place reached 2 s before the end is read back instead of assumed. A skip of 15 s from
    // there would pass the duration, so the test only asks that the result lies between this place
    // and the duration.
    const double clamped = end.player->elapsed();
    Q_EMIT remote(end).skipRequested(15);
    end.clock->advance(0.1);
    EXPECT_LE(end.player->elapsed(), end.player->duration());
    EXPECT_GE(end.player->elapsed(), clamped) << "forward near the end lands on the seek clamp";
}

TEST(RemoteCommandsTest, StopEndsTheSleepTimerAndEmptiesTheCacheWhilePauseKeepsTheSegment)
{
    PlayerHarness h;
    loaded(h, 20);
    h.player->play();
    // 3 s stays inside the first 8 s segment, so the pause falls in the middle of its audio.
    h.clock->advance(3);
    ASSERT_EQ(h.player->state(), PlaybackState::playing);
    Q_EMIT remote(h).pauseRequested();
    h.clock->advance(0.1);
    EXPECT_EQ(h.player->state(), PlaybackState::paused);
    ASSERT_FALSE(h.player->synthesisCache().entries().isEmpty());
    // Pausing keeps the current segment's audio at the front of the cache, where resuming can find
    // it.
    EXPECT_EQ(h.player->synthesisCache().entries().front().key.segmentIndex, h.player->segmentIndex());

    h.player->setSleepTimer(SleepTimerOption::fifteenMinutes);
    Q_EMIT remote(h).stopRequested();
    h.clock->advance(0.1);
    EXPECT_EQ(h.player->state(), PlaybackState::stopped);
    EXPECT_EQ(h.player->sleepTimerOption(), SleepTimerOption::off);
    EXPECT_TRUE(h.player->synthesisCache().entries().isEmpty());
}

TEST(NowPlayingInfoTest, MetadataAndDictionary)
{
    struct TitleCase {
        QString title;
        QString shown;
    };
    // Whitespace at both ends is trimmed, and a title with nothing left falls back to the
    // application name.
    for (const TitleCase& c : {TitleCase{QStringLiteral("  \n "), applicationName},
                               TitleCase{QStringLiteral("\tMoby Dick\n"), QStringLiteral("Moby Dick")}})
        EXPECT_EQ(makeNowPlayingArtwork(c.title, QImage()).title, c.shown);

    struct ArtCase {
        const char* what;
        QImage image;
        bool hasArt;
    };
    QImage big(2000, 1000, QImage::Format_RGB32);
    big.fill(Qt::red);
    const ArtCase arts[] = {
        {"null image", QImage(), false},
        {"0 x 0 image", QImage(0, 0, QImage::Format_RGB32), false},
        {"a cover", big, true},
    };
    for (const ArtCase& c : arts) {
        const PlayerNowPlayingMetadata metadata = makeNowPlayingArtwork(QStringLiteral("Book"), c.image);
        EXPECT_EQ(metadata.artwork.has_value(), c.hasArt) << c.what;
        if (metadata.artwork) {
            // The reported width is that of the source image, while the stored PNG is scaled down
            // in proportion: 2000 x 1000 becomes 512 x 256.
            EXPECT_EQ(metadata.artwork->width, 2000);
            const QImage stored = QImage::fromData(metadata.artwork->imageData, "PNG");
            EXPECT_EQ(stored.width(), nowPlayingArtworkMaxPixels) << "kept at most 512 px";
            EXPECT_EQ(stored.height(), 256);
        }
    }

    const NowPlayingInfo playing = nowPlayingInfoDictionary(true, QStringLiteral("Book"), std::nullopt, 100, 12);
    EXPECT_EQ(playing.artist, applicationName);
    EXPECT_EQ(playing.playbackRate, 1.0);
    EXPECT_EQ(playing.defaultPlaybackRate, 1.0);
    EXPECT_FALSE(playing.isLiveStream);
    EXPECT_FALSE(playing.artwork);
    // With the first argument false, only the rate is checked: it drops to 0, while the default
    // rate above is 1.
    EXPECT_EQ(nowPlayingInfoDictionary(false, QStringLiteral("Book"), std::nullopt, 100, 12).playbackRate, 0.0);

    struct StateCase {
        PlaybackState state;
        NowPlayingPlaybackState shown;
    };
    // Preparing is shown as paused because no audio is heard yet. Idle, completed and failed all
    // map to stopped.
    for (const StateCase& c : {StateCase{PlaybackState::preparing, NowPlayingPlaybackState::paused},
                               StateCase{PlaybackState::playing, NowPlayingPlaybackState::playing},
                               StateCase{PlaybackState::paused, NowPlayingPlaybackState::paused},
                               StateCase{PlaybackState::idle, NowPlayingPlaybackState::stopped},
                               StateCase{PlaybackState::completed, NowPlayingPlaybackState::stopped},
                               StateCase{PlaybackState::failed, NowPlayingPlaybackState::stopped}})
        EXPECT_EQ(nowPlayingState(c.state), c.shown);
}

TEST(NowPlayingInfoTest, PublishedRateFollowsAudioNotTheListenersSpeedAndUnloadingClears)
{
    PlayerHarness h;
    loaded(h, 20);
    h.player->setRate(1.25f);
    h.player->play();
    ASSERT_EQ(h.player->state(), PlaybackState::preparing);
    // 10 ms is enough for the information to be published but shorter than the 0.1 s synthesis, so
    // the player is still preparing.
    h.clock->advance(0.01);
    ASSERT_TRUE(h.nowPlaying->current);
    EXPECT_EQ(h.nowPlaying->current->playbackRate, 0.0) << "preparing shows as paused";
    EXPECT_EQ(h.nowPlaying->playbackState, NowPlayingPlaybackState::paused);
    h.clock->advance(1);
    ASSERT_EQ(h.player->state(), PlaybackState::playing);
    EXPECT_EQ(h.nowPlaying->current->playbackRate, 1.0) << "1.0 also at 1.25";
    EXPECT_EQ(h.nowPlaying->current->documentID, h.player->plan()->documentID);
    EXPECT_EQ(h.nowPlaying->playbackState, NowPlayingPlaybackState::playing);
    // Unloading takes effect at once here: the sink is checked without advancing the clock.
    h.player->unloadDocument();
    EXPECT_FALSE(h.nowPlaying->current);
    EXPECT_EQ(h.nowPlaying->playbackState, NowPlayingPlaybackState::stopped);
}

} // namespace
} // namespace lumavoce
