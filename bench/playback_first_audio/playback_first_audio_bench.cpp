// Time from play to the first scheduled buffer for one 480-unit English segment read by the
// system voice, against that engine's own synthesis time for the same text: the ratio shows
// what the player adds on top of synthesis before anything can sound.
//
// Run by hand: bench_playback_first_audio [repetitions]

#include "platform/audio/virtual_audio_output.h"
#include "platform/clock/system_playback_clock.h"
#include "platform/clock/virtual_clock.h"
#include "platform/nowplaying/now_playing_sink.h"
#include "platform/nowplaying/remote_command_source.h"
#include "platform/power/power_state.h"
#include "platform/power/sleep_monitor.h"
#include "playback/continuous_player.h"
#include "speech/system/system_tts_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using namespace lumavoce;

// Fills 479 units and closes with the only full stop, so the text is one sentence of exactly 480
// units. The 63-unit piece fits seven times (441), and 38 letters "a" make up the rest.
QString segmentText()
{
    const QString sentence = QStringLiteral("The lighthouse keeper climbed the narrow stairs every evening, ");
    QString text;
    while (text.size() + sentence.size() <= 479)
        text += sentence;
    text += QString(479 - text.size(), u'a');
    text += u'.';
    return text;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. With an
// even count it returns the upper of the two middle values: for four values, the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the Qt event loop on this thread while waiting, since queued work could not be delivered if
// the thread simply blocked. The predicate is asked once more at the end, so a result that arrives
// just as time runs out still counts.
template<typename Predicate>
bool spinUntil(Predicate done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// Seconds the engine takes to synthesise `text` on its own.
std::optional<double> synthesisSeconds(SystemTTSEngine& engine, const QString& text)
{
    std::optional<Result<TTSAudioChunk, EngineError>> result;
    // The coroutine captures nothing and gets the task and the target as parameters, which live in
    // its own frame while it is suspended. A capture would live in the lambda object instead.
    auto store = [](QCoro::Task<Result<TTSAudioChunk, EngineError>> task,
                    std::optional<Result<TTSAudioChunk, EngineError>>* out) -> QCoro::Task<void> {
        out->emplace(co_await std::move(task));
    };
    QElapsedTimer wall;
    // Started before synthesize() is called, so work done inside the call itself is counted too.
    wall.start();
    auto stored = store(engine.synthesize({text, std::nullopt, 1.0f}), &result);
    // An empty return covers both a minute without a result and a result that holds an error.
    if (!spinUntil([&] { return result.has_value(); }, 60000) || !result->hasValue())
        return std::nullopt;
    return double(wall.nsecsElapsed()) / 1e9;
}

// Seconds from play to the first buffer the player schedules.
std::optional<double> firstAudioSeconds(const std::shared_ptr<SystemTTSEngine>& engine, const QString& text)
{
    // The output receives this clock by reference. Declared first, it is destroyed after the
    // services and the player.
    auto outputClock = std::make_shared<VirtualClock>();
    PlayerServices services;
    services.clock = std::make_shared<SystemPlaybackClock>();
    services.audio = std::make_shared<VirtualAudioOutput>(*outputClock);
    services.power = std::make_shared<FakePowerState>();
    services.sleep = std::make_shared<FakeSleepMonitor>();
    services.nowPlaying = std::make_shared<FakeNowPlayingSink>();
    services.remoteCommands = std::make_shared<FakeRemoteCommandSource>();
    ContinuousPlayer player(engine, engine, nullptr, services);

    // A minimal plan: one segment with its spoken text and identity, and no source pages.
    ReadingPlan plan;
    plan.documentID = QUuid::createUuid();
    ReadingSegment segment;
    segment.id = QStringLiteral("s0");
    segment.documentID = plan.documentID;
    segment.pageRange = {0, 0};
    segment.spokenText = text;
    plan.segments.append(segment);
    player.load({.plan = plan, .engine = engine, .fallbackEngine = engine});
    player.play();
    // The latency stays empty until the player has scheduled a buffer, so its presence is the
    // signal to stop waiting.
    if (!spinUntil([&] { return player.firstScheduledBufferLatency().has_value(); }, 60000))
        return std::nullopt;
    return *player.firstScheduledBufferLatency();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // atoi gives 0 for text that is not a number, and max() raises that and negative values to 1,
    // so median() never gets an empty list. Without an argument there are five runs.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString text = segmentText();
    auto engine = std::make_shared<SystemTTSEngine>(QStringLiteral("en-US"));
    if (engine->availableVoices().isEmpty()) {
        std::fprintf(stderr, "no English system voice\n");
        return 1;
    }

    std::vector<double> firstAudio, synthesis;
    // The two measurements alternate within a run, so slow changes in the machine's load touch
    // both medians. The engine is shared by the runs, while the player is new in each.
    for (int run = 0; run < repetitions; ++run) {
        const auto player = firstAudioSeconds(engine, text);
        const auto alone = synthesisSeconds(*engine, text);
        if (!player || !alone) {
            std::fprintf(stderr, "no audio within a minute\n");
            return 1;
        }
        firstAudio.push_back(*player);
        synthesis.push_back(*alone);
    }
    const double player = median(firstAudio);
    const double alone = median(synthesis);
    std::printf("first scheduled buffer: %.1f ms (median of %d)\n", player * 1000, repetitions);
    std::printf("engine synthesis alone: %.1f ms\n", alone * 1000);
    // A ratio of medians: 120 ms against 100 ms prints 1.20, which means a fifth on top of
    // synthesis.
    std::printf("ratio: %.2f\n", player / alone);
    return 0;
}
