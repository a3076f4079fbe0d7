#include "platform/audio/qt_audio_output.h"

#include "platform/audio/audio_stream_worker.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>

namespace lumavoce {

QtAudioOutput::QtAudioOutput(int bufferMilliseconds, QObject* parent)
    : AudioOutputEngine(parent)
    , m_mixer(std::make_shared<TimelineMixer>())
{
    m_thread.setObjectName(QStringLiteral("audio output"));
    m_worker = new AudioStreamWorker(m_mixer, bufferMilliseconds);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    QPointer<QtAudioOutput> self(this);
    connect(m_worker, &AudioStreamWorker::failed, this, [self] {
        if (!self || !self->m_running)
            return;
        self->closeStream();
        Q_EMIT self->configurationChanged();
    });
    m_thread.start(QThread::TimeCriticalPriority);
    watchDefaultOutput();
}

QtAudioOutput::~QtAudioOutput()
{
    closeStream();
    m_thread.quit();
    m_thread.wait();
}

void QtAudioOutput::watchDefaultOutput()
{
    m_devices = new QMediaDevices(this);
    m_defaultId = QMediaDevices::defaultAudioOutput().id();
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, [this] {
        const QByteArray id = QMediaDevices::defaultAudioOutput().id();
        if (id == m_defaultId)
            return;
        m_defaultId = id;
        // The stream stays on the device it opened: the next start() takes the new default.
        closeStream();
        Q_EMIT defaultOutputChanged();
    });
}

Status<AudioOutputError> QtAudioOutput::start()
{
    if (m_running)
        return success();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    bool opened = false;
    QMetaObject::invokeMethod(
        m_worker, [this, &device, &opened] { opened = m_worker->open(device); }, Qt::BlockingQueuedConnection);
    if (!opened)
        return fail(AudioOutputError::activationFailed);
    m_defaultId = device.id();
    m_running = true;
    return success();
}

void QtAudioOutput::closeStream()
{
    if (!m_running)
        return;
    m_running = false;
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->close(); }, Qt::BlockingQueuedConnection);
}

void QtAudioOutput::pauseEngine()
{
    closeStream();
}

void QtAudioOutput::play()
{
    m_mixer->play();
}

bool QtAudioOutput::isPlaying() const
{
    return m_mixer->isPlaying();
}

void QtAudioOutput::stop()
{
    for (auto& callback : m_mixer->stop())
        callback();
}

std::optional<qint64> QtAudioOutput::playedFrame() const
{
    if (!m_running)
        return std::nullopt;
    return m_mixer->playedFrame();
}

Status<AudioOutputError> QtAudioOutput::schedule(qint64 startFrame, QList<float> samples, Callback onPlayedBack)
{
    if (samples.isEmpty() || startFrame < 0)
        return fail(AudioOutputError::schedulingFailed);
    m_mixer->schedule(startFrame, std::move(samples), std::move(onPlayedBack));
    return success();
}

int QtAudioOutput::deviceSampleRate() const
{
    return m_worker->sampleRate();
}

bool QtAudioOutput::streamMoving() const
{
    return m_worker->moving();
}

} // namespace lumavoce
