/*
 * Pins the order in which the sort orders are listed and the text each one is stored as, and
 * checks that text and value convert both ways while other case, stray spaces or empty text give
 * nullopt.
 */
#include "library/order/library_sort_order.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(LibrarySortOrder, RawValuesRoundTripInCaseOrderAndNothingElseParses)
{
    const QStringList raw{QStringLiteral("recent"), QStringLiteral("title"), QStringLiteral("added"),
                          QStringLiteral("manual")};
    const QList<LibrarySortOrder> cases = allLibrarySortOrders();
    // Has to stop the test on a mismatch, because the loop indexes both lists.
    ASSERT_EQ(cases.size(), raw.size());
    for (qsizetype index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(rawValue(cases[index]), raw[index]);
        EXPECT_EQ(librarySortOrder(raw[index]), cases[index]);
    }
    for (const char* other : {"Recent", "TITLE", "", " added", "manual "})
        EXPECT_EQ(librarySortOrder(QString::fromLatin1(other)), std::nullopt) << other;
}

} // namespace
} // namespace lumavoce
