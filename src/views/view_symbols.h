#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace lumavoce {

// The views' symbols: SVG files of our own under ":/symbols/<name>.svg", drawn in black and
// tinted when painted. Names say what the symbol shows ("book-closed", "page-text", "gear", ...).
QString symbolResourcePath(const QString& name);

// Paints the symbol fitted into `rect` (aspect kept, centred) in `color`.
void paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);

// The symbol as a pixmap of `size` device-independent pixels at `devicePixelRatio`.
QPixmap symbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// An icon with the symbol in `color` for the normal state, `disabledColor` when disabled and
// `selectedColor` (when valid) on a selected row.
QIcon symbolIcon(const QString& name, const QColor& color, const QColor& disabledColor, int size = 16,
                 const QColor& selectedColor = QColor());

} // namespace lumavoce
