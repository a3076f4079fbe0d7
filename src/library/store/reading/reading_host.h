#pragma once

// What the reading of the open book asks of the store that holds it: its list of books, the
// properties reading shares with the rest of the store (the busy flag, the message, whether the
// reader shows, the appearance), where a book's managed copy lies, and the store's one
// long-running task, which the opening of a book holds while it runs.
//
// Threads: GUI thread only.

#include "documents/managed_document.h"
#include "foundation/result.h"
#include "foundation/task.h"
#include "library/appearance/app_appearance.h"
#include "library/model/document_record.h"
#include "library/model/model_store_error.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

class ReadingHost {
public:
    using StoreOperation = TaskHandle<Success, CancellationError>;

    virtual const QList<DocumentRecord*>& documents() const = 0;
    virtual Status<ModelStoreError> reloadDocuments() = 0;
    virtual bool isImporting() const = 0;
    virtual void setIsImporting(bool value) = 0;
    virtual void setMessage(const std::optional<QString>& value) = 0;
    virtual void setShowsReader(bool value) = 0;
    virtual AppAppearance appearance() const = 0;
    virtual ManagedDocument managedFileURL(const DocumentRecord& record) const = 0;
    // The store's one long-running task; whichever task holds it clears it when it ends.
    virtual StoreOperation& runningOperation() = 0;
    // Lets the import queue go on once the store's task is free again.
    virtual void runNextImportBatch() = 0;

protected:
    ~ReadingHost() = default;
};

} // namespace lumavoce
