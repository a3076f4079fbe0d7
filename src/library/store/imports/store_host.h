#pragma once

// What every part of the store asks of the store that holds it: its list of books, the busy flag
// and the message it shares with the rest of the store, where a book's managed copy lies, and the
// store's one long-running task (an import batch, a starter-book delivery or the opening of a
// book holds it while it runs).
//
// Threads: GUI thread only.

#include "documents/managed_document.h"
#include "foundation/result.h"
#include "foundation/task.h"
#include "library/model/document_record.h"
#include "library/model/model_store_error.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

class StoreHost {
public:
    using StoreOperation = TaskHandle<Success, CancellationError>;

    virtual const QList<DocumentRecord*>& documents() const = 0;
    virtual Status<ModelStoreError> reloadDocuments() = 0;
    virtual bool isImporting() const = 0;
    virtual void setIsImporting(bool value) = 0;
    virtual void setMessage(const std::optional<QString>& value) = 0;
    virtual ManagedDocument managedFileURL(const DocumentRecord& record) const = 0;
    // The store's one long-running task; whichever task holds it clears it when it ends.
    virtual StoreOperation& runningOperation() = 0;

protected:
    ~StoreHost() = default;
};

} // namespace lumavoce
