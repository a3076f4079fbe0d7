#include "library/maintenance/start_up_repair.h"

#include "library/inbox/inbox_lock.h"
#include "library/inbox/inbox_maintenance.h"
#include "library/maintenance/start_up_notices.h"
#include "library/model/model_context.h"

#include <QFileInfo>
#include <QSet>

#include <optional>

namespace lumavoce {

namespace {

QSet<QUuid> recordedIDs(const LibraryAtStartUp& library, const ModelContext& context)
{
    QSet<QUuid> known;
    for (const RecordedCopy& record : recordedCopies(library, context))
        known.insert(record.id);
    return known;
}

} // namespace

QList<RecordedCopy> recordedCopies(const LibraryAtStartUp& library, const ModelContext& context)
{
    QList<RecordedCopy> records = library.records;
    for (const QString& row : context.unreadableRows())
        if (const QUuid id = QUuid::fromString(row); !id.isNull())
            records.append({id, QString()});
    return records;
}

StartUpRecovery recoverAtStartUp(ModelContext& context, const LibraryAtStartUp& library)
{
    StartUpRecovery recovery;
    // Rows that cannot be read are kept in a copy of the library file and taken out of it, so
    // that their books come back from their copies like any other book that lost its record.
    if (const qsizetype unreadable = context.unreadableRows().size(); unreadable > 0) {
        if (auto kept = context.setAsideUnreadableRows(library.now))
            recovery.notices.append(unreadableRowsSetAsideMessage(unreadable, *kept));
    }
    QSet<QUuid> known = recordedIDs(library, context);
    // Adds and removals of inbox entries that a stopped process left half done are completed
    // or undone first, so that the entries named below are the ones that stay.
    if (QFileInfo::exists(library.inboxFolder)) {
        const InboxFiles& files = library.inboxFiles != nullptr ? *library.inboxFiles : InboxFiles::system();
        auto inboxWork = underInboxLock(IncomingDocumentInbox{library.inboxFolder},
                                        [&](const QString& root) { return inbox::finishInterruptedWork(root, files); });
        if (inboxWork && inboxWork->abandonedAdds > 0)
            recovery.notices.append(abandonedAddsMessage(inboxWork->abandonedAdds));
    }
    const QSet<QUuid> inboxIDs = inboxEntryIDs(library.inboxFolder);
    // Every managed copy without a record is a book: adopted, with or without its plan. Both
    // scans below read the same listing of the data folder: adopting a book moves no file, and
    // the recovery moves no managed copy.
    auto contents = listDataFolder(library.root);
    auto orphans = contents
        ? findOrphanedBooks(library.root, *contents, known, inboxIDs, library.starterTitles, library.ownTitle)
        : Result<QList<OrphanedBook>, ManagedStorageError>(contents.failure());
    std::optional<qsizetype> adopted;
    if (orphans) {
        if (auto saved = adoptOrphanedBooks(context, library.root, *orphans))
            adopted = *saved;
    }
    if (!adopted) {
        recovery.notices.append(adoptionFailureMessage());
    } else {
        recovery.adoptedBooks = *adopted;
        if (*adopted > 0)
            recovery.notices.append(rebuiltBooksMessage(*adopted));
        for (const OrphanedBook& book : std::as_const(*orphans))
            known.insert(book.id);
    }
    // A starter book's staging copy and plan are its own: the next delivery replaces them.
    QSet<QUuid> redelivered = inboxIDs;
    for (auto starter = library.starterTitles.cbegin(); starter != library.starterTitles.cend(); ++starter)
        redelivered.insert(starter.key());
    recovery.secured = contents ? recoverInterruptedImports(library.root, *contents, known, redelivered)
                                : Result<qint64, ManagedStorageError>(contents.failure());
    removeLeftoverFiles(library.root, known, library.now);
    return recovery;
}

} // namespace lumavoce
