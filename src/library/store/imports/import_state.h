#pragma once

// The store's view of import work: progress, per-file outcomes, queued batches, and the sentence
// a user sees when an import or the opening of a book fails.

#include "library/storage/incoming_document_inbox.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace lumavoce {

struct DocumentImportError;
struct PDFExtractionError;
class EPUBExtractionError;
struct ReadingPlanningError;

struct DocumentImportProgress {
    qint64 completed = 0;
    qint64 total = 0;
    QString currentFilename;

    bool operator==(const DocumentImportProgress&) const = default;
};

struct DocumentImportResult {
    QUuid id;
    QString filename;
    std::optional<QUuid> documentID;
    std::optional<QString> error;

    bool operator==(const DocumentImportResult&) const = default;
};

struct ImportItem {
    // The inbox that holds the entry: the store's local one or the shared one.
    IncomingDocumentInbox inbox;
    IncomingDocumentInbox::Entry entry;

    bool operator==(const ImportItem&) const = default;
};

struct ImportBatch {
    QList<ImportItem> items;
    // The store's import generation when the batch was queued.
    qint64 generation = 0;
    // Files of the batch that could not be staged; reported with the batch's outcomes.
    QList<DocumentImportResult> stagingErrors;

    bool operator==(const ImportBatch&) const = default;
};

inline const QString readingPlanFailureSentence =
    QStringLiteral("A faithful reading plan could not be built. Try a simpler text-based document.");
inline const QString genericImportFailureSentence = QStringLiteral(
    "This document could not be opened. Try a smaller, unprotected PDF or DRM-free EPUB and check available "
    "storage. Your original is unchanged.");

// The sentence for `message`: the extraction errors' own texts, one sentence for any planning
// failure, and the generic sentence for everything else.
QString importFailureMessage(const DocumentImportError& error);
QString importFailureMessage(const PDFExtractionError& error);
QString importFailureMessage(const EPUBExtractionError& error);
QString importFailureMessage(const ReadingPlanningError& error);

template<class Other>
QString importFailureMessage(const Other&)
{
    return genericImportFailureSentence;
}

template<class... Alternatives>
QString importFailureMessage(const std::variant<Alternatives...>& error)
{
    return std::visit([](const auto& alternative) { return importFailureMessage(alternative); }, error);
}

} // namespace lumavoce
