#pragma once

// The checks that prove a place under the data folder is the store's own before anything there
// is created, moved or deleted: real folders (no symbolic links), files directly inside the
// folder they belong to, regular files, and exactly the names the store writes. Also the
// exclusive lock under which import and inbox work in a managed folder.
//
// All calls block and touch the file system: the store calls them on the GUI thread during
// start-up and maintenance, import work on its workers. They are safe from any thread. A caller
// that deletes repeats isOwnedRegularFile immediately before each deletion.

#include "foundation/file_descriptor.h"
#include "foundation/file_lock.h"
#include "foundation/result.h"
#include "library/storage/incoming_document_inbox.h"
#include "library/storage/storage_recovery_error.h"

#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>
#include <type_traits>

namespace lumavoce {

inline const QString documentsFolderName = QStringLiteral("Documents");
inline const QString pendingRemovalFolderName = QStringLiteral("PendingRemoval");
inline const QString importInboxFolderName = QStringLiteral("ImportInbox");
inline const QString highlightsFolderName = QStringLiteral("Highlights");
inline const QString languagePacksFolderName = QStringLiteral("LanguagePacks");
// The default data folder's name, under the user's data home.
inline const QString dataFolderName = QStringLiteral("LumavoceDesktop");
// The largest file an import copies into "Documents" (100 MiB).
inline constexpr qint64 importFileSizeLimit = 104857600;
inline const QString lockFileName = QStringLiteral(".lock");

// The book identifier in a managed copy's name: exactly lower-case UUID text + ".pdf" or ".epub".
std::optional<QUuid> documentIDFromManagedFileName(const QString& fileName);
// The data folder of a managed copy: the folder that holds the "Documents" the copy lies
// directly in. Nothing for a file anywhere else. Reads only the path.
std::optional<QString> dataFolderOfManagedCopy(const QString& copyPath);
// The book identifier in a staging copy's name: exactly "." + lower-case UUID text + ".importing".
std::optional<QUuid> documentIDFromStagingFileName(const QString& fileName);

class ManagedStorage {
public:
    // `root` is the data folder, canonicalised once by the caller.
    explicit ManagedStorage(QString root)
        : m_root(std::move(root))
    {
    }

    const QString& root() const { return m_root; }

    // The root is a directory and not a symbolic link.
    Status<ManagedStorageError> checkManagedRoot() const;
    // Checks "Documents" under the root, creating it (0700) when missing and asked to.
    Status<ManagedStorageError> documentsDirectory(bool create) const;
    // Creates and returns a book's fresh parking folder under "PendingRemoval" (both 0700).
    Result<QString, ManagedStorageError> pendingRemovalFolder(const QUuid& documentID) const;

    // Whether `folder` exists and lists exactly `name` (case and all).
    static Result<bool, ManagedStorageError> directoryListingContains(const QString& name, const QString& folder);
    // Whether `file` lies directly in `folder` and is a regular file, not a symbolic link.
    static bool isOwnedRegularFile(const QString& file, const QString& folder);
    // A parking folder's files by name, each checked: only "document.pdf", "document.epub" and
    // "reading.json", regular, not linked; never both documents.
    static Result<QMap<QString, QString>, ManagedStorageError> pendingRemovalEntries(const QString& folder);

private:
    QString m_root;
};

// Why a managed folder could not be locked: the inbox's refusal, or a file-system error passed on.
using ManagedLockError = std::variant<IncomingDocumentInbox::InboxError, SafeFileError>;

// An exclusive advisory lock on a managed folder's ".lock", held for the object's life. Locks
// of other processes and of other threads of this one exclude each other (flock on separate open
// file descriptions). Move-only.
class ManagedFolderLock : public HeldFolderLock {
public:
    // folder() is the locked folder, its parent resolved.

    // Creates the folder (0700, parents as needed) when missing and waits for its lock. Refuses
    // a folder whose parent path holds a symbolic link, a folder that is a link or no folder,
    // and a ".lock" that is a link, not a regular file or hard-linked.
    static Result<ManagedFolderLock, ManagedLockError> acquire(const QString& folder);

private:
    ManagedFolderLock(QString folder, FileDescriptor lock)
        : HeldFolderLock(std::move(folder), std::move(lock))
    {
    }
};

// Runs `body(folder)` under the folder's lock and gives its result; the lock is released when
// the body returns, whatever it returns.
template<class Body>
auto withLockedManagedPath(const QString& folder, Body&& body)
    -> Result<std::invoke_result_t<Body, const QString&>, ManagedLockError>
{
    auto lock = ManagedFolderLock::acquire(folder);
    if (!lock)
        return lock.failure();
    return std::forward<Body>(body)(lock->folder());
}

} // namespace lumavoce
