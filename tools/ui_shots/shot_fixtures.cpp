#include "shot_fixtures.h"

#include "support/epub/epub_test_book.h"
#include "support/pdf/pdf_test_writer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>

namespace lumavoce::shots {

namespace {

QUrl writeFile(const QString& folder, const QUuid& id, const char* extension, const QByteArray& bytes)
{
    const QString fileName = id.toString(QUuid::WithoutBraces).toLower() + QLatin1Char('.') + QLatin1String(extension);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return QUrl::fromLocalFile(path);
}

} // namespace

QUrl writePDFBook(const QString& folder, const QUuid& id, const QString& title, const QColor& band)
{
    testing::PDFTestPage page;
    page.mediaBox = {0, 0, 420, 595};
    page.runs.push_back({title, 40, 290, 34, "Times-Bold", 0.1, 0.1, 0.15});
    page.runs.push_back({QStringLiteral("A Novel"), 40, 255, 18, "Times-Italic", 0.3, 0.3, 0.3});
    page.rawContent = QStringLiteral("q %1 %2 %3 rg 0 340 420 190 re f Q")
                          .arg(band.redF())
                          .arg(band.greenF())
                          .arg(band.blueF())
                          .toLatin1();
    testing::PDFTestDocument document;
    document.pages.push_back(page);
    return writeFile(folder, id, "pdf", document.build());
}

QUrl writeEPUBBook(const QString& folder, const QUuid& id, const QString& title, const QImage& cover)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    const QByteArray manifest =
        testing::epubItem("cover", "cover.png", "image/png", "cover-image") + testing::epubItem("c1", "c1.xhtml");
    const QByteArray metadata = "<dc:title>" + title.toHtmlEscaped().toUtf8()
        + "</dc:title><dc:language>en</dc:language><meta name=\"cover\" content=\"cover\"/>";
    testing::EPUBTestBook book;
    book.add("OEBPS/content.opf", testing::epubPackage(manifest, "<itemref idref=\"c1\"/>", metadata))
        .add("OEBPS/c1.xhtml", testing::xhtmlDocument("<p>Once upon a time.</p>"))
        .add("OEBPS/cover.png", png);
    return writeFile(folder, id, "epub", book.build());
}

QImage paintedCover(QSize size, const QColor& color, const QString& title)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = std::min(size.width(), size.height()) / 20.0;
    painter.setPen(QPen(QColor(255, 255, 255, 200), unit * 0.4));
    painter.drawRect(QRectF(unit, unit, size.width() - 2 * unit, size.height() - 2 * unit));
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setBold(true);
    // The largest size at which the wrapped title stays inside the frame: a long word does not
    // wrap, so it would otherwise run over the frame's sides.
    const QRectF inside(2 * unit, 2 * unit, size.width() - 4 * unit, size.height() - 4 * unit);
    for (double pixels = unit * 2.2; pixels >= unit * 0.8; pixels -= unit * 0.1) {
        font.setPixelSize(int(pixels));
        const QRectF needed = QFontMetricsF(font).boundingRect(inside, Qt::AlignCenter | Qt::TextWordWrap, title);
        if (needed.width() <= inside.width() && needed.height() <= inside.height())
            break;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(inside, Qt::AlignCenter | Qt::TextWordWrap, title);
    return image;
}

qint64 fileSize(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).size();
}

} // namespace lumavoce::shots
