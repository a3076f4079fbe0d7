#pragma once

// What the imports get from outside the store: the managed-copy importer, the extractors, the
// presentation builder that keeps a PDF's measured layout, the steps of one import and the
// starter books' source. The store's service factory gives these as part of its own interface.
//
// Threads: GUI thread.

#include "documents/managed_document.h"
#include "documents/pdf/pdf_extractor.h"
#include "foundation/cancellation.h"
#include "library/catalog/included_book_catalog.h"
#include "planning/model/reading_plan.h"
#include "reader/presentation/reader_presentation.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

class DocumentExtractor;
class DocumentImporter;
class EPUBExtractorWorker;
class ImportSteps;

struct PresentationBuilderConfiguration {
    qint64 fallbackPageSpan = 10;
    qint64 titleSearchPageCount = 3;
    qint64 maximumOutlineEntries = 2048;
    qint64 maximumOutlineDepth = 12;
    qint64 maximumOutlineLabelUTF16Units = 240;
    bool operator==(const PresentationBuilderConfiguration&) const = default;
};

// The PDF, EPUB and document extractors, made together.
struct StoreExtractors {
    std::shared_ptr<PDFExtractor> pdf;
    std::unique_ptr<EPUBExtractorWorker> epub;
    std::unique_ptr<DocumentExtractor> document;

    StoreExtractors();
    StoreExtractors(StoreExtractors&&) noexcept;
    StoreExtractors& operator=(StoreExtractors&&) noexcept;
    ~StoreExtractors();
};

class PresentationBuilderService {
public:
    virtual ~PresentationBuilderService() = default;
    // The reader presentation of a managed copy and its plan; none when it cannot be built (the
    // store then uses the plan-only presentation).
    virtual QCoro::Task<std::optional<ReaderPresentation>> build(ManagedDocument document, ReadingPlan plan,
                                                                 CancellationToken token);
    // Keeps beside the plan cache what the plan's presentation asks of a PDF's pages, from the
    // layout measured while the book was extracted, so that its first opening reads no page.
    // Best effort: false when nothing was kept (the opening then reads the pages).
    virtual QCoro::Task<bool> keepMeasuredLayout(ManagedDocument document, ReadingPlan plan,
                                                 std::shared_ptr<const PDFMeasuredLayout> layout);
};

class DocumentImporterService {
public:
    virtual ~DocumentImporterService() = default;
    // The managed-copy importer of the store's "Documents" folder.
    virtual DocumentImporter& documentImporter() = 0;
};

// Where the starter books come from: the resources folder holding "TarnelBooks", the interface
// language that chooses them and the pins that recognise the earlier sample documents.
struct IncludedBookSource {
    QString resourcesFolder;
    QString language;
    LegacySamplePins legacySamplePins;
};

// The storefront country code that chooses the starter books, or none.
using StorefrontProvider = std::function<QCoro::Task<std::optional<QString>>()>;
using ImportStagingObserver = std::function<QCoro::Task<void>()>;

class ImportServices {
public:
    virtual ~ImportServices() = default;
    // The steps of one import; the real ones unless a test replaces some.
    virtual ImportSteps& importSteps();
    // Starter books: the application's resources, interface language and shipped sample pins.
    virtual IncludedBookSource includedBooks();
};

} // namespace lumavoce
