#pragma once

// Points in time as stored in JSON files: seconds since 2001-01-01 00:00:00 UTC, with fraction.

#include <QDateTime>

#include <optional>

namespace lumavoce {

// Seconds between 1970-01-01 and 2001-01-01 (UTC), the epoch of stored points in time.
inline constexpr double referenceDateOffsetSeconds = 978307200.0;

// The stored number of a time (millisecond precision).
double secondsSinceReferenceDate(const QDateTime& time);

// The time a stored number names, to the nearest millisecond; nothing for a number that is not
// finite or lies beyond what 64-bit milliseconds since 1970 hold (a number read from a file may
// be anything).
std::optional<QDateTime> dateFromSecondsSinceReferenceDate(double seconds);

} // namespace lumavoce
