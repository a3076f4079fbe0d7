#pragma once

// Turns a managed EPUB file into an EPUBPublication: the file is read once through the safe
// file helper, opened with the strict ZIP reader, its container framing checked (mimetype,
// encryption and rights markers, container document), its package document read, and every
// spine document read by the XHTML content reader into one section, numbered in UTF-16 offsets
// of the section and of the whole publication. The cover and the table of contents come from
// the package's declarations. Nothing is repaired: the first deviation ends the work with an
// EPUBExtractionError.
//
// Every operation is synchronous and blocking, and keeps nothing between calls: run it on the
// caller's serial worker (one extraction at a time per instance). Inside one extraction the spine
// documents are read on up to `workers` threads of its own, and the result is the same
// for every count. Cancellation is checked at fixed points and inside the ZIP reader; a cancelled
// call gives EPUBExtractionError::cancelled.

#include "documents/epub/model/epub_configuration.h"
#include "documents/epub/model/epub_extraction_error.h"
#include "documents/epub/model/epub_publication.h"
#include "documents/epub/package/epub_navigation_parser.h"
#include "documents/epub/package/epub_package.h"
#include "documents/epub/xhtml/epub_xhtml_parser.h"
#include "documents/epub/zip/epub_zip_archive.h"
#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace lumavoce {

class EPUBExtractor {
public:
    using Configuration = EPUBExtractorConfiguration;

    // What opening a book gives: the archive, where its package document lies, and the package.
    struct PackageContext {
        EPUBZIPArchive archive;
        QString packagePath;
        EPUBPackage package;
    };

    // One built section and its anchors: fragment identifier to the section offset of the block
    // that carries it.
    struct BuiltSection {
        EPUBSection section;
        QHash<QString, qint64> anchors;
    };

    // How the whole file is read; the safe file helper unless a test substitutes one.
    using FileReader = std::function<Result<FileContents, SafeFileError>(const QString&, const FileReadOptions&)>;

    explicit EPUBExtractor(Configuration configuration = {}, FileReader readFile = {});

    const Configuration& configuration() const { return m_configuration; }

    // The whole publication of the managed file at `url` (a local file).
    Result<EPUBPublication, EPUBExtractionError> extract(const QUrl& url, const QUuid& documentID,
                                                         const QString& fallbackTitle,
                                                         const CancellationToken& cancellation = {}) const;

    // Reads and checks the file up to its package document (for metadata and cover lookups).
    Result<PackageContext, EPUBExtractionError> openPublicationPackage(
        const QUrl& url, const QString& fallbackTitle, const CancellationToken& cancellation = {}) const;

    // The declared cover, read; none when the book declares none or one of an image type that
    // is not accepted.
    Result<std::optional<EPUBCoverImage>, EPUBExtractionError> coverImage(
        const PackageContext& context, const CancellationToken& cancellation = {}) const;

    // The navigation document, else the NCX, read and parsed (no entries when the book declares
    // neither); it needs nothing from the sections.
    struct Navigation {
        QString path;
        QList<EPUBNavigationDraft> drafts;
        std::optional<QString> bodyMatterHref; // from the landmarks, as written
    };
    Result<Navigation, EPUBExtractionError> navigation(const PackageContext& context) const;

    // The table of contents from the navigation document, else the NCX, else empty; entries
    // are located in the sections through the two maps.
    Result<QList<EPUBTOCEntry>, EPUBExtractionError> tableOfContents(
        const PackageContext& context, const QUuid& documentID, const QHash<QString, qint64>& sectionIndexByPath,
        const QHash<QString, QHash<QString, qint64>>& anchorsByPath) const;
    Result<QList<EPUBTOCEntry>, EPUBExtractionError> tableOfContents(
        const Navigation& navigation, const QUuid& documentID, const QHash<QString, qint64>& sectionIndexByPath,
        const QHash<QString, QHash<QString, qint64>>& anchorsByPath) const;

    // Numbers a parsed spine document's blocks into a section starting at `globalStart` in the
    // publication text, checking what the content reader handed over. Safe from any thread.
    static Result<BuiltSection, EPUBExtractionError> buildSection(const EPUBParsedSection& parsed,
                                                                  const QUuid& documentID, qint64 sectionIndex,
                                                                  qint64 spineIndex, const QString& resourcePath,
                                                                  bool isLinear, qint64 globalStart,
                                                                  const std::optional<QString>& coverResourcePath,
                                                                  const Configuration& configuration);

private:
    Result<QByteArray, EPUBExtractionError> readArchiveFile(const QUrl& url) const;

    Configuration m_configuration;
    FileReader m_readFile;
};

// documentID (lower case) ":epub:" sectionIndex ":" start "-" end ":" kind, where the kind is
// "heading-<level>", "list-<depth>", "title", "subtitle" or "paragraph".
QString makeTextBlockID(const QUuid& documentID, qint64 sectionIndex, qint64 start, qint64 length,
                        const EPUBTextBlockRole& role);

// The archive's entry paths, each lower-cased.
QStringList lowercasedEntryPaths(const EPUBZIPArchive& archive);

} // namespace lumavoce
