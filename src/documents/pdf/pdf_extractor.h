#pragma once

// Turns the managed copy of an imported PDF into an ExtractedDocument: one page per PDF page
// with its text, its place in the document's canonical text, its quality and, where the layout
// could be read, its blocks, footnotes, reading order and continuations. Refuses missing,
// damaged, protected, empty, too long, too large, image-only and badly laid out files.
//
// The file is read once through the safe-file helper and handed to the PDF layer as bytes.
// Extraction checks its cancellation token before the file is opened and between pages, so a
// long document can be stopped; a cancelled extraction gives CancellationError.
//
// Pages are read in page reader processes (`Configuration::pageReader`): a page that takes
// longer or more memory than allowed is abandoned and the extraction fails with
// `pageReadAbandoned`, whatever poppler was doing with it; a page over the PDF layer's work
// limit is not read at all and the extraction fails with `pageRefusedForSafety`.
//
// Threads: `extract` blocks and may run on any thread (it reads a long book's pages on a few
// threads of its own, at most `Configuration::workers`); `extractOnWorker` runs it on the
// extractor's own serial worker, one extraction at a time. Create and destroy the extractor on
// one thread. Destroying it abandons the page being read, so it never waits on poppler: the
// extraction under way and the ones still queued end with the cancellation error.

#include "documents/extracted_document.h"
#include "documents/managed_document.h"
#include "documents/pdf/pdf_measured_layout.h"
#include "documents/pdf_extraction_error.h"
#include "foundation/cancellation.h"
#include "foundation/ordered_parallel.h"
#include "foundation/result.h"
#include "foundation/serial_worker.h"
#include "platform/pdf/pdf_document.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <variant>

namespace lumavoce {

using PDFExtractionFailure = std::variant<PDFExtractionError, CancellationError>;

// The user's message of a failure (the cancellation's own text for a cancellation).
QString message(const PDFExtractionFailure& failure);

class PDFExtractor {
public:
    struct Configuration {
        qint64 maximumPageCount = 2000;
        // The summed UTF-16 length of all page texts (separators not counted).
        qint64 maximumExtractedUTF16Units = 20000000;
        // A mean page score below this refuses the document.
        double rejectBelowScore = 0.3;
        // Larger managed copies are not read (the import's own limit).
        qint64 maximumFileBytes = 104857600;
        // Threads that read pages at once, each with a reader of its own; 1 reads every page on
        // the calling thread.
        int workers = defaultParallelWorkers();
        // Each extra reader parses the document's structure again (a few milliseconds, and
        // about as much memory as the page tree, on a long book): a worker is added only for
        // this many pages after the first, so a short book stays on the reader it was opened with.
        qint64 pagesPerWorker = 16;
        // Page reader processes at most, shared by the workers (never more than `workers`): each
        // holds the document and poppler's state, and starting one costs more than reading a
        // page, while a page's own work in this process takes about as long as its read.
        int pageReaders = 2;
        // Limits of the page reader processes (their `stop` token is the extractor's own); nothing
        // reads the pages in this process, with no bound.
        std::optional<PDFPageReaderLimits> pageReader = PDFPageReaderLimits{};
    };

    PDFExtractor();
    explicit PDFExtractor(Configuration configuration);
    ~PDFExtractor();
    PDFExtractor(const PDFExtractor&) = delete;
    PDFExtractor& operator=(const PDFExtractor&) = delete;

    const Configuration& configuration() const { return m_configuration; }

    // With `layout`, also measures what the reader's presentation needs of each page while it is
    // read (left as it was when the extraction fails).
    Result<ExtractedDocument, PDFExtractionFailure> extract(const ManagedDocument& document,
                                                            const CancellationToken& token = {},
                                                            PDFMeasuredLayout* layout = nullptr) const;

    QCoro::Task<Result<ExtractedDocument, PDFExtractionFailure>> extractOnWorker(
        ManagedDocument document, CancellationToken token = {}, std::shared_ptr<PDFMeasuredLayout> layout = {});

    // The catalog's /Lang: none without one; a string of at most 1024 bytes gives its text
    // as the one declared tag; anything else one empty tag (unrecognised).
    static std::optional<DocumentLanguageMetadata> documentLanguageMetadata(const PDFDocument& document);

private:
    // `readOnWorkers` tells whether pages were read on worker threads.
    Result<ExtractedDocument, PDFExtractionFailure> extractPages(const ManagedDocument& document,
                                                                 const CancellationToken& token, bool& readOnWorkers,
                                                                 PDFMeasuredLayout* layout) const;

    Configuration m_configuration;
    // Cancelled when the extractor goes: stops every page reader at once.
    CancellationToken m_stopping;
    SerialWorker m_worker;
};

} // namespace lumavoce
