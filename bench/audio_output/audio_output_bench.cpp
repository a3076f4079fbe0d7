// How closely QtAudioOutput's heard frame and buffer callbacks follow what the device plays, at
// three sink buffer sizes. Needs a running sound server whose default input records the default
// output. Qt lists no monitor sources, so on a PulseAudio null sink remap its monitor first:
//   pactl load-module module-remap-source master=<sink>.monitor source_name=capture
//   pactl set-default-source capture
// Not run in CI.
//
// Clicks are scheduled at known frames while the output's monitor is recorded. For each click:
//   heard error = when playedFrame() first reached the click − when the click arrived at the monitor;
//   callback delay = when the buffer ending at the click reported (on the audio thread) − when the
//   click arrived at the monitor.
// Both in milliseconds, as median and worst; also how long the stream took to start moving.

#include "platform/audio/qt_audio_output.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace lumavoce;

namespace {

constexpr int rate = audioOutputSampleRate;
constexpr int clickCount = 12;
constexpr qint64 clickSpacing = rate / 2;
constexpr qint64 firstClick = rate;

struct Figures {
    double startSeconds = -1;
    std::vector<double> heardErrors;
    std::vector<double> callbackDelays;
};

// Records the monitor and notes the wall time (ms) at which each click's first sample arrived.
class MonitorRecorder {
public:
    explicit MonitorRecorder(const QElapsedTimer& clock)
        : m_clock(clock)
    {
    }

    bool start()
    {
        const QAudioDevice monitor = QMediaDevices::defaultAudioInput();
        if (monitor.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Float);
        m_source = std::make_unique<QAudioSource>(monitor, format);
        m_source->setBufferSize(rate * 4 / 100);
        m_io = m_source->start();
        return m_io != nullptr;
    }

    void poll()
    {
        if (!m_io)
            return;
        const QByteArray bytes = m_io->readAll();
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        const auto frames = qsizetype(bytes.size() / 4);
        const auto* samples = reinterpret_cast<const float*>(bytes.constData());
        for (qsizetype i = 0; i < frames; ++i) {
            const bool loud = std::fabs(samples[i]) > 0.5f;
            if (loud && !m_inClick) {
                // The sample arrived (frames − i) frames before the end of this read.
                clickTimes.push_back(now - double(frames - i) * 1000.0 / rate);
            }
            m_inClick = loud;
        }
    }

    std::vector<double> clickTimes;

private:
    const QElapsedTimer& m_clock;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_io = nullptr;
    bool m_inClick = false;
};

Figures measure(int bufferMilliseconds)
{
    Figures figures;
    QElapsedTimer clock;
    clock.start();
    MonitorRecorder recorder(clock);
    if (!recorder.start())
        std::fprintf(stderr, "no monitor source: heard error not measured\n");
    QtAudioOutput output(bufferMilliseconds);
    if (!output.start()) {
        std::fprintf(stderr, "the output did not start\n");
        return figures;
    }
    const double opened = double(clock.nsecsElapsed()) / 1e6;

    std::vector<double> reachedAt(clickCount, -1);
    std::vector<double> reportedAt(clickCount, -1);
    // Silence up to each click, then a 5 ms click: each buffer ends where the next click starts.
    qint64 at = 0;
    for (int i = 0; i < clickCount; ++i) {
        const qint64 click = firstClick + i * clickSpacing;
        QList<float> samples(click - at, 0.0f);
        const auto queued = output.schedule(at, samples, [&reportedAt, &clock, i] {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            QMetaObject::invokeMethod(qApp, [&reportedAt, i, now] { reportedAt[std::size_t(i)] = now; });
        });
        const auto clicked = output.schedule(click, QList<float>(rate / 200, 0.9f), {});
        if (!queued || !clicked)
            std::fprintf(stderr, "a buffer was refused\n");
        at = click + rate / 200;
    }
    output.play();
    const qint64 end = firstClick + clickCount * clickSpacing;
    while (output.playedFrame().value_or(0) < end && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        recorder.poll();
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (figures.startSeconds < 0 && output.streamMoving())
            figures.startSeconds = (now - opened) / 1000.0;
        const qint64 played = output.playedFrame().value_or(0);
        for (int i = 0; i < clickCount; ++i) {
            if (reachedAt[std::size_t(i)] < 0 && played >= firstClick + i * clickSpacing)
                reachedAt[std::size_t(i)] = now;
        }
        QThread::usleep(500);
    }
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents();
        recorder.poll();
        QThread::msleep(5);
    }
    for (int i = 0; i < clickCount; ++i) {
        const auto index = std::size_t(i);
        if (index < recorder.clickTimes.size() && reachedAt[index] >= 0)
            figures.heardErrors.push_back(reachedAt[index] - recorder.clickTimes[index]);
        if (reportedAt[index] >= 0 && index < recorder.clickTimes.size())
            figures.callbackDelays.push_back(reportedAt[index] - recorder.clickTimes[index]);
    }
    return figures;
}

void print(const char* what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("  %-16s none\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    const double worst = std::max(std::fabs(values.front()), std::fabs(values.back()));
    std::printf("  %-16s median %7.1f ms  min %7.1f  max %7.1f  worst |%.1f|  (n=%zu)\n", what,
                values[values.size() / 2], values.front(), values.back(), worst, values.size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    for (int bufferMilliseconds : {40, 80, 160}) {
        const Figures figures = measure(bufferMilliseconds);
        std::printf("sink buffer %d ms: stream moving after %.2f s\n", bufferMilliseconds, figures.startSeconds);
        print("heard error", figures.heardErrors);
        print("callback delay", figures.callbackDelays);
        std::fflush(stdout);
    }
    return 0;
}
