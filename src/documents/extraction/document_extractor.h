#pragma once

// The one entry of extraction: routes a managed copy by its kind to the PDF extractor or to the
// EPUB extractor, turns an EPUB publication into pages, and gives an ExtractedDocument or the
// specific error of the step that refused it.
//
// The EPUB extractor is reached through `EPUBPublicationSource`, which runs the extraction on
// that extractor's own serial worker. The document extractor does not itself check the managed
// file; callers that need the library's check call isValidManagedFile first.
//
// Threads: create, use and destroy on one thread that runs a Qt event loop; the work runs on
// the extractors' workers and on this extractor's own worker (the EPUB conversion).

#include "documents/document_import_error.h"
#include "documents/epub/model/epub_extraction_error.h"
#include "documents/epub/model/epub_publication.h"
#include "documents/extracted_document.h"
#include "documents/managed_document.h"
#include "documents/pdf/pdf_extractor.h"
#include "documents/pdf_extraction_error.h"
#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/serial_worker.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <variant>

namespace lumavoce {

using DocumentExtractionError =
    std::variant<DocumentImportError, PDFExtractionError, EPUBExtractionError, CancellationError>;

QString message(const DocumentExtractionError& error);

// Extracts the publication at a file path for a document identifier, with a fallback title.
using EPUBPublicationSource = std::function<QCoro::Task<Result<EPUBPublication, EPUBExtractionError>>(
    QString path, QUuid documentID, QString fallbackTitle, CancellationToken token)>;

class DocumentExtractor {
public:
    DocumentExtractor(std::shared_ptr<PDFExtractor> pdfExtractor, EPUBPublicationSource epubExtractor);

    // With `pdfLayout`, a PDF's extraction also measures what the reader's presentation needs of
    // its layout (pdf_measured_layout.h) while it reads the pages.
    QCoro::Task<Result<ExtractedDocument, DocumentExtractionError>> extract(
        ManagedDocument document, CancellationToken token = {}, std::shared_ptr<PDFMeasuredLayout> pdfLayout = {});

    // An EPUB publication as pages (see the class comment); pure, runs on the caller's thread.
    static Result<ExtractedDocument, EPUBExtractionError> extractedDocument(const EPUBPublication& publication,
                                                                            const ManagedDocument& document);

private:
    std::shared_ptr<PDFExtractor> m_pdfExtractor;
    EPUBPublicationSource m_epubExtractor;
    SerialWorker m_worker;
};

} // namespace lumavoce
