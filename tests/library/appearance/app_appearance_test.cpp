/*
 * Pins the raw string of each appearance and the order in which the cases are listed, and checks
 * that each string parses back to its case.
 */
#include "library/appearance/app_appearance.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(AppAppearance, RawValuesRoundTripInCaseOrderAndNothingElseParses)
{
    const QStringList raw{QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")};
    const QList<AppAppearance> cases = allAppAppearances();
    ASSERT_EQ(cases.size(), raw.size());
    for (qsizetype index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(rawValue(cases[index]), raw[index]);
        EXPECT_EQ(appAppearance(raw[index]), cases[index]);
    }
    // System and DARK differ from accepted values only in their capitals.
    for (const char* other : {"System", "DARK", "", "auto"})
        EXPECT_EQ(appAppearance(QString::fromLatin1(other)), std::nullopt) << other;
}

} // namespace
} // namespace lumavoce
