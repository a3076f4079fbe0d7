#include "player_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumavoce {
namespace {

// A player torn down while its run waits inside the engine (preparing, or synthesising a long
// segment) ends that work: once the posted resumptions have run, nothing keeps the engine, its
// buffers or the clock alive.
TEST(PlayerTeardownTest, ADestroyedPlayerEndsItsEnginesWorkAndLetsEverythingGo)
{
    struct Row {
        const char* name;
        std::function<void(PlayerHarness&)> arrange;
    };
    const std::vector<Row> rows = {
        {"waiting in prepare", [](PlayerHarness& h) { h.engine->prepareDelay = 1e9; }},
        {"waiting in synthesize",
         [](PlayerHarness& h) {
             h.engine->enqueue({1e9, TTSAudioChunk{QList<float>(48000, 0.1f), 24000}});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto h = std::make_unique<PlayerHarness>();
        row.arrange(*h);
        h->player->load({.plan = makePlan(3)});
        h->player->play();
        h->clock->advance(0.5);
        ASSERT_EQ(h->player->state(), PlaybackState::preparing);
        const std::weak_ptr<ScriptedTTSEngine> engine = h->engine;
        const std::weak_ptr<VirtualClock> clock = h->clock;

        h.reset();
        VirtualClock::settle();

        EXPECT_TRUE(engine.expired()) << "the run still holds the engine";
        EXPECT_TRUE(clock.expired()) << "the run still holds the clock";
    }
}

} // namespace
} // namespace lumavoce
