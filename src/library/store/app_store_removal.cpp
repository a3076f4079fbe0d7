// Removing a book from the library, resetting every book's reading history, and removing an
// installed language pack.

#include "library/store/app_store.h"

#include "library/maintenance/book_files.h"

namespace lumavoce {

namespace {

const QString resetSuccess = QStringLiteral("Reading caches and all reading history cleared. Every file will open as "
                                            "unread. Your documents and app settings are unchanged.");
const QString resetPartial =
    QStringLiteral("All reading history was reset, but some reading caches could not be removed. Your documents and "
                   "app settings are unchanged. Try clearing again.");
const QString resetFailure =
    QStringLiteral("Reading history and caches were not reset. Your documents and saved positions are unchanged. "
                   "Free some storage and try again.");

} // namespace

QString AppStore::removalFailureMessage()
{
    return QStringLiteral("The local copy could not be removed. Your original file is unchanged. Try again.");
}

void AppStore::removeDocument(DocumentRecord* record)
{
    if (!record)
        return;
    auto failed = [this] { setMessage(removalFailureMessage()); };
    const QUuid id = record->id();
    const std::optional<ParkedBook> book = prepareParking(m_storage, id, managedFileURL(*record).localURL.fileName());
    if (!book)
        return failed();

    if (activeDocument() && activeDocument()->id() == id)
        m_reading->closeActiveDocument();
    // The rollback below discards unsaved changes; the position the player just reported is
    // saved first so that it survives a failed removal.
    if (!m_context->save())
        return failed();

    auto folder = SafeDirectory::openRoot(m_root);
    if (!folder)
        return failed();
    folder->setOperations(m_services->fileOperations());
    auto rollBack = [&] {
        m_context->rollback();
        rollBackParking(*folder, *book);
        (void)reloadDocuments();
        failed();
    };
    if (!parkBook(*folder, *book))
        return rollBack();
    m_context->remove(record);
    if (!m_context->save())
        return rollBack();
    // What the pages answered goes with the book; one left behind goes at the next start-up.
    (void)removeKeptPageLayouts(*folder, id);
    if (!reloadDocuments())
        return failed();
    if (!removeParkedBook(m_root, id, m_services->fileOperations()))
        return failed();
    (void)m_readerHighlights->removeAll(id);
}

void AppStore::resetReadingHistory()
{
    m_operation.cancel();
    m_imports->bookkeeping().raiseGeneration();
    m_reading->closeActiveDocument();

    auto failed = [this] { setMessage(resetFailure); };
    if (!m_storage.checkManagedRoot())
        return failed();
    QList<QUuid> ids;
    for (const DocumentRecord* record : std::as_const(m_documents))
        ids.append(record->id());
    const std::optional<QStringList> planCaches = ownedPlanCaches(m_root, ids);
    if (!planCaches)
        return failed();
    if (!m_context->save())
        return failed();
    for (DocumentRecord* record : std::as_const(m_documents))
        record->resetReadingState();
    if (!m_context->save()) {
        m_context->rollback();
        return failed();
    }
    m_reading->positionSaved();

    // The page layouts kept beside the plans are reading caches too.
    const bool allRemoved = removeReadingCaches(m_root, *planCaches, ids, m_services->fileOperations());
    QList<DocumentRecord*> sorted = m_documents;
    std::stable_sort(sorted.begin(), sorted.end(), [](const DocumentRecord* left, const DocumentRecord* right) {
        return left->lastOpened() > right->lastOpened();
    });
    setDocuments(sorted);
    setMessage(allRemoved ? resetSuccess : resetPartial);
}

QCoro::Task<Status<PackRemovalError>> AppStore::removeOptionalPack(PackInstallControllerService* service)
{
    OptionalPackInstallController* controller = m_languagePacks.beginRemoval(service, m_isImporting);
    if (!controller)
        co_return fail(PackRemovalError(SpeechError::unavailable));
    const QString packID = *m_languagePacks.maintainingPackID();
    m_operation.cancel();
    m_reading->readWithoutPack(packID);
    auto finishing = m_languagePacks.finishRemoval(controller);
    co_return co_await std::move(finishing);
}

} // namespace lumavoce
