#pragma once

// Makes the reader presentation of one library book from its managed copy and its current
// reading plan, reading the source again for what the plan does not keep: a PDF's paragraph
// gaps, typography and colours (each page read once, in page readers bounded in time and
// memory, like the extraction's). It first checks that file and plan still belong together and
// validates what it built before handing it out. The library store answers any failure
// (cancellation included) with the plan-only presentation.
//
// Checks, in order, each ending the build with its error: the copy's location is a local file
// (sourceMustBeAFileURL); document and plan have one identifier (documentMismatch); the plan
// passes its own validation (invalidReadingPlan); something exists at the location
// (fileMissing); then, after a cancellation check, by kind: a PDF that opens (corruptDocument;
// a link, FIFO, second hard link or oversized file is corrupt too), not encrypted or locked
// (protectedDocument), with exactly the plan's pages and texts (sourceMismatch with the first
// page that disagrees). Anything that is neither PDF nor EPUB is corruptDocument.
//
// A PDF whose pages answered these questions before, for this very copy and these page texts,
// is not read again when the caller names the data folder where the answers were kept
// (pdf_layout_cache.h); the presentation is the same either way.
//
// An EPUB is read again by the builder's own EPUB extractor (its refusals pass on unchanged) and
// goes through the EPUB path (epub_presentation.h). A PDF's blocks get their roles from type sizes
// (pdf_roles.h) and its chapters from the outline (pdf_outline.h), else from the headings found,
// else page spans.
//
// One build at a time runs on the builder's own worker thread, a PDF's pages on a few more; the
// token is checked before the kind is decided, before every page of the source check, and
// throughout the EPUB path; it also abandons the page being read. Destroying the builder
// abandons the page being read, so it never waits on poppler.

#include "documents/epub/epub_extractor.h"
#include "documents/managed_document.h"
#include "foundation/cancellation.h"
#include "foundation/ordered_parallel.h"
#include "foundation/result.h"
#include "foundation/serial_worker.h"
#include "platform/pdf/pdf_document.h"
#include "planning/model/reading_plan.h"
#include "reader/builder/presentation_build_error.h"
#include "reader/presentation/document_presentation_error.h"
#include "reader/presentation/reader_presentation.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace lumavoce {

struct PDFLayoutFindings;
struct PDFMeasuredLayout;

class DocumentPresentationBuilder {
public:
    struct Configuration {
        // Pages per untitled chapter when a PDF gives no better chapters.
        qint64 fallbackPageSpan = 10;
        // Only blocks on pages below this index can become a PDF's title.
        qint64 titleSearchPageCount = 3;
        // Bounds on the outline and navigation walks.
        qint64 maximumOutlineEntries = 2048;
        qint64 maximumOutlineDepth = 12;
        qint64 maximumOutlineLabelUTF16Units = 240;
        // Larger managed copies are not read (the import's own limit).
        qint64 maximumFileBytes = 104857600;
        // Threads that read a PDF's pages (and check the plan) at once; 1 or less reads on the
        // builder's thread alone. The presentation does not depend on it.
        int workers = defaultParallelWorkers();
        // Page reader processes at most, shared by the workers (never more than `workers`).
        int pageReaders = 2;
        // Limits of the page reader processes (their `stop` token is the builder's own); nothing
        // reads the pages in this process, with no bound.
        std::optional<PDFPageReaderLimits> pageReader = PDFPageReaderLimits{};
    };

    DocumentPresentationBuilder();
    explicit DocumentPresentationBuilder(Configuration configuration);
    ~DocumentPresentationBuilder();
    DocumentPresentationBuilder(const DocumentPresentationBuilder&) = delete;
    DocumentPresentationBuilder& operator=(const DocumentPresentationBuilder&) = delete;

    const Configuration& configuration() const { return m_configuration; }

    // Runs on the builder's worker; the caller resumes on its own thread. With `layoutFolder`
    // (the data folder that holds the plan cache), what a PDF's pages answer is kept there
    // (pdf_layout_cache.h): a build whose answers are all kept reads no page, any other reads the
    // pages and keeps their answers for the next one.
    QCoro::Task<Result<ReaderPresentation, PresentationBuildError>> build(ManagedDocument document, ReadingPlan plan,
                                                                          CancellationToken token = {},
                                                                          QString layoutFolder = {});

    // At import, on the builder's worker: keeps in `layoutFolder` what the plan's presentation
    // asks of a PDF's pages, from the layout measured while the book was extracted
    // (pdf_layout_findings.h), so that its first opening reads no page. False when nothing was
    // kept.
    QCoro::Task<bool> keepMeasuredLayout(ReadingPlan plan, std::shared_ptr<const PDFMeasuredLayout> layout,
                                         QString layoutFolder);

    // The same build on the caller's thread.
    Result<ReaderPresentation, PresentationBuildError> buildNow(const ManagedDocument& document,
                                                                const ReadingPlan& plan,
                                                                const CancellationToken& token = {},
                                                                const QString& layoutFolder = {}) const;

private:
    Result<ReaderPresentation, PresentationBuildError> buildPDF(const ManagedDocument& document, const QString& path,
                                                                const ReadingPlan& plan, const CancellationToken& token,
                                                                const QString& layoutFolder) const;
    // Reads each page once: checks it against the plan's (`pages`, by index) and measures what
    // the presentation needs into `measured`, tied to the copy when it stayed the same throughout.
    Status<PresentationBuildError> measurePDF(const QString& path, const QList<SourcePage>& pages,
                                              const CancellationToken& token, PDFMeasuredLayout& measured) const;
    Result<ReaderPresentation, PresentationBuildError> finishPDF(const ManagedDocument& document,
                                                                 const ReadingPlan& plan,
                                                                 const PDFLayoutFindings& findings,
                                                                 const CancellationToken& token) const;

    Configuration m_configuration;
    EPUBExtractor m_epubExtractor;
    // Cancelled when the builder goes: stops every page reader at once.
    CancellationToken m_stopping;
    // Last: destroying the builder finishes the queued build before anything it reads goes.
    SerialWorker m_worker;
};

} // namespace lumavoce
