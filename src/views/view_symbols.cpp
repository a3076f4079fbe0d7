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

// Black strokes rendered into a layer, then the layer tinted: the SVGs stay colour-free.
QImage tintedSymbol(const QString& name, const QSizeF& size, qreal ratio, const QColor& color)
{
    QSvgRenderer renderer(symbolResourcePath(name));
    if (!renderer.isValid())
        return {};
    QImage layer(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter layerPainter(&layer);
    layerPainter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&layerPainter, QRectF(QPointF(0, 0), size));
    layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    layerPainter.fillRect(QRectF(QPointF(0, 0), size), color);
    return layer;
}

QSizeF naturalSize(const QString& name)
{
    QSvgRenderer renderer(symbolResourcePath(name));
    return renderer.defaultSize().isEmpty() ? QSizeF(24, 24) : QSizeF(renderer.defaultSize());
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
    if (!onGuiThread()) {
        const QSizeF fitted = naturalSize(name).scaled(rect.size(), Qt::KeepAspectRatio);
        const QImage layer = tintedSymbol(name, fitted, ratio, color);
        if (!layer.isNull())
            painter.drawImage(QPointF(rect.center().x() - fitted.width() / 2, rect.center().y() - fitted.height() / 2),
                              layer);
        return;
    }
    const QString key = QStringLiteral("lumavoce-symbol:%1:%2x%3@%4:%5")
                            .arg(name)
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(ratio)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        const QSizeF fitted = naturalSize(name).scaled(rect.size(), Qt::KeepAspectRatio);
        const QImage layer = tintedSymbol(name, fitted, ratio, color);
        if (layer.isNull())
            return;
        pixmap = QPixmap::fromImage(layer);
        QPixmapCache::insert(key, pixmap);
    }
    const QSizeF fitted = pixmap.deviceIndependentSize();
    painter.drawPixmap(QPointF(rect.center().x() - fitted.width() / 2, rect.center().y() - fitted.height() / 2),
                       pixmap);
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
