// Removing a book from the library, resetting every book's reading history and retrying the
// neural voice of the open book.

#include "library/store/app_store.h"

#include "library/maintenance/book_files.h"
#include "playback/continuous_player.h"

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

void AppStore::closeActiveDocument()
{
    // The cover load goes with its key: a load left running would publish the closed book's
    // cover, and its remembered key would keep the same book, opened again, from loading it anew.
    m_nowPlayingArtwork.reset();
    m_reading.setArtworkKey(std::nullopt);
    m_player->unloadDocument();
    setActiveDocument(nullptr);
    setReaderPresentation(nullptr);
    setShowsReader(false);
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

    if (m_activeDocument && m_activeDocument->id() == id)
        closeActiveDocument();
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
    m_imports.raiseGeneration();
    closeActiveDocument();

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
    m_reading.positionSaved(monotonicNow());

    // The page layouts kept beside the plans are reading caches too.
    const bool allRemoved = removeReadingCaches(m_root, *planCaches, ids, m_services->fileOperations());
    QList<DocumentRecord*> sorted = m_documents;
    std::stable_sort(sorted.begin(), sorted.end(), [](const DocumentRecord* left, const DocumentRecord* right) {
        return left->lastOpened() > right->lastOpened();
    });
    setDocuments(sorted);
    setMessage(allRemoved ? resetSuccess : resetPartial);
}

bool AppStore::activePlanHasNeuralEngine() const
{
    const auto& plan = m_player->plan();
    if (!plan)
        return false;
    const ResolvedReadingLanguage language = SpeechLanguagePolicy::resolveReadingLanguage(plan->languageMetadata);
    // English is neural only where the neural English voice exists and its model is in place.
    if (language.kind == ResolvedReadingLanguage::Kind::english)
        return m_englishEngine != nullptr && m_services->englishVoiceInstalled();
    return m_languagePacks.hasUsablePackFor(language);
}

void AppStore::retryNeuralSpeech()
{
    if (!m_activeDocument || m_isImporting || !activePlanHasNeuralEngine())
        return;
    const bool wasActive = pauseForChange();
    saveLatestPosition();
    preparePlayback(m_activeDocument, wasActive, true);
}

} // namespace lumavoce
