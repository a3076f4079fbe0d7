// Removing a book from the library, resetting every book's reading history and retrying the
// neural voice of the open book.

#include "library/store/app_store.h"

#include "playback/continuous_player.h"
#include "planning/model/reading_plan_json.h"
#include "reader/builder/pdf_layout_cache.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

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

QString lowerID(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

// Deletes a parking folder's files and the folder itself, never through a link.
bool removeParkingFolder(const QString& root, const QUuid& documentID, const FileOperations& operations)
{
    auto folder = SafeDirectory::openRoot(root);
    if (!folder)
        return false;
    folder->setOperations(operations);
    auto parking = folder->openDirectory(pendingRemovalFolderName);
    if (!parking)
        return false;
    auto book = parking->openDirectory(lowerID(documentID));
    if (!book)
        return false;
    auto entries = book->entries();
    if (!entries)
        return false;
    for (const QString& entry : std::as_const(*entries))
        if (!book->removeFile(entry))
            return false;
    return operations.unlink(parking->descriptor(), QFile::encodeName(lowerID(documentID)).constData(), AT_REMOVEDIR)
        == 0;
}

// Removes a parking folder that the rollback emptied, so that the removal can be tried again at
// once; one that still holds a file stays for the next start-up.
void removeEmptyParkingFolder(const SafeDirectory& root, const QUuid& documentID)
{
    auto parking = root.openDirectory(pendingRemovalFolderName);
    if (!parking)
        return;
    (void)root.operations().unlink(parking->descriptor(), QFile::encodeName(lowerID(documentID)).constData(),
                                   AT_REMOVEDIR);
}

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
    const QString copyName = managedFileURL(*record).localURL.fileName();
    const QString cacheName = readingPlanCacheFileName(id);
    const QString documentsFolder = m_root + u'/' + documentsFolderName;

    if (!m_storage.checkManagedRoot() || !m_storage.documentsDirectory(false))
        return failed();
    auto copyPresent = ManagedStorage::directoryListingContains(copyName, documentsFolder);
    if (!copyPresent)
        return failed();
    if (*copyPresent && !ManagedStorage::isOwnedRegularFile(documentsFolder + u'/' + copyName, documentsFolder))
        return failed();
    auto cachePresent = ManagedStorage::directoryListingContains(cacheName, m_root);
    if (!cachePresent)
        return failed();
    if (*cachePresent && !ManagedStorage::isOwnedRegularFile(m_root + u'/' + cacheName, m_root))
        return failed();
    if (!m_storage.pendingRemovalFolder(id))
        return failed();
    const QString parked = pendingRemovalFolderName + u'/' + lowerID(id) + u'/';
    const QString parkedCopy = parked + QStringLiteral("document.") + QFileInfo(copyName).suffix().toLower();
    const QString parkedCache = parked + QStringLiteral("reading.json");
    const QString copyRelative = documentsFolderName + u'/' + copyName;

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
        (void)folder->renameNoReplace(parkedCopy, copyRelative);
        (void)folder->renameNoReplace(parkedCache, cacheName);
        // Both files are back: without this the folder would refuse every retry until the next
        // start-up, although the message asks the user to try again.
        removeEmptyParkingFolder(*folder, id);
        (void)reloadDocuments();
        failed();
    };
    if (*copyPresent && !folder->renameNoReplace(copyRelative, parkedCopy))
        return rollBack();
    if (*cachePresent && !folder->renameNoReplace(cacheName, parkedCache))
        return rollBack();
    m_context->remove(record);
    if (!m_context->save())
        return rollBack();
    // What the pages answered goes with the book; one left behind goes at the next start-up.
    (void)removePDFLayoutCache(*folder, id);
    if (!reloadDocuments())
        return failed();
    if (!removeParkingFolder(m_root, id, m_services->fileOperations()))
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
    QStringList owned;
    for (const DocumentRecord* record : std::as_const(m_documents)) {
        const QString name = readingPlanCacheFileName(record->id());
        auto listed = ManagedStorage::directoryListingContains(name, m_root);
        if (!listed)
            return failed();
        if (!*listed)
            continue;
        if (!ManagedStorage::isOwnedRegularFile(m_root + u'/' + name, m_root))
            return failed();
        owned.append(name);
    }
    if (!m_context->save())
        return failed();
    for (DocumentRecord* record : std::as_const(m_documents))
        record->resetReadingState();
    if (!m_context->save()) {
        m_context->rollback();
        return failed();
    }
    m_reading.positionSaved(monotonicNow());

    bool allRemoved = true;
    auto folder = SafeDirectory::openRoot(m_root);
    if (folder)
        folder->setOperations(m_services->fileOperations());
    for (const QString& name : std::as_const(owned)) {
        if (!folder || !ManagedStorage::isOwnedRegularFile(m_root + u'/' + name, m_root) || !folder->removeFile(name))
            allRemoved = false;
    }
    // The page layouts kept beside the plans are reading caches too.
    for (const DocumentRecord* record : std::as_const(m_documents))
        allRemoved = folder && removePDFLayoutCache(*folder, record->id()) && allRemoved;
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
