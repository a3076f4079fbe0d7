#pragma once

// The one table of the text styles the views use, with their sizes in device-independent pixels
// and their default weights, the secondary and tertiary text colours and the two background
// materials. The sans-serif styles use the application font's family; the reader's serif face is
// fontconfig's "serif" (DejaVu Serif where setup installed it).

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QString>

namespace lumavoce {

enum class TextStyle {
    largeTitle,
    title1,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2
};

struct TextStyleEntry {
    TextStyle style;
    QString name;
    qreal pixelSize;
    QFont::Weight weight;
};

// Every style, largest first.
const QList<TextStyleEntry>& textStyleTable();
const TextStyleEntry& textStyleEntry(TextStyle style);

// The style's font in its own weight, or in `weight`.
QFont textFont(TextStyle style);
QFont textFont(TextStyle style, QFont::Weight weight);
// The same with tabular (monospaced) digits, for times and counters.
QFont monospacedDigitFont(TextStyle style, QFont::Weight weight = QFont::Normal);

// The family fontconfig resolves "serif" to.
QString serifFamily();
QFont serifFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// Label colours of lower emphasis, over the palette's text colour.
QColor secondaryTextColor(const QPalette& palette);
QColor tertiaryTextColor(const QPalette& palette);

// Fills of panels that sit over content: `regular` mostly opaque, `translucent` lighter.
enum class Material { regular, translucent };
QColor materialColor(Material material, const QPalette& palette);

} // namespace lumavoce
