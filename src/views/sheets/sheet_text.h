#pragma once

// Small text helpers the two sheets share: selectable plain labels, and the secondary and error
// colours of the palette in use.

#include <QColor>
#include <QPalette>
#include <QString>

class QLabel;
class QWidget;

namespace lumavoce {

// A plain label (markup shown as written) that wraps and whose text can be selected and copied.
QLabel* selectableLabel(const QString& text, QWidget* parent = nullptr);

// Paints the label's text in the secondary colour of the palette it inherits, again at every
// change of that palette (a live switch of the scheme), so it never keeps the other scheme's ink.
void useSecondaryColor(QLabel& label);

// The error red, brighter over a dark palette so it stays readable.
QColor errorTextColor(const QPalette& palette);

} // namespace lumavoce
