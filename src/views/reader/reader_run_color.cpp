#include "views/reader/reader_run_color.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

namespace {

constexpr double darkGround = 0.19;
// 0.05 plus the relative luminance of grey 0.19.
constexpr double groundContrastTerm = 0.0800741041465913;

double linear(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double mixed(double channel, double amount)
{
    return channel + (1 - channel) * amount;
}

bool passes(const ReaderTextColor& color, double alpha, double amount)
{
    auto composited = [&](double channel) { return alpha * mixed(channel, amount) + (1 - alpha) * darkGround; };
    const double luminance = 0.2126 * linear(composited(color.red)) + 0.7152 * linear(composited(color.green))
        + 0.0722 * linear(composited(color.blue));
    return (luminance + 0.05) / groundContrastTerm >= 4.5;
}

} // namespace

QColor readerRunColor(const ReaderTextColor& color, bool dark)
{
    if (!dark)
        return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
    const double alpha = std::max(color.alpha, 0.85);
    double amount = 0;
    if (!passes(color, alpha, 0)) {
        double low = 0;
        double high = 1;
        for (int round = 0; round < 20; ++round) {
            if (!(low < high))
                continue;
            const double mid = (low + high) / 2;
            if (passes(color, alpha, mid))
                high = mid;
            else
                low = mid;
        }
        amount = high;
    }
    return QColor::fromRgbF(float(mixed(color.red, amount)), float(mixed(color.green, amount)),
                            float(mixed(color.blue, amount)), float(alpha));
}

} // namespace lumavoce
