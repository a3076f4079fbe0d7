#pragma once

// Who wrote a book, for the library: a PDF's Author attribute or an EPUB's creators, as one short
// display text, or nothing when the metadata is missing, damaged, hostile or too long. Never
// fails: every problem, cancellation included, answers nothing.
//
// Threads: create, use and destroy on one thread that runs a Qt event loop. PDF files are read
// and parsed on this object's own serial worker; EPUB packages are opened through
// `EPUBPackageMetadataSource` on the EPUB extractor's worker, so lookups never wait behind the
// document extractor.

#include "documents/epub/model/epub_extraction_error.h"
#include "documents/epub/model/epub_publication.h"
#include "documents/managed_document.h"
#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/serial_worker.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lumavoce {

// Opens the package document of the EPUB at a path (with a fallback title) and gives its
// metadata.
using EPUBPackageMetadataSource = std::function<QCoro::Task<Result<EPUBMetadata, EPUBExtractionError>>(
    QString path, QString fallbackTitle, CancellationToken token)>;

class DocumentAuthorMetadata {
public:
    static constexpr qsizetype maximumAuthorUTF16Units = 2048;
    static constexpr qsizetype maximumCreators = 64;

    explicit DocumentAuthorMetadata(EPUBPackageMetadataSource epubPackages);

    QCoro::Task<std::optional<QString>> author(ManagedDocument document, CancellationToken token = {});

    // The creators, in package order, as one line of distinct names joined by ", ".
    static std::optional<QString> authorText(const QStringList& creators);

    // The PDF branch: the managed copy is checked and read through one descriptor. Blocks.
    static std::optional<QString> pdfAuthor(const ManagedDocument& document, const CancellationToken& token = {});
    // The author of the PDF file at a path, read through the safe-file helper. Blocks.
    static std::optional<QString> pdfAuthor(const QString& path, const CancellationToken& token = {});

    // The text cut at white space, empty pieces dropped, joined with one space.
    static QString normalizedWhitespace(const QString& text);

private:
    EPUBPackageMetadataSource m_epubPackages;
    SerialWorker m_worker;
};

} // namespace lumavoce
