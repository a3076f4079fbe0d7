#include "views/view_symbols.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QThread>

#include <cmath>

namespace lumavoce {

QString symbolResourcePath(const QString& name)
{
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

namespace {

// The symbol fitted into `size` (aspect kept), black strokes rendered into a layer and the layer
// tinted: the SVGs stay colour-free. Null when the symbol does not load.
QImage tintedSymbol(const QString& name, const QSizeF& size, qreal ratio, const QColor& color)
{
    QSvgRenderer renderer(symbolResourcePath(name));
    if (!renderer.isValid())
        return {};
    const QSizeF natural = renderer.defaultSize().isEmpty() ? QSizeF(24, 24) : QSizeF(renderer.defaultSize());
    const QSizeF fitted = natural.scaled(size, Qt::KeepAspectRatio);
    QImage layer(QSize(int(std::ceil(fitted.width() * ratio)), int(std::ceil(fitted.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&layerPainter, QRectF(QPointF(0, 0), fitted));
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        layerPainter.fillRect(QRectF(QPointF(0, 0), fitted), color);
    }
    return layer;
}

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

void paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color)
{
    if (rect.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Views repaint the same few symbols constantly (cards, transport, rows): parsing the SVG
    // again for every paint showed in scrolling. Pixmaps are cached on the GUI thread only.
    QPixmap pixmap;
    QImage layer;
    if (onGuiThread()) {
        const QString key = QStringLiteral("lumavoce-symbol:%1:%2x%3@%4:%5")
                                .arg(name)
                                .arg(rect.width())
                                .arg(rect.height())
                                .arg(ratio)
                                .arg(color.rgba(), 8, 16, QLatin1Char('0'));
        if (!QPixmapCache::find(key, &pixmap)) {
            layer = tintedSymbol(name, rect.size(), ratio, color);
            if (layer.isNull())
                return;
            pixmap = QPixmap::fromImage(layer);
            QPixmapCache::insert(key, pixmap);
        }
    } else {
        layer = tintedSymbol(name, rect.size(), ratio, color);
        if (layer.isNull())
            return;
    }
    const QSizeF fitted = pixmap.isNull() ? layer.deviceIndependentSize() : pixmap.deviceIndependentSize();
    const QPointF topLeft(rect.center().x() - fitted.width() / 2, rect.center().y() - fitted.height() / 2);
    if (pixmap.isNull())
        painter.drawImage(topLeft, layer);
    else
        painter.drawPixmap(topLeft, pixmap);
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
