#pragma once

// Labels that show outside text (titles, authors, snippets, notices) character for character:
// plain text format and no link activation, so "<b>x</b>" shows as those eight characters.

#include <QLabel>

namespace lumavoce {

QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Turns an existing label into a plain one and sets its text.
void setPlainLabelText(QLabel& label, const QString& text);

} // namespace lumavoce
