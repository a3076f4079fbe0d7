/*
 * Computes the chime as float samples and wraps them as WAV bytes once, in the constructor. The
 * factory turns those bytes into a player on the first attempt, and that player is kept for later
 * ones. play() tries a second, new player when the first fails, and stop() only halts playback,
 * keeping the player.
 */
#include "playback/startup_sound.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumavoce {

namespace {

constexpr int chimeRate = 24000;
constexpr qsizetype chimeSamples = 24960;
constexpr double attackSeconds = 0.025;
constexpr double decayPerSecond = 6.2;
constexpr double fadeSeconds = 0.16;
constexpr double chimeSeconds = 1.04;
constexpr double secondToneStart = 0.145;
constexpr double firstToneFrequency = 3287.6829951670256;
constexpr double secondToneFrequency = 4142.2213296846785;

double partials(double w, double u)
{
    // Two quieter overtones at slightly uneven multiples of the base frequency give the tone a
    // bell-like colour.
    return std::sin(w * u) + 0.18 * std::sin(2.013 * w * u) + 0.055 * std::sin(3.977 * w * u);
}

double envelope(double u)
{
    // The cosine rises smoothly from 0 to 1 over the attack, which avoids a click, while the
    // exponential halves the level about every 0.11 s. Expects u to be at least 0.
    return (0.5 - 0.5 * std::cos(std::numbers::pi * std::min(u / attackSeconds, 1.0))) * std::exp(-decayPerSecond * u);
}

void appendLe32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void appendLe16(QByteArray& bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

} // namespace

QList<float> startupChimeSamples()
{
    QList<float> samples(chimeSamples);
    for (qsizetype i = 0; i < chimeSamples; ++i) {
        const double t = double(i) / chimeRate;
        const double first = envelope(t) * 0.053 * partials(firstToneFrequency, t);
        // The second tone runs on its own time, so its wave and its attack both start from zero
        // when it enters.
        const double u = t - secondToneStart;
        const double second = u >= 0 ? envelope(u) * 0.047 * partials(secondToneFrequency, u) : 0.0;
        // Full level until 0.88 s, then a smooth fall to silence at 1.04 s.
        const double r = (chimeSeconds - t) / fadeSeconds;
        const double fade = r >= 0 ? 0.5 - 0.5 * std::cos(std::numbers::pi * std::min(r, 1.0)) : 0.0;
        samples[i] = float(fade * (second + first));
    }
    return samples;
}

QByteArray startupChimeWav(const QList<float>& samples)
{
    // Two bytes per sample: 24960 samples make 49920 data bytes and a file of 49964.
    const quint32 dataBytes = quint32(2 * samples.size());
    QByteArray bytes;
    bytes.reserve(44 + qsizetype(dataBytes));
    bytes.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes.
    appendLe32(bytes, 36 + dataBytes);
    bytes.append("WAVEfmt ", 8);
    // The format fields have a fixed order: chunk size, PCM, one channel, sample rate, bytes per
    // second, bytes per frame, bits per sample.
    appendLe32(bytes, 16);
    appendLe16(bytes, 1);
    appendLe16(bytes, 1);
    appendLe32(bytes, chimeRate);
    appendLe32(bytes, 2 * chimeRate);
    appendLe16(bytes, 2);
    appendLe16(bytes, 16);
    bytes.append("data", 4);
    appendLe32(bytes, dataBytes);
    for (float sample : samples) {
        // Samples outside -1 to 1 are clipped before the conversion, as the scaled value must fit
        // 16 bits; -1 becomes -32767.
        const double v = sample;
        // std::round rounds halves away from zero.
        const qint16 value = v >= 1 ? 32767 : qint16(std::round(std::max(v, -1.0) * 32767));
        appendLe16(bytes, quint16(value));
    }
    return bytes;
}

StartupSound::StartupSound(CuePlayerFactory factory)
    : m_factory(std::move(factory))
    , m_wav(startupChimeWav(startupChimeSamples()))
{
}

StartupSound::~StartupSound()
{
    if (m_player)
        m_player->stop();
}

bool StartupSound::attempt()
{
    if (!m_player)
        m_player = m_factory ? m_factory(m_wav) : nullptr;
    // A missing factory, or one that returns no player, counts as a failed attempt.
    return m_player && m_player->playFromStart();
}

void StartupSound::play()
{
    // A chime already sounding is left to finish instead of starting over.
    if (m_player && m_player->isPlaying())
        return;
    if (attempt())
        return;
    // Dropping the player makes the next attempt() build a new one.
    m_player.reset();
    if (attempt())
        return;
    m_player.reset();
    ++m_failedPlaybackCount;
}

void StartupSound::stop()
{
    if (m_player)
        m_player->stop();
}

} // namespace lumavoce
