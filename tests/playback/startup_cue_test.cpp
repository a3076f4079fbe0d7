/*
 * Follows the startup chime from its parts to the whole player. The first tests check the delay
 * learned from earlier waits, the samples and bytes of the sound, and its replacement when a
 * player fails to open. The harness tests then run a real player against a scripted engine and a
 * virtual clock, to see the chime sound only when audio is late. The last group covers the opening
 * prefetch, which makes the first audio before play is pressed: when it starts, how play takes it
 * over and what makes its result void.
 */
#include "player_harness.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace lumavoce {
namespace {

TEST(StartupCueTimingTest, DelayFollowsTheLearnedWait)
{
    const StartupCueTiming::Key key{QStringLiteral("engine"), QStringLiteral("voice")};
    EXPECT_EQ(StartupCueTiming().cueDelay(key), 6) << "nothing learned";
    // The delay is half the learned wait, kept between 2 and 8 s: 3 gives 1.5, raised to 2; 10
    // gives 5; 30 gives 15, lowered to 8.
    for (auto [learned, delay] : QList<std::pair<double, double>>{{3, 2}, {10, 5}, {30, 8}}) {
        StartupCueTiming timing;
        timing.record(key, learned);
        EXPECT_EQ(timing.cueDelay(key), delay) << learned;
    }
}

TEST(StartupCueTimingTest, Learning)
{
    const StartupCueTiming::Key key{QStringLiteral("engine"), std::nullopt};
    StartupCueTiming timing;
    // A wait that is too short, too long or not a number is ignored, so the key stays unknown.
    timing.record(key, 1.5);
    timing.record(key, 121);
    timing.record(key, std::nan(""));
    EXPECT_FALSE(timing.expectedWait(key));
    timing.record(key, 4);
    // A further wait is averaged with the stored one: (4 + 8) / 2 = 6.
    timing.record(key, 8);
    EXPECT_EQ(timing.expectedWait(key), 6);
    // An empty QString is a voice that is present, unlike std::nullopt, so the two keys differ.
    EXPECT_FALSE(timing.expectedWait({QStringLiteral("engine"), QString()})) << "absent voice is its own key";

    // Seven more keys next to the first one fill the table to its limit of eight.
    for (int i = 1; i < 8; ++i)
        timing.record({QStringLiteral("engine %1").arg(i), std::nullopt}, 3);
    timing.record(key, 6);
    EXPECT_EQ(timing.size(), 8) << "an existing key keeps all eight";
    timing.record({QStringLiteral("ninth"), std::nullopt}, 3);
    EXPECT_EQ(timing.size(), 1) << "a ninth key starts over";
}

TEST(StartupSoundTest, WavBytes)
{
    const QList<float> samples = startupChimeSamples();
    // 24960 samples at 24000 a second are 1.04 s of sound.
    ASSERT_EQ(samples.size(), 24960);
    const QByteArray wav = startupChimeWav(samples);
    // A 44-byte header and two bytes for each sample: 44 + 2 * 24960 = 49964.
    ASSERT_EQ(wav.size(), 49964);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out the first 8 bytes: 49964 - 8 = 49956. Offset 40 holds the size of
    // the sample data alone, and offset 24 the sample rate.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), 49956u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 49920u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 24000u);
    const auto pcm = [&](qsizetype i) { return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i); };
    EXPECT_EQ(pcm(0), 0);
    EXPECT_LE(std::abs(pcm(24959)), 1) << "faded out at the end";

    // Independently: at t = 0.1 s only the first tone sounds; at 0.2 s both do.
    const auto tone = [](double w, double amplitude, double u) {
        // The tone swells along a half cosine during its first 25 ms, so it starts from zero
        // without a click, and then dies away exponentially. Two weaker partials near the second
        // and fourth multiple of the frequency are added.
        const double rise = u < 0.025 ? 0.5 - 0.5 * std::cos(M_PI * u / 0.025) : 1.0;
        return rise * std::exp(-6.2 * u) * amplitude
            * (std::sin(w * u) + 0.18 * std::sin(2.013 * w * u) + 0.055 * std::sin(3.977 * w * u));
    };
    const double at01 = tone(3287.6829951670256, 0.053, 0.1);
    // The second tone begins at 0.145 s, so at 0.2 s it is 0.055 s old and already past its rise.
    const double at02 = tone(3287.6829951670256, 0.053, 0.2) + tone(4142.2213296846785, 0.047, 0.2 - 0.145);
    // Index 2400 is 0.1 s * 24000, and 4800 is 0.2 s * 24000.
    EXPECT_NEAR(samples[2400], at01, 1e-6);
    EXPECT_NEAR(samples[4800], at02, 1e-6);
    EXPECT_EQ(pcm(2400), qint16(std::round(at01 * 32767)));
    // 0.5 × 32767 = 16383.5 exactly.
    const QByteArray edges = startupChimeWav({1.5f, -1.5f, 0.5f, -0.5f});
    EXPECT_EQ(qFromLittleEndian<qint16>(edges.constData() + 44), 32767);
    EXPECT_EQ(qFromLittleEndian<qint16>(edges.constData() + 46), -32767);
    EXPECT_EQ(qFromLittleEndian<qint16>(edges.constData() + 48), 16384) << "halves round away from zero";
    EXPECT_EQ(qFromLittleEndian<qint16>(edges.constData() + 50), -16384);
}

TEST(StartupSoundTest, AFailingPlayerIsReplacedOnceThenCounted)
{
    FakeCuePlayers players;
    StartupSound sound(players.factory());
    // One play() uses up both failures: the first player fails to open, its replacement fails too,
    // and this counts as a single failed playback. The next play() opens normally and leaves the
    // count alone.
    players.counters().failingOpenings = 2;
    sound.play();
    EXPECT_EQ(sound.failedPlaybackCount(), 1);
    sound.play();
    EXPECT_EQ(players.counters().played, 1);
    EXPECT_EQ(sound.failedPlaybackCount(), 1);
    EXPECT_EQ(players.counters().lastBytes.size(), 49964);
}

// Loading may start an opening prefetch at once, so a test must set the engine's options before it
// calls this.
void loadPlan(PlayerHarness& h, qint64 count)
{
    h.player->load({.plan = makePlan(count)});
}

TEST(StartupCueEpisodeTest, ChimeAfterTheDelayUnlessAudioComesFirst)
{
    // A slow start: the chime sounds 6 s after play, once, and the wait is learned.
    {
        PlayerHarness h(true);
        // Without this the engine would begin to prepare on load, and the wait after play would
        // not be the full 9 s.
        h.engine->engineCapabilities.supportsIdlePrefetch = false;
        h.engine->prepareDelay = 9;
        loadPlan(h, 3);
        h.player->play();
        h.clock->advance(5.9);
        EXPECT_EQ(h.cuePlayers.counters().played, 0);
        h.clock->advance(0.2);
        EXPECT_EQ(h.cuePlayers.counters().played, 1);
        h.clock->advance(5);
        EXPECT_EQ(h.player->state(), PlaybackState::playing);
        EXPECT_EQ(h.cuePlayers.counters().played, 1);
        const auto learned =
            h.player->startCue().timing().expectedWait({h.engine->identifier(), h.player->resolvedVoiceID()});
        ASSERT_TRUE(learned);
        // The learned wait runs from play to the first audio, not from the chime, which sounded 6
        // s in.
        EXPECT_NEAR(*learned, 9, 0.05);
    }
    // A fast start: no chime, nothing learned.
    {
        PlayerHarness h(true);
        h.engine->engineCapabilities.supportsIdlePrefetch = false;
        // Audio comes well before the 6 s delay. Without a chime the wait is not learned, however
        // exact it is.
        h.engine->prepareDelay = 1;
        loadPlan(h, 3);
        h.player->play();
        h.clock->advance(10);
        EXPECT_EQ(h.cuePlayers.counters().played, 0);
        EXPECT_EQ(h.player->startCue().timing().size(), 0);
    }
}

TEST(StartupCueEpisodeTest, ContinuedEpisodes)
{
    for (bool didPlay : {false, true}) {
        PlayerHarness h(true);
        h.engine->engineCapabilities.supportsIdlePrefetch = false;
        // Long enough that no audio arrives during the 2.1 s the test looks at.
        h.engine->prepareDelay = 20;
        loadPlan(h, 3);
        StartupCueEpisode episode;
        episode.id = QUuid::createUuid();
        // Of the 6 s delay 4 have passed, so the chime is due 2 s after start() unless it has
        // already played.
        episode.startedAt = h.clock->continuousNow() - 4;
        episode.delay = 6;
        episode.engineID = h.engine->identifier();
        episode.didPlay = didPlay;
        h.player->start(0, 0, {.play = true, .continuingCueWait = episode});
        h.clock->advance(1.9);
        EXPECT_EQ(h.cuePlayers.counters().played, 0) << didPlay;
        h.clock->advance(0.2);
        EXPECT_EQ(h.cuePlayers.counters().played, didPlay ? 0 : 1) << didPlay;
    }
}

TEST(OpeningPrefetchTest, WhenOneStarts)
{
    struct Case {
        const char* name;
        bool finished;
        bool idlePrefetch;
        bool lowPower;
        bool starts;
    };
    // The first row meets all conditions; each of the others breaks just one, which is enough to
    // prevent the prefetch.
    const QList<Case> cases{
        {"unfinished book", false, true, false, true},
        {"finished book", true, true, false, false},
        {"engine without idle prefetch", false, false, false, false},
        {"low power", false, true, true, false},
    };
    for (const Case& c : cases) {
        PlayerHarness h;
        h.engine->engineCapabilities.supportsIdlePrefetch = c.idlePrefetch;
        h.power->lowPowerMode = c.lowPower;
        h.player->load({.plan = makePlan(3), .startIndex = 1, .isFinished = c.finished});
        EXPECT_EQ(h.player->pipeline().openingPrefetch().has_value(), c.starts) << c.name;
        if (!c.starts)
            continue;
        const QUuid first = h.player->pipeline().openingPrefetch()->id;
        h.player->startOpeningPrefetch();
        EXPECT_EQ(h.player->pipeline().openingPrefetch()->id, first) << "a second call does nothing";
        h.clock->advance(5);
        // The plan has three segments, but only the opening one is synthesised ahead of play.
        EXPECT_EQ(h.engine->synthesizeCalls, 1) << c.name;
        EXPECT_EQ(h.player->synthesisCache().entries().size(), 1) << c.name;
    }
}

TEST(OpeningPrefetchTest, PlayTakesThePrefetchedAudio)
{
    for (bool joinedPrepareFails : {true, false}) {
        // Preparation and synthesis take 1 s each, so play comes during the preparation, during
        // the synthesis, and after the audio is cached. In each case the work must be joined or
        // reused, not started again.
        for (double playAt : {0.5, 1.5, 5.0}) {
            PlayerHarness h;
            h.engine->joinedPrepareFailsOnSynthesize = joinedPrepareFails;
            h.engine->prepareDelay = 1;
            h.engine->defaultDelay = 1;
            QList<PlaybackState> states;
            // Connected before the load, so that no change of state is missed.
            QObject::connect(h.player.get(), &ContinuousPlayer::stateChanged,
                             [&] { states.append(h.player->state()); });
            // With a single segment there is nothing else to synthesise, so a second call could
            // only mean that the opening was made twice.
            loadPlan(h, 1);
            h.clock->advance(playAt);
            h.player->play();
            h.clock->advance(5);
            EXPECT_EQ(h.engine->prepareCalls, 1) << playAt;
            EXPECT_EQ(h.engine->synthesizeCalls, 1) << playAt;
            EXPECT_FALSE(states.contains(PlaybackState::paused)) << playAt;
            EXPECT_TRUE(states.contains(PlaybackState::playing)) << playAt;
        }
    }
}

TEST(OpeningPrefetchTest, WhatDiscardsIt)
{
    // A seek before play drops it.
    {
        PlayerHarness h;
        h.engine->defaultDelay = 1;
        loadPlan(h, 4);
        h.clock->advance(0.5);
        h.player->jumpToSegment(2);
        EXPECT_FALSE(h.player->pipeline().openingPrefetch());
        // Runs past the 1 s the synthesis takes, so late audio would have had time to reach the
        // cache.
        h.clock->advance(2);
        EXPECT_TRUE(h.player->synthesisCache().entries().isEmpty());
    }
    {
        PlayerHarness h;
        h.engine->defaultDelay = 1;
        loadPlan(h, 4);
        h.clock->advance(0.5);
        h.player->stop();
        h.clock->advance(2);
        EXPECT_TRUE(h.player->synthesisCache().entries().isEmpty()) << "a stop during it stores nothing";
    }
    // Audio that finishes after the cache was emptied or the engine switched belongs to neither.
    for (bool switchEngine : {false, true}) {
        PlayerHarness h;
        h.engine->defaultDelay = 1;
        loadPlan(h, 4);
        h.clock->advance(0.5);
        // Both branches act at 0.5 s, halfway through the synthesis, so the result arrives after
        // the change.
        if (switchEngine)
            h.player->switchToFallbackEngine(h.fallback, std::nullopt);
        else
            h.player->synthesisCache().clear();
        h.clock->advance(2);
        // The switch prefetches again with the new engine; nothing of the old one is kept.
        for (const auto& entry : h.player->synthesisCache().entries())
            EXPECT_NE(entry.key.engineID, h.engine->identifier()) << switchEngine;
        if (!switchEngine) {
            EXPECT_TRUE(h.player->synthesisCache().entries().isEmpty());
        }
    }
    {
        PlayerHarness h;
        // One sample too many: 4194305 * 4 bytes is 4 bytes over the cache's limit of 16 MiB.
        h.engine->enqueue({0.5, TTSAudioChunk{QList<float>(4194305, 0.1f), 24000}});
        loadPlan(h, 1);
        h.clock->advance(1);
        EXPECT_TRUE(h.player->synthesisCache().entries().isEmpty()) << "refused by the cache";
        h.player->play();
        h.clock->advance(1);
        EXPECT_EQ(h.engine->synthesizeCalls, 2) << "play synthesises again";
    }
    {
        PlayerHarness h;
        h.engine->prepareFailure = EngineError(ScriptedEngineFailure{});
        loadPlan(h, 2);
        h.clock->advance(1);
        EXPECT_FALSE(h.player->lastSpeechFailure()) << "the prefetch shows no failure";
        // Play prepares the engine again, and this time the same failure is reported to the
        // listener.
        h.player->play();
        h.clock->advance(1);
        ASSERT_TRUE(h.player->lastSpeechFailure());
        EXPECT_EQ(h.player->lastSpeechFailure()->stage, SpeechFailureStage::enginePreparation);
    }
}

} // namespace
} // namespace lumavoce
