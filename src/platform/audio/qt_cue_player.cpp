#include "platform/audio/qt_cue_player.h"

#include "platform/audio/audio_stream_worker.h"
#include "platform/audio/stopped_sinks.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>

#include <cstring>
#include <memory>

namespace lumavoce {

namespace {

constexpr int headerBytes = 44;
constexpr int cueRate = 24000;

quint32 le32(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 le16(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

bool tagAt(const QByteArray& bytes, int at, const char* tag)
{
    return std::memcmp(bytes.constData() + at, tag, 4) == 0;
}

// The cue's 16-bit samples in the device's layout.
QByteArray convertPcm(const QByteArray& pcm, const OutputLayout& layout)
{
    const qsizetype count = pcm.size() / 2;
    qsizetype next = 0;
    SampleConverter converter(cueRate, layout);
    const auto frames = qsizetype(double(count) * layout.sampleRate / cueRate);
    QByteArray out(frames * layout.bytesPerFrame(), Qt::Uninitialized);
    converter.convert(
        [&](float* samples, qsizetype wanted) {
            for (qsizetype i = 0; i < wanted; ++i, ++next)
                samples[i] =
                    next < count ? float(qFromLittleEndian<qint16>(pcm.constData() + 2 * next)) / 32768.0f : 0.0f;
        },
        out.data(), frames);
    return out;
}

class QtCuePlayer final : public CuePlayer {
public:
    explicit QtCuePlayer(QByteArray pcm)
        : m_pcm(std::move(pcm))
    {
    }
    ~QtCuePlayer() override { stop(); }

    bool isPlaying() const override { return m_sink && m_sink->state() == QAudio::ActiveState; }

    bool playFromStart() override
    {
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(cueRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        QByteArray bytes = m_pcm;
        if (!device.isFormatSupported(format)) {
            format = device.preferredFormat();
            bytes = convertPcm(m_pcm, outputLayoutOf(format));
        }
        m_sink = std::make_unique<QAudioSink>(device, format);
        QAudioSink* sink = m_sink.get();
        // The sink's source goes with the sink: a stopped sink is kept a while (StoppedSinks).
        auto* buffer = new QBuffer(sink);
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
            // Played to the end: release the device.
            if (state == QAudio::IdleState)
                sink->stop();
        });
        m_sink->start(buffer);
        if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
            stop();
            return false;
        }
        m_stoppedSinks.releaseAfterAStart();
        return true;
    }

    void stop() override { m_stoppedSinks.keep(std::move(m_sink)); }

private:
    QByteArray m_pcm;
    StoppedSinks m_stoppedSinks;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace

std::optional<QByteArray> startCuePcm(const QByteArray& wav)
{
    if (wav.size() <= headerBytes)
        return std::nullopt;
    const auto dataBytes = quint32(wav.size() - headerBytes);
    const bool matches = tagAt(wav, 0, "RIFF") && le32(wav, 4) == 36 + dataBytes && tagAt(wav, 8, "WAVE")
        && tagAt(wav, 12, "fmt ") && le32(wav, 16) == 16 && le16(wav, 20) == 1 && le16(wav, 22) == 1
        && le32(wav, 24) == cueRate && le32(wav, 28) == 2 * cueRate && le16(wav, 32) == 2 && le16(wav, 34) == 16
        && tagAt(wav, 36, "data") && le32(wav, 40) == dataBytes && dataBytes % 2 == 0;
    if (!matches)
        return std::nullopt;
    return wav.mid(headerBytes);
}

CuePlayerFactory qtCuePlayerFactory()
{
    return [](const QByteArray& wav) -> std::unique_ptr<CuePlayer> {
        std::optional<QByteArray> pcm = startCuePcm(wav);
        if (!pcm)
            return nullptr;
        return std::make_unique<QtCuePlayer>(std::move(*pcm));
    };
}

} // namespace lumavoce
