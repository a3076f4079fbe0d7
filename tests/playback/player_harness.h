/*
 * Builds a player on fakes that a test can steer from outside, because the harness and the
 * player's services share the same instances. A typical test enqueues engine results, loads a plan
 * from makePlan(), calls play() and advances the clock to let the work happen. The sleep monitor
 * and remote commands have no field here and are reached through the player's services().
 */
#pragma once

// A player in virtual time: virtual clock and output, fake system services, scripted engines.
// ProbePlayer opens the player's parts and the policy entry points the tests drive.

#include "platform/audio/virtual_audio_output.h"
#include "platform/clock/virtual_clock.h"
#include "platform/audio/fake_cue_player.h"
#include "playback/continuous_player.h"
#include "playback/startup_sound.h"
#include "support/speech/scripted_tts_engine.h"

#include <memory>

namespace lumavoce {

// Adds no behaviour: the using-declarations republish base members as public, so tests run the
// player's own code. The one that names the constructor inherits the base constructors.
class ProbePlayer : public ContinuousPlayer {
public:
    using ContinuousPlayer::cachedContinuationGroup;
    using ContinuousPlayer::cacheKey;
    using ContinuousPlayer::ContinuousPlayer;
    using ContinuousPlayer::handleBufferCompletion;
    using ContinuousPlayer::m_durationTimeline;
    using ContinuousPlayer::m_resumeAfterSystemWake;
    using ContinuousPlayer::m_wantsPlayback;
    using ContinuousPlayer::makeFailureRecord;
    using ContinuousPlayer::outputSchedule;
    using ContinuousPlayer::pipeline;
    using ContinuousPlayer::registerBufferWaiter;
    using ContinuousPlayer::reportFailure;
    using ContinuousPlayer::retainCachedAudioForCurrentSegment;
    using ContinuousPlayer::scheduleChunk;
    using ContinuousPlayer::setSegmentIndex;
    using ContinuousPlayer::setSleepTimerOption;
    using ContinuousPlayer::setState;
    using ContinuousPlayer::startOpeningPrefetch;
    using ContinuousPlayer::startTicker;
    using ContinuousPlayer::switchToFallbackEngine;
    using ContinuousPlayer::synthesisCache;
};

struct PlayerHarness {
    // With `withCue`, the player has the start cue over fake cue players.
    explicit PlayerHarness(bool withCue = false)
    {
        clock = std::make_shared<VirtualClock>();
        // The output is built from the clock, so both move on the same virtual time.
        output = std::make_shared<VirtualAudioOutput>(*clock);
        power = std::make_shared<FakePowerState>();
        nowPlaying = std::make_shared<FakeNowPlayingSink>();
        engine = std::make_shared<ScriptedTTSEngine>(*clock, QStringLiteral("scripted.primary"));
        engine->addVoice(QStringLiteral("en-voice"), QStringLiteral("en-US"));
        fallback = std::make_shared<ScriptedTTSEngine>(*clock, QStringLiteral("scripted.fallback"));
        PlayerServices services;
        services.clock = clock;
        services.audio = output;
        services.power = power;
        services.sleep = std::make_shared<FakeSleepMonitor>();
        services.nowPlaying = nowPlaying;
        services.remoteCommands = std::make_shared<FakeRemoteCommandSource>();
        // Without the cue, `cue` stays null and the player is constructed with that null pointer.
        if (withCue)
            cue = std::make_shared<StartupSound>(cuePlayers.factory());
        player = std::make_unique<ProbePlayer>(engine, fallback, cue, services);
    }

    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<VirtualAudioOutput> output;
    std::shared_ptr<FakePowerState> power;
    std::shared_ptr<FakeNowPlayingSink> nowPlaying;
    std::shared_ptr<ScriptedTTSEngine> engine;
    std::shared_ptr<ScriptedTTSEngine> fallback;
    // Declared before `cue` and `player`, so it is destroyed after both.
    FakeCuePlayers cuePlayers;
    std::shared_ptr<StartupSound> cue;
    // Declared last, so it is destroyed first, while the harness still holds the clock, output and
    // engines.
    std::unique_ptr<ProbePlayer> player;
};

// A plan of `count` English segments of a few words each, on page i / 2.
inline ReadingPlan makePlan(qint64 count, QUuid documentID = QUuid::createUuid())
{
    ReadingPlan plan;
    // The default argument is evaluated at each call, so two plans made without an ID belong to
    // different documents.
    plan.documentID = documentID;
    for (qint64 i = 0; i < count; ++i) {
        ReadingSegment segment;
        segment.id = QStringLiteral("s%1").arg(i);
        segment.documentID = documentID;
        // First and last page are the same, and integer division puts segments 0 and 1 on page 0,
        // 2 and 3 on page 1.
        segment.pageRange = {i / 2, i / 2};
        // The number keeps the segments' texts distinct.
        segment.spokenText = QStringLiteral("Segment number %1 is read aloud here.").arg(i);
        plan.segments.append(segment);
    }
    return plan;
}

} // namespace lumavoce
