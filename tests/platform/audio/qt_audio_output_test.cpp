#include "audio_output_contract.h"
#include "pulse_server.h"

#include "platform/audio/qt_audio_output.h"
#include "platform/audio/qt_cue_player.h"
#include "playback/startup_sound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lumavoce {
namespace {

// Qt 6.4's PulseAudio client can abort inside libpulse while its global engine is torn down after
// main() returns (a mainloop event freed twice), about one run in ten. Once every result is
// printed, the program ends without that teardown, with the tests' own verdict.
class EndBeforeSoundClientTeardown final : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unitTest) override
    {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(unitTest.Passed() ? 0 : 1);
    }
};

[[maybe_unused]] const bool endsEarly = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndBeforeSoundClientTeardown);
    return true;
}();

void pumpEvents(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < qint64(seconds * 1000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// The device's clock stands still for a while after it opens, so playback time is measured on
// the frame heard, with a generous wall-clock bound.
class QtHarness final : public AudioOutputHarness {
public:
    AudioOutputEngine& engine() override { return output; }
    void advance(double seconds) override
    {
        if (!output.isRunning() || !output.isPlaying()) {
            pumpEvents(seconds);
            return;
        }
        const qint64 target = output.playedFrame().value_or(0) + std::llround(seconds * audioOutputSampleRate);
        QElapsedTimer timer;
        timer.start();
        while (output.playedFrame().value_or(0) < target && timer.elapsed() < qint64(seconds * 1000) + 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        // Completions posted by the audio thread arrive.
        pumpEvents(0.03);
    }

    QtAudioOutput output;
};

std::unique_ptr<AudioOutputHarness> makeQtHarness()
{
    const PulseServerStatus& server = ensureTestPulseServer();
    // A set-up fault, never a skip: CI always has the sound server.
    if (!server.running)
        ADD_FAILURE() << "the test sound server did not start: " << server.error.toStdString();
    return std::make_unique<QtHarness>();
}

INSTANTIATE_TEST_SUITE_P(QtMultimedia, AudioOutputContractTest,
                         ::testing::Values(AudioOutputBackend{"qt", makeQtHarness}), backendName);

class QtAudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PulseServerStatus& server = ensureTestPulseServer();
        ASSERT_TRUE(server.running) << "the test sound server did not start: " << server.error.toStdString();
    }
};

TEST_F(QtAudioOutputTest, PauseAndResumeKeepTheTimelineAndPlayedFrameIsAbsentAfterStop)
{
    QtHarness h;
    ASSERT_TRUE(h.output.start());
    int completions = 0;
    ASSERT_TRUE(h.output.schedule(0, QList<float>(12000, 0.25f), [&] { ++completions; }));
    h.output.play();
    h.advance(0.2);
    const qint64 before = h.output.playedFrame().value_or(-1);
    ASSERT_GT(before, 0) << "playedFrame rises while playing";
    EXPECT_LT(before, 12000);
    h.output.pauseEngine();
    EXPECT_FALSE(h.output.playedFrame());
    pumpEvents(0.2);
    EXPECT_EQ(completions, 0) << "a paused engine hears nothing";
    ASSERT_TRUE(h.output.start());
    h.advance(0.5);
    EXPECT_GT(h.output.playedFrame().value_or(-1), before);
    EXPECT_EQ(completions, 1) << "the buffer finished after the resume";
    h.output.stop();
    EXPECT_FALSE(h.output.playedFrame());
    EXPECT_TRUE(h.output.isRunning()) << "stopping the node leaves the engine running";
}

TEST_F(QtAudioOutputTest, TheStartCuePlaysAndStops)
{
    auto player = qtCuePlayerFactory()(startupChimeWav(startupChimeSamples()));
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->playFromStart());
    EXPECT_TRUE(player->isPlaying());
    pumpEvents(0.1);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(player->playFromStart()) << "plays again from the start";
    // The 1.04 s chime plays out and lets the device go.
    QElapsedTimer timer;
    timer.start();
    while (player->isPlaying() && timer.elapsed() < 8000)
        pumpEvents(0.05);
    EXPECT_FALSE(player->isPlaying());
}

TEST(QtCuePlayerTest, OnlyTheStartCuesWavLayoutIsTaken)
{
    const QByteArray good = startupChimeWav(QList<float>(100, 0.5f));
    ASSERT_TRUE(startCuePcm(good));
    EXPECT_EQ(startCuePcm(good)->size(), 200);

    struct Case {
        const char* what;
        int offset;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not RIFF", 0, "RIFX"},
        {"wrong RIFF size", 4, QByteArray("\x00\x00\x00\x00", 4)},
        {"not PCM", 20, QByteArray("\x03\x00", 2)},
        {"stereo", 22, QByteArray("\x02\x00", 2)},
        {"44100 Hz", 24, QByteArray("\x44\xac\x00\x00", 4)},
        {"8-bit", 34, QByteArray("\x08\x00", 2)},
        {"no data chunk", 36, "LIST"},
        {"data size beyond the bytes", 40, QByteArray("\xff\x00\x00\x00", 4)},
    };
    for (const Case& c : cases) {
        QByteArray bad = good;
        bad.replace(c.offset, c.bytes.size(), c.bytes);
        EXPECT_FALSE(startCuePcm(bad)) << c.what;
        EXPECT_EQ(qtCuePlayerFactory()(bad), nullptr) << c.what;
    }
    EXPECT_FALSE(startCuePcm(good.left(44))) << "a header without samples";
    EXPECT_FALSE(startCuePcm(QByteArray())) << "no bytes";
    EXPECT_FALSE(startCuePcm(good + QByteArray(2, '\0'))) << "bytes past the data chunk";
}

} // namespace
} // namespace lumavoce
