/*
 * Picks each colour by darkness: plain greys when dark, near-white tones when light.
 */
#include "library/appearance/theme_colors.h"

namespace lumavoce {

namespace {

QColor grey(float level)
{
    return QColor::fromRgbF(level, level, level, 1.0f);
}

} // namespace

QColor libraryBackgroundColor(bool dark)
{
    // fromRgbF takes channels from 0 to 1, hence the division: 239 / 255 is about 0.937.
    return dark ? grey(0.075f) : QColor::fromRgbF(239 / 255.0f, 244 / 255.0f, 248 / 255.0f, 1.0f);
}

QColor readerBackgroundColor(bool dark)
{
    return dark ? grey(0.085f) : QColor::fromRgbF(250 / 255.0f, 249 / 255.0f, 245 / 255.0f, 1.0f);
}

QColor libraryPanelColor(bool dark)
{
    return dark ? grey(0.13f) : QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.62f);
}

} // namespace lumavoce
