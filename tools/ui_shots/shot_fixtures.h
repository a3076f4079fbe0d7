#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace lumavoce::shots {

// Books written into a folder for screens that load real covers, named as the library names
// its managed copies ("<lower-case id>.pdf" or ".epub"). Each returns the file's URL (an empty
// URL when it could not be written).

// A one-page PDF whose page shows `title` large, over a coloured band, for a recognisable cover.
QUrl writePDFBook(const QString& folder, const QUuid& id, const QString& title, const QColor& band);
// An EPUB whose cover image is `cover` (written as PNG).
QUrl writeEPUBBook(const QString& folder, const QUuid& id, const QString& title, const QImage& cover);
// A painted cover picture of the given size: a colour field, a frame and the title.
QImage paintedCover(QSize size, const QColor& color, const QString& title);

qint64 fileSize(const QUrl& url);

} // namespace lumavoce::shots
