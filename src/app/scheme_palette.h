#pragma once

// The windows' light and dark palettes, and whether a palette reads as dark.

#include <QPalette>

namespace lumavoce {

QPalette schemePalette(bool dark);
// Whether the palette's window colour is dark (the platform's palette when the desktop portal
// says nothing).
bool paletteIsDark(const QPalette& palette);

} // namespace lumavoce
