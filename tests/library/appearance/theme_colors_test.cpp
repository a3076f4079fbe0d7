/*
 * Pins the red, green, blue and alpha components of three background colours, each in a light and
 * a dark variant, on a scale from 0 to 1.
 */
#include "library/appearance/theme_colors.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(ThemeColors, EachVariantHasItsComponentsAndThePanelIsSeeThroughOnlyWhenLight)
{
    struct Case {
        const char* name;
        QColor color;
        double red, green, blue, alpha;
    };
    const Case cases[] = {
        {"library light", libraryBackgroundColor(false), 239 / 255.0, 244 / 255.0, 248 / 255.0, 1},
        {"library dark", libraryBackgroundColor(true), 0.075, 0.075, 0.075, 1},
        {"reader light", readerBackgroundColor(false), 250 / 255.0, 249 / 255.0, 245 / 255.0, 1},
        {"reader dark", readerBackgroundColor(true), 0.085, 0.085, 0.085, 1},
        {"panel light", libraryPanelColor(false), 1, 1, 1, 0.62},
        {"panel dark", libraryPanelColor(true), 0.13, 0.13, 0.13, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color, c.color.toRgb()) << c.name; // plain RGB, not extended
        // QColor keeps 16 bits a channel, so a stored value can be off by about 0.000008. The
        // tolerance of 0.00002 allows for that, yet a change of one 8-bit step, about 0.004, still
        // fails.
        EXPECT_NEAR(c.color.redF(), c.red, 2e-5) << c.name;
        EXPECT_NEAR(c.color.greenF(), c.green, 2e-5) << c.name;
        EXPECT_NEAR(c.color.blueF(), c.blue, 2e-5) << c.name;
        EXPECT_NEAR(c.color.alphaF(), c.alpha, 2e-5) << c.name;
    }
}

} // namespace
} // namespace lumavoce
