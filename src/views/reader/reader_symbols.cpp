#include "views/reader/reader_symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lumavoce {

namespace {

void drawSymbol(QPainter& painter, ReaderSymbol symbol, const QColor& color, qreal size)
{
    QPen pen(color, size / 11.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal unit = size / 18.0;
    switch (symbol) {
    case ReaderSymbol::contents:
        for (int line = 0; line < 3; ++line) {
            const qreal y = (4.5 + line * 4.5) * unit;
            painter.setBrush(color);
            painter.drawEllipse(QPointF(3.5 * unit, y), 1.2 * unit, 1.2 * unit);
            painter.setBrush(Qt::NoBrush);
            painter.drawLine(QPointF(7 * unit, y), QPointF(15.5 * unit, y));
        }
        break;
    case ReaderSymbol::find:
        painter.drawEllipse(QPointF(7.5 * unit, 7.5 * unit), 5 * unit, 5 * unit);
        painter.drawLine(QPointF(11.2 * unit, 11.2 * unit), QPointF(15.5 * unit, 15.5 * unit));
        break;
    case ReaderSymbol::warning:
        painter.drawEllipse(QPointF(9 * unit, 9 * unit), 7 * unit, 7 * unit);
        painter.drawLine(QPointF(9 * unit, 5 * unit), QPointF(9 * unit, 10 * unit));
        painter.setBrush(color);
        painter.drawEllipse(QPointF(9 * unit, 13 * unit), 0.6 * unit, 0.6 * unit);
        break;
    case ReaderSymbol::book: {
        QPainterPath path;
        path.moveTo(9 * unit, 4.5 * unit);
        path.cubicTo(6.5 * unit, 3 * unit, 4 * unit, 3 * unit, 2 * unit, 3.5 * unit);
        path.lineTo(2 * unit, 14.5 * unit);
        path.cubicTo(4 * unit, 14 * unit, 6.5 * unit, 14 * unit, 9 * unit, 15.5 * unit);
        path.cubicTo(11.5 * unit, 14 * unit, 14 * unit, 14 * unit, 16 * unit, 14.5 * unit);
        path.lineTo(16 * unit, 3.5 * unit);
        path.cubicTo(14 * unit, 3 * unit, 11.5 * unit, 3 * unit, 9 * unit, 4.5 * unit);
        path.lineTo(9 * unit, 15.5 * unit);
        painter.drawPath(path);
        break;
    }
    case ReaderSymbol::returnToAudio:
        painter.drawLine(QPointF(2 * unit, 5 * unit), QPointF(10 * unit, 5 * unit));
        painter.drawLine(QPointF(2 * unit, 9 * unit), QPointF(8 * unit, 9 * unit));
        painter.drawLine(QPointF(2 * unit, 13 * unit), QPointF(8 * unit, 13 * unit));
        painter.setBrush(color);
        {
            QPainterPath arrow;
            arrow.moveTo(11 * unit, 8 * unit);
            arrow.lineTo(16 * unit, 11 * unit);
            arrow.lineTo(11 * unit, 14 * unit);
            arrow.closeSubpath();
            painter.drawPath(arrow);
        }
        break;
    }
}

} // namespace

QIcon readerSymbolIcon(ReaderSymbol symbol, const QColor& color, int size)
{
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(int(size * scale), int(size * scale));
        pixmap.fill(Qt::transparent);
        pixmap.setDevicePixelRatio(scale);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawSymbol(painter, symbol, color, size);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace lumavoce
