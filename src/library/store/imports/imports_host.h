#pragma once

// What the imports ask of the store that holds them: its list of books and the properties the
// imports share with the rest of the store (the busy flag, the message), removing a book, and
// the store's one long-running task, which an import batch or a starter-book delivery holds
// while it runs.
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

class ImportsHost {
public:
    using StoreOperation = TaskHandle<Success, CancellationError>;

    virtual const QList<DocumentRecord*>& documents() const = 0;
    virtual Status<ModelStoreError> reloadDocuments() = 0;
    virtual bool isImporting() const = 0;
    virtual void setIsImporting(bool value) = 0;
    virtual const std::optional<QString>& message() const = 0;
    virtual void setMessage(const std::optional<QString>& value) = 0;
    virtual void removeDocument(DocumentRecord* document) = 0;
    virtual ManagedDocument managedFileURL(const DocumentRecord& record) const = 0;
    // The store's one long-running task; whichever task holds it clears it when it ends.
    virtual StoreOperation& runningOperation() = 0;

protected:
    ~ImportsHost() = default;
};

} // namespace lumavoce
