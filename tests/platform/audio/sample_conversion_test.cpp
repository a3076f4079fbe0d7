#include "platform/audio/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace lumavoce {
namespace {

template<typename T>
T decode(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

TEST(SampleConversionTest, OutOfRangeSamplesClampToFullScaleNeverWrap)
{
    struct Case {
        float sample;
        qint16 int16;
        qint32 int32;
        quint8 uint8;
        float float32;
    };
    const Case cases[] = {
        {1.5f, 32767, 2147483647, 255, 1.0f},
        {-1.5f, -32768, -2147483647 - 1, 0, -1.0f},
        {1.0f, 32767, 2147483647, 255, 1.0f},
        {-1.0f, -32768, -2147483647 - 1, 0, -1.0f},
        {0.0f, 0, 0, 128, 0.0f},
        {std::numeric_limits<float>::infinity(), 32767, 2147483647, 255, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 128, 0.0f},
    };
    for (const Case& c : cases) {
        char out[4];
        encodeSample(c.sample, SampleEncoding::int16, out);
        EXPECT_EQ(decode<qint16>(out), c.int16) << c.sample;
        encodeSample(c.sample, SampleEncoding::int32, out);
        EXPECT_EQ(decode<qint32>(out), c.int32) << c.sample;
        encodeSample(c.sample, SampleEncoding::uint8, out);
        EXPECT_EQ(decode<quint8>(out), c.uint8) << c.sample;
        encodeSample(c.sample, SampleEncoding::float32, out);
        EXPECT_EQ(decode<float>(out), c.float32) << c.sample;
    }
}

TEST(SampleConversionTest, RateAndChannelChangesKeepDuration)
{
    struct Case {
        int rate;
        int channels;
    };
    for (const Case c : {Case{48000, 2}, Case{44100, 2}, Case{16000, 1}, Case{24000, 6}}) {
        SampleConverter converter(24000, OutputLayout{c.rate, c.channels, SampleEncoding::float32});
        qint64 next = 0;
        // A ramp, so that interpolated values can be checked against the source time.
        const auto source = [&next](float* out, qsizetype count) {
            for (qsizetype i = 0; i < count; ++i, ++next)
                out[i] = float(next) / 24000.0f;
        };
        // One second in pieces of uneven size, as a device asks.
        const qsizetype total = c.rate;
        std::vector<float> out(std::size_t(total * c.channels));
        qsizetype done = 0;
        for (qsizetype piece : {qsizetype(1), qsizetype(333), qsizetype(4096)}) {
            while (done + piece <= total / 2) {
                converter.convert(source, reinterpret_cast<char*>(out.data() + done * c.channels), piece);
                done += piece;
            }
        }
        converter.convert(source, reinterpret_cast<char*>(out.data() + done * c.channels), total - done);
        EXPECT_NEAR(double(converter.pulledFrames()), 24000.0, 2.0) << c.rate << " Hz keeps one second";
        for (qsizetype frame : {qsizetype(0), total / 3, total - 1}) {
            const double expected = double(frame) / c.rate - 1.0 / 24000.0;
            for (int channel = 0; channel < c.channels; ++channel)
                EXPECT_NEAR(out[std::size_t(frame * c.channels + channel)], std::max(0.0, expected), 1.5 / 24000.0)
                    << c.rate << " Hz frame " << frame << " channel " << channel;
        }
    }
}

} // namespace
} // namespace lumavoce
