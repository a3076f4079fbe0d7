/*
 * Checks that dates and seconds counted from a fixed reference moment convert both ways to the
 * same millisecond, and that unusable seconds yield no date.
 */
#include "foundation/reference_date.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumavoce {
namespace {

TEST(ReferenceDate, StoredSecondsRoundTripAndRefuseWhatNamesNoTime)
{
    const QDateTime reference = QDateTime::fromMSecsSinceEpoch(978307200000, Qt::UTC);
    EXPECT_EQ(secondsSinceReferenceDate(reference), 0.0);
    EXPECT_EQ(dateFromSecondsSinceReferenceDate(0.0), reference);
    // Millisecond times survive the trip through seconds with fraction.
    for (qint64 ms : {qint64(1767225600123), qint64(1767225600999), qint64(1), qint64(-86400001)}) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        EXPECT_EQ(dateFromSecondsSinceReferenceDate(secondsSinceReferenceDate(time)), time) << ms;
    }
    // 9.3e15 is finite, yet as milliseconds it is 9.3e18, above the qint64 maximum of about
    // 9.22e18, so a check for infinity and NaN would miss it.
    for (double bad :
         {1e300, -1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 9.3e15})
        EXPECT_FALSE(dateFromSecondsSinceReferenceDate(bad)) << bad;
}

} // namespace
} // namespace lumavoce
