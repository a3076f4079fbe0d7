#pragma once

// Small EPUBs for tests: the usual documents as text, and an archive writer that puts the
// stored "mimetype" entry first and deflates the rest. Each piece can be replaced to build a
// broken book.

#include "support/epub/zip_writer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace lumavoce::testing {

QByteArray epubContainer(const QByteArray& packagePath = "OEBPS/content.opf");

// A package document: `metadata` inside <metadata> (a dc:title and dc:language when empty),
// `manifest` items and `spine` itemrefs as written, `spineAttributes` on <spine>.
QByteArray epubPackage(const QByteArray& manifest, const QByteArray& spine, const QByteArray& metadata = {},
                       const QByteArray& spineAttributes = {}, const QByteArray& afterSpine = {});

// <item id=... href=... media-type=... [properties=...]/>
QByteArray epubItem(const QByteArray& id, const QByteArray& href, const QByteArray& mediaType = "application/xhtml+xml",
                    const QByteArray& properties = {});

// An XHTML content document with the given body (and optional head content).
QByteArray xhtmlDocument(const QByteArray& body, const QByteArray& head = {});

// The entries of a book after "mimetype" (stored, first) and "META-INF/container.xml".
struct EPUBTestBook {
    QList<ZipTestEntry> entries;
    QByteArray container = epubContainer();
    bool writeMimetype = true;

    EPUBTestBook& add(const QByteArray& path, const QByteArray& content);
    EPUBTestBook& addStored(const QByteArray& path, const QByteArray& content);
    QByteArray build() const;
};

// A book kept as a folder of plain files (tests/fixtures/epub/...), packed: "mimetype" first and
// stored, every other file in path order and compressed. Empty when the folder cannot be read.
QByteArray packEPUBFolder(const QString& folder);

// A one-chapter book whose chapter body is `body`.
QByteArray simpleEPUB(const QByteArray& body);

} // namespace lumavoce::testing
