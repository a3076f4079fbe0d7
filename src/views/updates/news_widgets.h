#pragma once

// Small pieces shared by the banner, the card and the pane: labels that show channel text
// verbatim in a text style, the symbol-only dismiss button and the link-styled button.

#include "views/toolkit/text_styles.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace lumavoce {

// A plain-text, word-wrapping label in `style`.
QLabel* newsLabel(TextStyle style, QFont::Weight weight, QWidget* parent = nullptr);
QLabel* newsLabel(TextStyle style, QWidget* parent = nullptr);

// Gives the label the secondary text colour of `palette` (call again when the palette changes).
void tintSecondary(QLabel& label, const QPalette& palette);

// A borderless button showing only the "xmark" symbol, named for assistive technology.
QToolButton* dismissButton(const QString& accessibleName, QWidget* parent = nullptr);
// Redraws its symbol in the palette's colours.
void refreshDismissButton(QToolButton& button);

// A button drawn as a link in the palette's link colour.
QPushButton* linkButton(const QString& text, QWidget* parent = nullptr);

} // namespace lumavoce
