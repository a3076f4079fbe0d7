#pragma once

// An EPUB extractor on a serial worker of its own: the way the document extractor and the
// author lookup reach EPUB files, each with its own instance, so author lookups never wait
// behind an extraction.
//
// Threads: create, use and destroy on one thread that runs a Qt event loop. The sources handed
// out refer to this object: keep it alive as long as they are used.

#include "documents/epub/epub_extractor.h"
#include "documents/extraction/document_author_metadata.h"
#include "documents/extraction/document_extractor.h"
#include "foundation/serial_worker.h"

namespace lumavoce {

class EPUBExtractorWorker {
public:
    EPUBExtractorWorker();
    explicit EPUBExtractorWorker(EPUBExtractor extractor);

    QCoro::Task<Result<EPUBPublication, EPUBExtractionError>> extract(QString path, QUuid documentID,
                                                                      QString fallbackTitle, CancellationToken token);
    // The package document's metadata only.
    QCoro::Task<Result<EPUBMetadata, EPUBExtractionError>> packageMetadata(QString path, QString fallbackTitle,
                                                                           CancellationToken token);

    EPUBPublicationSource publicationSource();
    EPUBPackageMetadataSource packageMetadataSource();

private:
    EPUBExtractor m_extractor;
    // Last: destroying the worker finishes queued jobs while the extractor still exists.
    SerialWorker m_worker;
};

} // namespace lumavoce
