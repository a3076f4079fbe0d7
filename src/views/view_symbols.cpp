#include "views/view_symbols.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace lumavoce {

QString symbolResourcePath(const QString& name)
{
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

void paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color)
{
    if (rect.isEmpty())
        return;
    QSvgRenderer renderer(symbolResourcePath(name));
    if (!renderer.isValid())
        return;
    // Render black strokes into a layer, then tint the layer: the SVGs stay colour-free.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSizeF natural = renderer.defaultSize().isEmpty() ? QSizeF(24, 24) : QSizeF(renderer.defaultSize());
    QSizeF fitted = natural.scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center().x() - fitted.width() / 2, rect.center().y() - fitted.height() / 2, fitted.width(),
                        fitted.height());
    QImage layer(QSize(int(std::ceil(target.width() * ratio)), int(std::ceil(target.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&layerPainter, QRectF(QPointF(0, 0), target.size()));
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        layerPainter.fillRect(QRectF(QPointF(0, 0), target.size()), color);
    }
    painter.drawImage(target.topLeft(), layer);
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, name, QRectF(0, 0, size, size), color);
    return pixmap;
}

QIcon symbolIcon(const QString& name, const QColor& color, const QColor& disabledColor, int size,
                 const QColor& selectedColor)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(symbolPixmap(name, size, color, ratio), QIcon::Normal);
        icon.addPixmap(symbolPixmap(name, size, disabledColor, ratio), QIcon::Disabled);
        if (selectedColor.isValid())
            icon.addPixmap(symbolPixmap(name, size, selectedColor, ratio), QIcon::Selected);
    }
    return icon;
}

} // namespace lumavoce
