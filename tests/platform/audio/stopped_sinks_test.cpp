#include "pulse_server.h"

#include "platform/audio/stopped_sinks.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace lumavoce {
namespace {

// Sinks whose streams ran dry have asked the server to drain them, and Qt calls each back once the
// server has. Sinks stopped around that moment, one after another and at the end, are kept and let
// go without a fault or a sanitizer report. The race itself (a sink deleted before its answer is
// handled) is too narrow to provoke here even without the keeping; the real-road test and repeated
// quits while playing see it.
TEST(StoppedSinksTest, SinksStoppedAsTheirStreamsRunDryAreKeptAndLetGo)
{
    const PulseServerStatus& server = ensureTestPulseServer();
    ASSERT_TRUE(server.running) << "the test sound server did not start: " << server.error.toStdString();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    ASSERT_FALSE(device.isNull());
    const QAudioFormat format = device.preferredFormat();
    constexpr qint64 playedUSecs = 40000;

    StoppedSinks stopped;
    for (int round = 0; round < 40; ++round) {
        auto sink = std::make_unique<QAudioSink>(device, format);
        // A full buffer, so that the server starts playing it.
        sink->setBufferSize(format.bytesForDuration(playedUSecs));
        QIODevice* input = sink->start();
        ASSERT_NE(input, nullptr) << "round " << round;
        stopped.releaseAfterAStart();
        input->write(QByteArray(sink->bufferSize(), '\0'));
        // Stopped from a little before the stream runs dry to a while after, later each round.
        QThread::usleep(static_cast<unsigned long>(playedUSecs * 3 / 4 + round * 1500));
        stopped.keep(std::move(sink));
    }
}

} // namespace
} // namespace lumavoce
