#pragma once

// Preparing a library book for reading, the part of opening that runs before anything on the
// store changes: the managed copy proven against its fingerprint, the cached reading plan reused
// when still current or the plan rebuilt and cached (a saved EPUB position and its highlights
// carried across a new extraction), the reader presentation (the plan-only one when the builder
// fails) and a missing author filled in. It works on the services it is given, never the store.
//
// Threads: starts and resumes on the GUI thread; proving, cache work and planning run on the
// reading worker.

#include "documents/managed_document.h"
#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/serial_worker.h"
#include "library/model/document_record.h"
#include "library/store/imports/import_services.h"
#include "library/store/reading/reading_services.h"
#include "planning/model/reading_plan.h"
#include "reader/presentation/reader_presentation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace lumavoce {

class DocumentAuthorMetadata;
class DocumentExtractor;

struct BookOpeningServices {
    // The owner of everything below: once it is gone the preparation stops at its next check.
    QPointer<QObject> owner;
    // The data folder, where the plan caches lie.
    QString root;
    DocumentExtractor& extractor;
    PresentationBuilderService& presentationBuilder;
    DocumentAuthorMetadata& authorMetadata;
    HighlightStoreService& highlights;
    SerialWorker& worker;
};

struct PreparedBook {
    ReadingPlan plan;
    ReaderPresentation presentation;
};

// Why a preparation stopped: the text for the store's message, none for a cancellation.
struct OpeningFailure {
    std::optional<QString> message;
};

// Prepares the record's book from its managed copy `managed`. The record's migrated position,
// author and proven fingerprint are written into it in memory only; the caller saves. Stops
// without a message when `token` is cancelled, the record or the owner goes.
QCoro::Task<Result<PreparedBook, OpeningFailure>> prepareBookForReading(BookOpeningServices services,
                                                                        ManagedDocument managed,
                                                                        QPointer<DocumentRecord> guarded,
                                                                        std::optional<QString> languageOverride,
                                                                        CancellationToken token);

} // namespace lumavoce
