#include "audio_output_contract.h"

#include "platform/audio/fake_cue_player.h"
#include "platform/audio/virtual_audio_output.h"

#include <QSignalSpy>

namespace lumavoce {
namespace {

class VirtualHarness final : public AudioOutputHarness {
public:
    VirtualHarness()
        : output(clock)
    {
    }
    AudioOutputEngine& engine() override { return output; }
    void advance(double seconds) override { clock.advance(seconds); }

    VirtualClock clock;
    VirtualAudioOutput output;
};

INSTANTIATE_TEST_SUITE_P(Virtual, AudioOutputContractTest,
                         ::testing::Values(AudioOutputBackend{"virtual",
                                                              [] { return std::make_unique<VirtualHarness>(); }}),
                         backendName);

TEST(VirtualAudioOutputTest, KnobsFailStepsAndReportChanges)
{
    VirtualHarness h;
    h.output.setFailsStart(true);
    EXPECT_EQ(h.output.start().error(), AudioOutputError::activationFailed);
    EXPECT_EQ(diagnosticCode(AudioOutputError::activationFailed), "audio.activate");
    EXPECT_FALSE(h.output.isRunning());
    h.output.setFailsStart(false);
    ASSERT_TRUE(h.output.start());

    h.output.setFailsSchedule(true);
    EXPECT_EQ(h.output.schedule(0, QList<float>(10, 0.f), {}).error(), AudioOutputError::schedulingFailed);
    EXPECT_EQ(diagnosticCode(AudioOutputError::schedulingFailed), "audio.schedule");
    EXPECT_EQ(h.output.scheduledBufferCount(), 0);
    h.output.setFailsSchedule(false);
    EXPECT_FALSE(h.output.schedule(0, {}, {})) << "an empty buffer is refused";

    QSignalSpy device(&h.output, &AudioOutputEngine::defaultOutputChanged);
    QSignalSpy configuration(&h.output, &AudioOutputEngine::configurationChanged);
    h.output.changeDefaultOutput();
    EXPECT_EQ(device.count(), 1);
    EXPECT_FALSE(h.output.isRunning());
    ASSERT_TRUE(h.output.start());
    h.output.stopEngineForConfigurationChange();
    EXPECT_EQ(configuration.count(), 1);
    EXPECT_FALSE(h.output.isRunning());
    EXPECT_EQ(h.output.log(), (QStringList{"start", "start", "schedule 0 10", "schedule 0 0", "start"}));
}

TEST(VirtualAudioOutputTest, LatencyDelaysWhatIsHeard)
{
    VirtualHarness h;
    h.output.setRenderLatencyFrames(1200);
    ASSERT_TRUE(h.output.start());
    int completions = 0;
    QList<float> samples(2400);
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = 1.0f;
    ASSERT_TRUE(h.output.schedule(1200, samples, [&] { ++completions; }));
    h.output.play();
    h.clock.advance(0.19);
    EXPECT_EQ(completions, 0) << "rendered but not yet heard";
    h.clock.advance(0.02);
    EXPECT_EQ(completions, 1);
    const QList<float>& heard = h.output.heardSamples();
    ASSERT_GE(heard.size(), 3600);
    EXPECT_EQ(heard[1199], 0.0f) << "the gap before the buffer is silence";
    EXPECT_EQ(heard[1200], 1.0f);
    EXPECT_EQ(heard[3599], 1.0f);
}

TEST(FakeCuePlayerTest, CountsAndFails)
{
    FakeCuePlayers players;
    players.counters().failingOpenings = 1;
    const CuePlayerFactory factory = players.factory();
    EXPECT_EQ(factory("RIFF"), nullptr);
    auto player = factory("RIFF");
    ASSERT_NE(player, nullptr);
    players.counters().failingPlays = 1;
    EXPECT_FALSE(player->playFromStart());
    EXPECT_TRUE(player->playFromStart());
    EXPECT_TRUE(player->isPlaying());
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(players.counters().played, 1);
    EXPECT_EQ(players.counters().opened, 1);
}

} // namespace
} // namespace lumavoce
