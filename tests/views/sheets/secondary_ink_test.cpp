#include "views/sheets/sheet_text.h"

#include "views/toolkit/text_styles.h"
#include "views/view_palette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace lumavoce {
namespace {

// The darkest or lightest pixel of a label's rendering: its text.
QColor inkOf(QLabel& label, bool dark)
{
    const QImage image = label.grab().toImage();
    QColor ink = image.pixelColor(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (dark ? colour.lightness() > ink.lightness() : colour.lightness() < ink.lightness())
                ink = colour;
        }
    return ink;
}

// A label in the secondary colour keeps it through live switches of its window's scheme, either
// way, selectable or not: it never keeps the ink of the scheme it was made in.
TEST(SecondaryInk, FollowsEveryLiveSwitchOfTheScheme)
{
    QWidget window;
    window.setPalette(viewPalette(ViewScheme::light));
    auto* column = new QVBoxLayout(&window);
    QLabel* plain = new QLabel(QStringLiteral("Your books, at your own pace."), &window);
    useSecondaryColor(*plain);
    QLabel* selectable = selectableLabel(QStringLiteral("Saved locally on this computer."), &window);
    useSecondaryColor(*selectable);
    column->addWidget(plain);
    column->addWidget(selectable);
    window.show();
    QApplication::processEvents();

    for (const ViewScheme scheme : {ViewScheme::dark, ViewScheme::light, ViewScheme::dark}) {
        window.setPalette(viewPalette(scheme));
        QApplication::processEvents();
        const bool dark = scheme == ViewScheme::dark;
        const QColor expected = secondaryTextColor(viewPalette(scheme));
        for (QLabel* label : {plain, selectable}) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), expected) << dark;
            // The text drawn is light on dark and dark on light.
            const QColor ink = inkOf(*label, dark);
            EXPECT_EQ(ink.lightness() > 128, dark) << label->text().toStdString() << " " << ink.name().toStdString();
        }
    }
}

} // namespace
} // namespace lumavoce
