#pragma once

// Labels that show outside text (titles, authors, snippets, notices) character for character:
// plain text format and no link activation, so "<b>x</b>" shows as those eight characters.

#include <QLabel>

namespace lumavoce {

QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Turns an existing label into a plain one and sets its text.
void setPlainLabelText(QLabel& label, const QString& text);

// The text with invisible break chances (U+200B) after the separators of file names ("_", "-",
// ".", "/") and inside any run of more than 24 characters without a break, so a word-wrapped
// label wraps a long file name instead of growing past its window or being cut.
QString wrappableText(const QString& text);

} // namespace lumavoce
