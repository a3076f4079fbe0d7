#include "platform/audio/audio_stream_worker.h"

#include <QAudioSink>
#include <QTimer>

#include <algorithm>

namespace lumavoce {

namespace {

constexpr int checkIntervalMilliseconds = 10;

}

OutputLayout outputLayoutOf(const QAudioFormat& format)
{
    OutputLayout layout;
    layout.sampleRate = format.sampleRate();
    layout.channels = std::max(1, format.channelCount());
    switch (format.sampleFormat()) {
    case QAudioFormat::Int16:
        layout.encoding = SampleEncoding::int16;
        break;
    case QAudioFormat::Int32:
        layout.encoding = SampleEncoding::int32;
        break;
    case QAudioFormat::UInt8:
        layout.encoding = SampleEncoding::uint8;
        break;
    default:
        layout.encoding = SampleEncoding::float32;
        break;
    }
    return layout;
}

namespace {

QAudioFormat nodeFormat()
{
    QAudioFormat format;
    format.setSampleRate(24000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

void runAll(std::vector<TimelineMixer::Callback> callbacks)
{
    for (auto& callback : callbacks)
        callback();
}

} // namespace

AudioStreamWorker::AudioStreamWorker(std::shared_ptr<TimelineMixer> mixer, int bufferMilliseconds)
    : m_mixer(std::move(mixer))
    , m_bufferMilliseconds(bufferMilliseconds)
{
}

AudioStreamWorker::~AudioStreamWorker()
{
    close();
}

bool AudioStreamWorker::open(const QAudioDevice& device)
{
    close();
    if (device.isNull())
        return false;
    QAudioFormat format = nodeFormat();
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    if (!format.isValid())
        return false;
    m_layout = outputLayoutOf(format);
    m_mixer->restartStream();
    m_converter = std::make_unique<SampleConverter>(24000, m_layout);
    m_written = 0;
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->setBufferSize(qsizetype(m_layout.bytesPerFrame()) * m_layout.sampleRate * m_bufferMilliseconds / 1000);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this, sink = m_sink.get()](QAudio::State state) {
        // An underrun (idle) recovers with the next write; only an error ends the stream. A
        // stopped sink that is still kept speaks for no stream.
        if (!m_closing && m_sink.get() == sink && state == QAudio::StoppedState && sink->error() != QAudio::NoError
            && sink->error() != QAudio::UnderrunError)
            Q_EMIT failed();
    });
    m_input = m_sink->start();
    if (!m_input || m_sink->error() == QAudio::OpenError || m_sink->state() == QAudio::StoppedState) {
        close();
        return false;
    }
    m_stoppedSinks.releaseAfterAStart();
    m_sampleRate = m_layout.sampleRate;
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(checkIntervalMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &AudioStreamWorker::feedAndCheck);
    m_timer->start();
    feedAndCheck();
    return true;
}

void AudioStreamWorker::close()
{
    m_closing = true;
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    m_input = nullptr;
    m_stoppedSinks.keep(std::move(m_sink));
    m_converter.reset();
    m_moving = false;
    m_firstPlayed.reset();
    m_sampleRate = 0;
    m_closing = false;
}

void AudioStreamWorker::feedAndCheck()
{
    if (!m_sink || !m_input)
        return;
    const int frameBytes = m_layout.bytesPerFrame();
    const qint64 frames = m_sink->bytesFree() / frameBytes;
    if (frames > 0) {
        m_bytes.resize(std::size_t(frames * frameBytes));
        const qint64 before = m_converter->pulledFrames();
        m_converter->convert([this](float* out, qsizetype count) { m_mixer->render(out, count); }, m_bytes.data(),
                             frames);
        m_written += m_converter->pulledFrames() - before;
        m_input->write(m_bytes.data(), qint64(m_bytes.size()));
    }
    // Heard: what the sink passed on to the server, never more than what was written less what the
    // sink still holds.
    const qint64 rate = m_layout.sampleRate;
    const qint64 passedOn = m_sink->processedUSecs() * rate / 1000000;
    const qint64 held = std::max<qint64>(0, m_sink->bufferSize() - m_sink->bytesFree()) / frameBytes;
    const qint64 writtenDevice = m_written * rate / 24000;
    const qint64 played = std::max<qint64>(0, std::min(passedOn, writtenDevice - held));
    // The server holds the first fill for a while before its clock starts.
    if (!m_firstPlayed)
        m_firstPlayed = played;
    else if (played > *m_firstPlayed)
        m_moving = true;
    runAll(m_mixer->markPlayed(played * 24000 / rate));
}

} // namespace lumavoce
