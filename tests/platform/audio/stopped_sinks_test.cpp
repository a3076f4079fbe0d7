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

// A stream that has played all it was given runs dry, and Qt's sink then asks the server to drain
// it and is called back once the server has. Sinks stopped just then, one after another and at the
// end, must never be called back after they are gone: the sanitizer build reports such a call, the
// plain build may crash on it.
TEST(StoppedSinksTest, SinksStoppedAsTheirStreamsRunDryAreNeverCalledBackOnceGone)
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
