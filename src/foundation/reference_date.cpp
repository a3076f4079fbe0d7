/*
 * Shifts between milliseconds since 1970 and fractional seconds since 2001, rounding only on the
 * way back.
 */
#include "foundation/reference_date.h"

#include <cmath>

namespace lumavoce {

double secondsSinceReferenceDate(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0 - referenceDateOffsetSeconds;
}

std::optional<QDateTime> dateFromSecondsSinceReferenceDate(double seconds)
{
    const double milliseconds = std::round((seconds + referenceDateOffsetSeconds) * 1000.0);
    constexpr double limit = 9223372036854775808.0; // 2^63
    // 2^63 itself is refused but -2^63 is accepted, as in qint64; casting a double outside that
    // range would be undefined.
    if (!std::isfinite(milliseconds) || milliseconds >= limit || milliseconds < -limit)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
}

} // namespace lumavoce
