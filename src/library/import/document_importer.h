#pragma once

// Turns a picked or staged PDF or EPUB file into the library's managed copy,
// "<root>/<id lower>.pdf|epub" (owner-only), and removes such copies again.
//
// An import refuses what is not a regular PDF or EPUB file of 1 byte to the limit before it
// touches the file system, then copies the source through one descriptor (opened without
// following a link) into the hidden staging file ".<id lower>.importing", hashing it as it
// streams, checks size and signature of what was copied, and moves it to its final name without
// replacing anything that appeared there meanwhile. A failed import leaves no staging file and
// never deletes a file it did not create.
//
// The work runs on the importer's serial worker, one operation at a time; `importNow` and
// `removeNow` do the same work on the caller's thread.

#include "documents/document_import_error.h"
#include "documents/managed_document.h"
#include "foundation/file_operations.h"
#include "foundation/result.h"
#include "foundation/serial_worker.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

class DocumentImporter {
public:
    using Clock = std::function<QDateTime()>;

    struct ImportRequest {
        QUrl source;
        QUuid id;
        // The title to show; without one, the source's file name. Its extension is dropped.
        std::optional<QString> title;
        // The source's SHA-256 as lower-case hexadecimal text, when the caller verified it
        // earlier: a copy whose streamed digest differs fails (the file changed meanwhile).
        std::optional<QString> expectedSha256;
    };

    // `rootDirectory`: the managed documents folder (created on the first import, 0700).
    // `operations` must outlive the importer; tests use it to fail single steps.
    DocumentImporter(QString rootDirectory, qint64 maximumFileSizeBytes, Clock now = {},
                     const FileOperations& operations = FileOperations::system());
    ~DocumentImporter();

    const QString& rootDirectory() const;
    qint64 maximumFileSizeBytes() const;

    QCoro::Task<Result<ManagedDocument, DocumentImportError>> import(ImportRequest request);
    QCoro::Task<Status<DocumentImportError>> remove(ManagedDocument document);

    Result<ManagedDocument, DocumentImportError> importNow(const ImportRequest& request) const;
    Status<DocumentImportError> removeNow(const ManagedDocument& document) const;

    // "<id lower>.pdf" or "<id lower>.epub"; empty for another kind.
    static QString managedFileName(const QUuid& id, ManagedDocumentKind kind);
    // ".<id lower>.importing"
    static QString stagingFileName(const QUuid& id);

private:
    struct Core;
    std::shared_ptr<const Core> m_core;
    // Last: destroying the worker finishes queued work while the core still exists.
    SerialWorker m_worker;
};

} // namespace lumavoce
