#pragma once

#include <QColor>
#include <QPalette>

class QApplication;

namespace lumavoce {

// The two colour schemes of every window.
enum class ViewScheme { light, dark };

// The Fusion palette of a scheme; defined here once for every window.
QPalette viewPalette(ViewScheme scheme);

// Applies the Fusion style and the scheme's palette to the whole application.
void applyViewLook(QApplication& application, ViewScheme scheme);

// Whether a palette is the dark one (its window colour is darker than its text).
bool isDarkPalette(const QPalette& palette);

} // namespace lumavoce
