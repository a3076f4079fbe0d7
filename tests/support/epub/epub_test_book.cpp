#include "support/epub/epub_test_book.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

namespace lumavoce::testing {

QByteArray epubContainer(const QByteArray& packagePath)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path=")"
        + packagePath + R"(" media-type="application/oebps-package+xml"/></rootfiles>
</container>
)";
}

QByteArray epubPackage(const QByteArray& manifest, const QByteArray& spine, const QByteArray& metadata,
                       const QByteArray& spineAttributes, const QByteArray& afterSpine)
{
    const QByteArray meta =
        metadata.isEmpty() ? QByteArray("<dc:title>Test Book</dc:title><dc:language>en</dc:language>") : metadata;
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">)"
        + meta + "</metadata>\n  <manifest>" + manifest + "</manifest>\n  <spine" + spineAttributes + ">" + spine
        + "</spine>" + afterSpine + "\n</package>\n";
}

QByteArray epubItem(const QByteArray& id, const QByteArray& href, const QByteArray& mediaType,
                    const QByteArray& properties)
{
    QByteArray item = "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + mediaType + "\"";
    if (!properties.isEmpty())
        item += " properties=\"" + properties + "\"";
    return item + "/>";
}

QByteArray xhtmlDocument(const QByteArray& body, const QByteArray& head)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">
<head><title>Chapter</title>)"
        + head + "</head>\n<body>" + body + "</body>\n</html>\n";
}

EPUBTestBook& EPUBTestBook::add(const QByteArray& path, const QByteArray& content)
{
    ZipTestEntry entry;
    entry.name = path;
    entry.content = content;
    entries.append(entry);
    return *this;
}

EPUBTestBook& EPUBTestBook::addStored(const QByteArray& path, const QByteArray& content)
{
    add(path, content);
    entries.last().method = 0;
    return *this;
}

QByteArray EPUBTestBook::build() const
{
    ZipTestArchive archive;
    if (writeMimetype) {
        ZipTestEntry mimetype;
        mimetype.name = "mimetype";
        mimetype.content = "application/epub+zip";
        mimetype.method = 0;
        archive.entries.append(mimetype);
    }
    if (!container.isEmpty()) {
        ZipTestEntry entry;
        entry.name = "META-INF/container.xml";
        entry.content = container;
        archive.entries.append(entry);
    }
    archive.entries.append(entries);
    return archive.build();
}

QByteArray packEPUBFolder(const QString& folder)
{
    const QDir root(folder);
    QStringList paths;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(root.relativeFilePath(it.next()));
    paths.sort();
    if (!paths.contains(QStringLiteral("mimetype")))
        return {};
    EPUBTestBook book;
    book.container.clear();
    book.writeMimetype = false;
    paths.removeAll(QStringLiteral("mimetype"));
    paths.prepend(QStringLiteral("mimetype"));
    for (const QString& path : paths) {
        QFile file(root.filePath(path));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        if (path == QLatin1String("mimetype"))
            book.addStored(path.toUtf8(), file.readAll());
        else
            book.add(path.toUtf8(), file.readAll());
    }
    return book.build();
}

QByteArray simpleEPUB(const QByteArray& body)
{
    EPUBTestBook book;
    book.add("OEBPS/content.opf", epubPackage(epubItem("c1", "c1.xhtml"), "<itemref idref=\"c1\"/>"));
    book.add("OEBPS/c1.xhtml", xhtmlDocument(body));
    return book.build();
}

} // namespace lumavoce::testing
