/*
 * Builds the library store and keeps the properties its observers watch. open() creates the object
 * and runs start(), a fixed sequence of 36 steps, announced to the services as they begin; a fatal
 * error ends it and carries the step's number. Later steps rest on earlier ones: the canonical
 * root comes before the database, the database before the imports, and the player before the
 * reading part. Once open, the property setters go through assign(), which signals real changes,
 * and the setters of stored preferences also write their value.
 */
#include "library/store/app_store.h"

#include "documents/extraction/document_author_metadata.h"
#include "foundation/folder_tree.h"
#include "documents/extraction/document_extractor.h"
#include "documents/extraction/epub_extractor_worker.h"
#include "library/maintenance/start_up_notices.h"
#include "library/preferences/preference_decoding.h"
#include "library/store/library_at_start_up.h"
#include "library/store/store_preference_keys.h"
#include "playback/continuous_player.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace lumavoce {

namespace {

// EROFS has no kind here and becomes ioFailure, so writeRefusal has to recognise it by
// systemError.
SafeFileError folderError(const QString& path, int error)
{
    SafeFileError failure;
    failure.kind = error == ENOENT            ? SafeFileError::Kind::notFound
        : error == ENOTDIR                    ? SafeFileError::Kind::notDirectory
        : error == ELOOP                      ? SafeFileError::Kind::symbolicLink
        : (error == EACCES || error == EPERM) ? SafeFileError::Kind::accessDenied
                                              : SafeFileError::Kind::ioFailure;
    failure.path = path;
    failure.systemError = error;
    return failure;
}

PDFExtractor::Configuration pdfConfiguration()
{
    PDFExtractor::Configuration configuration;
    configuration.maximumPageCount = 2000;
    // The same limit on extracted text as the EPUB configuration sets below; change both to keep
    // the two formats alike.
    configuration.maximumExtractedUTF16Units = 20000000;
    configuration.rejectBelowScore = 0.3;
    return configuration;
}

EPUBExtractorConfiguration epubConfiguration()
{
    EPUBExtractorConfiguration configuration;
    // Equal to importFileSizeLimit but written out again, so raising the import limit does not
    // raise this one.
    configuration.maximumArchiveBytes = 104857600;
    configuration.maximumEntryCount = 4096;
    configuration.maximumPathUTF8Bytes = 2048;
    configuration.maximumCompressedEntryBytes = 67108864;
    // One entry may expand to 32 MiB and the whole archive to 256 MiB, so eight entries of full
    // size use up the total.
    configuration.maximumExpandedEntryBytes = 33554432;
    configuration.maximumTotalExpandedBytes = 268435456;
    configuration.maximumCompressionRatio = 200;
    configuration.maximumXMLBytes = 4194304;
    configuration.maximumXHTMLBytes = 8388608;
    configuration.maximumCoverBytes = 12582912;
    configuration.maximumSpineItems = 4096;
    configuration.maximumExtractedUTF16Units = 20000000;
    configuration.maximumTOCEntries = 4096;
    configuration.maximumTOCDepth = 32;
    configuration.maximumTOCLabelUTF16Units = 512;
    configuration.maximumXMLDepth = 256;
    configuration.maximumXMLNodeCount = 100000;
    configuration.maximumXMLTextUTF16Units = 20000000;
    return configuration;
}

} // namespace

namespace {

// Why a folder or file of the library may not be written, when the system said so: a permission
// or a read-only file system. Nothing for any other cause.
std::optional<QString> writeRefusal(const AppStoreOpenError& error)
{
    if (const auto* file = std::get_if<SafeFileError>(&error.cause)) {
        if (file->systemError == EROFS)
            return QStringLiteral("the file system it lies on is read-only");
        if (file->kind == SafeFileError::Kind::accessDenied || file->systemError == EACCES
            || file->systemError == EPERM)
            return QStringLiteral("permission denied");
    }
    if (const auto* store = std::get_if<ModelStoreError>(&error.cause)) {
        // The database error is judged by its wording: a detail of "attempt to write a readonly
        // database", for example, contains "readonly" and gives "permission denied". A detail
        // phrased in other words is not recognised and leads to the texts further down in
        // message().
        const QString detail = store->detail.toLower();
        if (detail.contains(QLatin1String("readonly")) || detail.contains(QLatin1String("read-only"))
            || detail.contains(QLatin1String("permission")) || detail.contains(QLatin1String("access denied")))
            return QStringLiteral("permission denied");
    }
    return std::nullopt;
}

} // namespace

QString AppStoreOpenError::message() const
{
    const QString general = QStringLiteral(
        "Lumavoce could not open local storage. Your documents have not been deleted. Free some space and try again.");
    // A folder or file the user may not write: freeing space would not help, so the message
    // names the cause and the place.
    if (const auto refusal = writeRefusal(*this)) {
        // The path of the failing file goes before storePath. When neither is known, the sentence
        // has no place to name and control falls through to the general text.
        const auto* file = std::get_if<SafeFileError>(&cause);
        const QString place = file != nullptr && !file->path.isEmpty() ? file->path : storePath;
        if (!place.isEmpty())
            return QStringLiteral("Lumavoce cannot write to \"") + place + QStringLiteral("\": ") + *refusal
                + QStringLiteral(". Make it writable for your user account and try again. Your documents have not "
                                 "been deleted.");
    }
    const auto* store = std::get_if<ModelStoreError>(&cause);
    // Of the failures start() reports, those of step 13 fill storePath; a database error while
    // reloading at step 31 therefore gets the general text. So does a full disk, for which the
    // advice to free space fits.
    if (!store || storePath.isEmpty() || store->kind == ModelStoreError::Kind::storageFull)
        return general;
    QString reason;
    switch (store->kind) {
    case ModelStoreError::Kind::linkedFile:
        reason = QStringLiteral("it is a link or has a second name, not a file of its own");
        break;
    case ModelStoreError::Kind::notRegularFile:
        reason = QStringLiteral("something other than a file stands in its place");
        break;
    case ModelStoreError::Kind::foreignSchema:
        reason = QStringLiteral("it holds data Lumavoce does not recognise, perhaps from a newer version");
        break;
    case ModelStoreError::Kind::notDatabase:
    case ModelStoreError::Kind::emptyFile:
        reason = QStringLiteral("it is damaged and could not be set aside");
        break;
    default:
        reason = QStringLiteral("the database refused it");
        break;
    }
    return QStringLiteral("Lumavoce could not open its library file \"") + storePath + QStringLiteral("\": ") + reason
        + QStringLiteral(". Your documents have not been deleted.");
}

// m_languagePacks is built from *m_services, and members are initialised in the order of their
// declaration, so m_services must stay declared before it in the class.
AppStore::AppStore(std::unique_ptr<StoreServices> services)
    : m_services(std::move(services))
    , m_languagePacks(*m_services)
{
    // Relayed before anyone outside connects, so observers hear the parts' changes in their order.
    connect(&m_languagePacks, &LanguagePacks::revisionChanged, this, &AppStore::optionalPackRevisionChanged);
    connect(&m_languagePacks, &LanguagePacks::maintainingPackIDChanged, this,
            &AppStore::maintainingOptionalPackIDChanged);
}

AppStore::~AppStore()
{
    // Tasks still suspended on the store's workers see the cancellation before anything else.
    m_operation.cancel();
    // m_imports is still null when start() failed before step 19, and this destructor runs then
    // too.
    if (m_imports)
        m_imports->cancelAuthorBackfill();
}

Result<std::unique_ptr<AppStore>, AppStoreOpenError> AppStore::open(std::unique_ptr<StoreServices> services,
                                                                    AppStoreOptions options)
{
    // start() runs on a finished object because it hands *this to the imports and the reading part
    // as their host. When it fails, the unique_ptr destroys the store in whatever state the steps
    // had reached.
    std::unique_ptr<AppStore> store(new AppStore(std::move(services)));
    if (auto started = store->start(std::move(options)); !started)
        return started.failure();
    return store;
}

Status<AppStoreOpenError> AppStore::start(AppStoreOptions options)
{
    StoreServices& services = *m_services;
    // This flag governs more than the path. With a given root, the standard preferences, the start
    // cue, the publishing of book metadata, the author backfill and the delivery of included books
    // are all left out.
    const bool defaultFolder = !options.root.has_value();
    // Leaves storePath empty; step 13 builds its errors by hand so that they name the database
    // file.
    auto failAt = [](int step, auto cause) { return fail(AppStoreOpenError{step, std::move(cause), {}}); };

    // 1. The observable properties start at their initial values (the member initialisers).
    services.willRunStep(1);

    services.willRunStep(2);
    m_presentationBuilder = services.presentationBuilder(PresentationBuilderConfiguration{});

    services.willRunStep(3);
    m_authorMetadata = services.authorMetadata();

    // 4. Import bookkeeping starts empty (the member initialisers).
    services.willRunStep(4);

    services.willRunStep(5);
    m_extractors = services.extractors(pdfConfiguration(), epubConfiguration());

    // 6. No task runs yet; the reader counts as dark; no position was saved.
    services.willRunStep(6);

    services.willRunStep(7);
    const bool publishesBookMetadata = defaultFolder;

    services.willRunStep(8);
    m_preferenceDefaults = options.preferenceDefaults;
    // With a given root and no preferences in the options the pointer stays null, so code that
    // uses it directly must test it first, as step 27 does.
    if (!m_preferenceDefaults && defaultFolder)
        m_preferenceDefaults = services.standardPreferences();

    // 9. Nothing: the application makes the update controller once the store is open.
    services.willRunStep(9);

    services.willRunStep(10);
    QString root;
    if (options.root) {
        root = *options.root;
    } else {
        auto folder = services.defaultDataFolder();
        if (!folder)
            return failAt(10, folder.error());
        root = *folder;
    }

    services.willRunStep(11);
    // mkpath returns just a bool, so the cause is taken from errno, and EIO stands in when that is
    // zero; otherwise the error could carry the number that means success.
    if (!QFileInfo::exists(root) && !QDir().mkpath(root))
        return failAt(11, folderError(root, errno ? errno : EIO));

    // 12. The data folder is resolved once (a linked data folder is followed here and never
    // again) and made owner-only through a descriptor that cannot be a link.
    services.willRunStep(12);
    const QString canonical = QFileInfo(root).canonicalFilePath();
    // canonicalFilePath gives an empty string for a path that does not exist, which is reported
    // here as ENOENT.
    if (canonical.isEmpty())
        return failAt(12, folderError(root, ENOENT));
    {
        const auto folder = openFolderNoFollow(canonical);
        if (!folder)
            return failAt(12, folderError(canonical, folder.error().systemError));
        // Changes the folder that was opened, even if its path has come to mean something else
        // since.
        if (::fchmod(folder->descriptor(), 0700) != 0)
            return failAt(12, folderError(canonical, errno));
    }
    // From here on the library's own paths are built from m_root, here and in managedFileURL, so
    // they all start from the resolved folder even when the given one was a link.
    m_root = canonical;
    m_storage = ManagedStorage(m_root);

    services.willRunStep(13);
    auto context = ModelContext::open(m_root);
    std::optional<QString> damageNotice;
    // An error that does not count as damage leaves the file untouched and fails below. Damage
    // gets one more try: the file is moved away and open() runs again; a second failure is final.
    if (!context && context.error().isDamage()) {
        // Set aside, never deleted; the books come back from their copies and plan caches at
        // the recovery step.
        auto setAside = ModelContext::setAside(m_root, services.currentDate());
        // Reports the error from open(), not the one from setAside(), so message() tells the user
        // what is wrong with the library file.
        if (!setAside)
            return fail(AppStoreOpenError{13, context.error(), m_root + u'/' + ModelContext::storeFileName});
        // Kept in a local until step 33, where it becomes the first line of the start-up message.
        damageNotice = damagedStoreMessage(m_root + u'/' + ModelContext::storeFileName, *setAside);
        context = ModelContext::open(m_root);
    }
    if (!context)
        return fail(AppStoreOpenError{13, context.error(), m_root + u'/' + ModelContext::storeFileName});

    services.willRunStep(14);
    // Moved into the member before step 19, since the imports and later the reading part are given
    // *m_context.
    m_context = std::move(*context);

    // 15-19. The pieces of the imports, which are made of them at step 19.
    services.willRunStep(15);
    auto importer = services.documentImporter(m_root + u'/' + documentsFolderName, importFileSizeLimit);

    services.willRunStep(16);
    m_readerHighlights = services.highlightStore(m_root + u'/' + highlightsFolderName);

    services.willRunStep(17);
    IncomingDocumentInbox localInbox{m_root + u'/' + importInboxFolderName};

    services.willRunStep(18);
    std::optional<IncomingDocumentInbox> sharedInbox;
    if (options.sharedInboxDirectory)
        sharedInbox = IncomingDocumentInbox{*options.sharedInboxDirectory};

    services.willRunStep(19);
    StorefrontProvider storefront;
    // A provider from the options wins, then the services' own for the default folder. Otherwise
    // the answer is fixed, and its lambda captures nothing, so the coroutine cannot outlive
    // anything it refers to.
    if (options.starterStorefrontProvider)
        storefront = std::move(options.starterStorefrontProvider);
    else if (defaultFolder)
        storefront = services.defaultStorefrontProvider();
    else
        storefront = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("USA"); };
    // Dereferences what steps 2, 3, 5 and 14 made, so it cannot move ahead of them. The locals
    // importer, localInbox, sharedInbox and storefront are moved away here and must not be used
    // further down.
    m_imports = std::make_unique<LibraryImports>(
        static_cast<ImportsHost&>(*this), services,
        LibraryImports::Parts{*m_context, *m_extractors.document, *m_authorMetadata, *m_presentationBuilder,
                              m_preferenceDefaults, m_root, std::move(importer), std::move(localInbox),
                              std::move(sharedInbox), options.sharedInboxFilenamePrefix,
                              std::move(options.importStagingObserver), std::move(storefront)});
    // Relayed before anyone outside connects, so observers hear the changes in their order.
    connect(m_imports.get(), &LibraryImports::progressChanged, this, &AppStore::importProgressChanged);
    connect(m_imports.get(), &LibraryImports::resultsChanged, this, &AppStore::importResultsChanged);

    services.willRunStep(20);
    const QString packsFolder = m_root + u'/' + languagePacksFolderName;

    // 21. The listening hooks start answering false (the member initialiser).
    services.willRunStep(21);

    services.willRunStep(22);
    auto definitions = services.optionalLanguageDefinitions();
    if (!definitions)
        return failAt(22, definitions.error());

    services.willRunStep(23);
    // A single controller that cannot be made fails the whole start, even though the packs are
    // optional. The packs are added in the order of the definitions.
    for (const OptionalLanguagePackDefinition& definition : std::as_const(*definitions)) {
        auto controller = services.packInstallController(definition, packsFolder);
        if (!controller)
            return failAt(23, controller.error());
        m_languagePacks.add(std::move(*controller));
    }

    services.willRunStep(24);
    const TTSEngineRef englishEngine = services.englishEngine();

    services.willRunStep(25);
    if (defaultFolder)
        m_startCue = services.startCue();

    services.willRunStep(26);
    const TTSEngineRef fallbackEngine = services.systemEngine(QStringLiteral("en-US"));
    // Without the neural English voice the system voice reads alone.
    m_player = services.player(englishEngine ? englishEngine : fallbackEngine, fallbackEngine, m_startCue);
    m_player->setRate(1.0f);
    // Receives englishEngine as it is, possibly empty, whereas the player above was given the
    // fallback in its place. The player must exist by now, because it is passed by dereferencing
    // m_player.
    m_reading = std::make_unique<BookReading>(
        static_cast<ReadingHost&>(*this), services,
        BookReading::Parts{*m_context, *m_player, m_languagePacks, *m_extractors.document, *m_presentationBuilder,
                           *m_authorMetadata, *m_readerHighlights, m_preferenceDefaults, m_root, englishEngine,
                           publishesBookMetadata});
    // Relayed before anyone outside connects, so observers hear the changes in their order.
    connect(m_reading.get(), &BookReading::activeDocumentChanged, this, &AppStore::activeDocumentChanged);
    connect(m_reading.get(), &BookReading::readerPresentationChanged, this, &AppStore::readerPresentationChanged);
    connect(m_reading.get(), &BookReading::preferredVoiceIDChanged, this, &AppStore::preferredVoiceIDChanged);
    connect(m_reading.get(), &BookReading::preferredPlaybackRateChanged, this, &AppStore::preferredPlaybackRateChanged);
    connect(m_reading.get(), &BookReading::readingLanguageOverridesChanged, this,
            &AppStore::readingLanguageOverridesChanged);

    services.willRunStep(27);
    // Must stay after step 26: setAppearance dereferences m_reading, so an appearance cannot be
    // set through it any earlier.
    applyStoredPreferences();
    // What start-up repaired, shown together once it ends.
    QStringList repairNotices;
    if (m_preferenceDefaults) {
        if (const auto kept = m_preferenceDefaults->damagedFileKept())
            repairNotices.append(preferencesResetMessage(*kept));
    }

    // 28-30. Callbacks hold their owner weakly.
    services.willRunStep(28);
    m_reading->installPlayerCallbacks();

    services.willRunStep(29);
    installAdvertisingPredicates();

    services.willRunStep(30);
    m_languagePacks.watchInstallations();

    services.willRunStep(31);
    // Fills the document list before the repairs below run. A failure here is fatal, unlike the
    // reload at step 33.
    if (auto loaded = reloadDocuments(); !loaded)
        return failAt(31, loaded.error());

    services.willRunStep(32);
    StartUpRepairs& repairs = services.startUpRepairs();
    const LibraryAtStartUp library = libraryAtStartUp(*this, services);
    // A removal that cannot be finished ends the start, whereas the recovery at step 33 puts its
    // failure into its result and the start goes on.
    if (auto finished = repairs.finishPendingRemovals(*m_context, library); !finished)
        return failAt(32, finished.error());

    services.willRunStep(33);
    const StartUpRecovery recovered = repairs.recoverInterruptedImports(*m_context, library);
    repairNotices.append(recovered.notices);
    // Adopted books are not in the list made at step 31, hence the second load. If it fails,
    // reloadDocuments() has not touched the old list, so the start continues with that list and a
    // notice.
    if (recovered.adoptedBooks > 0 && !reloadDocuments())
        repairNotices.append(adoptionFailureMessage());
    // The order is the set-aside library, unreadable records, the repairs with reset preferences
    // first, then the outcome of the recovery. They are joined into one text because m_message
    // holds a single value and a second setMessage() would replace the first.
    QStringList notices;
    if (damageNotice)
        notices.append(*damageNotice);
    if (auto hidden = unreadableRecordsMessage(m_context->unreadableRows().size()))
        notices.append(*hidden);
    notices.append(repairNotices);
    // An empty secured means the recovery failed. A value in it means success, and recoveryMessage
    // may still have nothing to tell about that.
    if (!recovered.secured)
        notices.append(recoveryFailureMessage());
    else if (auto text = recoveryMessage(*recovered.secured))
        notices.append(*text);
    if (!notices.isEmpty())
        setMessage(notices.join(u'\n'));

    services.willRunStep(34);
    if (defaultFolder && repairs.startsAuthorBackfill())
        m_imports->startAuthorBackfill();

    services.willRunStep(35);
    // The option is inverted: with deliversIncludedBooks false, delivery is marked as deferred
    // here and step 36 starts none. The mark is set for a given root as well.
    m_imports->bookkeeping().setDeferredIncludedBookDelivery(!options.deliversIncludedBooks);

    services.willRunStep(36);
    if (defaultFolder && options.deliversIncludedBooks && repairs.startsIncludedBookDelivery())
        m_imports->deliverIncludedBooksIfNeeded();

    return success();
}

Status<ModelStoreError> AppStore::reloadDocuments()
{
    auto fetched = m_context->fetchAll();
    // Returns before setDocuments(), so a failed fetch leaves the shown list as it was.
    if (!fetched)
        return fetched.failure();
    QList<DocumentRecord*> records = std::move(*fetched);
    // Most recently opened first; the stable sort leaves records with equal times in the order
    // fetchAll() gave them.
    std::stable_sort(records.begin(), records.end(), [](const DocumentRecord* left, const DocumentRecord* right) {
        return left->lastOpened() > right->lastOpened();
    });
    setDocuments(records);
    return success();
}

ManagedDocument AppStore::managedFileURL(const DocumentRecord& record) const
{
    // Only the extension is taken from the stored path; folder and name come from m_root and the
    // id. A stored "/old/Book.EPUB" thus gives "<id>.epub" under "Documents", and any other
    // extension, or none, gives ".pdf". The lower-case id matches the form that
    // documentIDFromManagedFileName accepts.
    const QString extension = pathExtension(QUrl::fromLocalFile(record.filePath())).toLower() == QLatin1String("epub")
        ? QStringLiteral("epub")
        : QStringLiteral("pdf");
    ManagedDocument document;
    document.id = record.id();
    document.displayName = record.displayName();
    document.localURL = QUrl::fromLocalFile(m_root + u'/' + documentsFolderName + u'/'
                                            + record.id().toString(QUuid::WithoutBraces).toLower() + u'.' + extension);
    document.importedAt = record.importedAt();
    document.fileSizeBytes = record.fileSizeBytes();
    return document;
}

template<class T>
void AppStore::assign(T& field, const T& value, void (AppStore::*changed)())
{
    // Equal values end here without a signal, which also stops a loop when a slot sets the same
    // value again. The field is changed before the signal, so a slot that reads the property
    // already sees the new value.
    if (field == value)
        return;
    field = value;
    Q_EMIT(this->*changed)();
}

void AppStore::setDocuments(const QList<DocumentRecord*>& value)
{
    // The lists hold pointers, so the comparison notices added, removed or reordered records but
    // not a changed field inside one; a reload that gives the same pointers in the same order
    // emits nothing.
    assign(m_documents, value, &AppStore::documentsChanged);
}
void AppStore::setIsImporting(bool value)
{
    assign(m_isImporting, value, &AppStore::isImportingChanged);
}
void AppStore::setMessage(const std::optional<QString>& value)
{
    assign(m_message, value, &AppStore::messageChanged);
}
void AppStore::setShowsReader(bool value)
{
    assign(m_showsReader, value, &AppStore::showsReaderChanged);
}
void AppStore::setShowsLibrarySettings(bool value)
{
    assign(m_showsLibrarySettings, value, &AppStore::showsLibrarySettingsChanged);
}
void AppStore::setShowsLibraryImporter(bool value)
{
    assign(m_showsLibraryImporter, value, &AppStore::showsLibraryImporterChanged);
}
void AppStore::setAppearance(AppAppearance value)
{
    assign(m_appearance, value, &AppStore::appearanceChanged);
    // Written on every call, changed or not, and from the field rather than the argument: if a
    // slot set another appearance during the signal, that later choice is what gets stored here.
    writePreference(store_keys::appearance, rawValue(m_appearance));
    // A fixed appearance decides the reader's darkness; "system" keeps the last report.
    switch (m_appearance) {
    case AppAppearance::light:
        m_reading->setVisibleReaderIsDark(false);
        break;
    case AppAppearance::dark:
        m_reading->setVisibleReaderIsDark(true);
        break;
    case AppAppearance::system:
        // Hands the reading part the value it already holds, so its setter runs in this case too
        // while the darkness stays the same.
        m_reading->setVisibleReaderIsDark(m_reading->visibleReaderIsDark());
        break;
    }
}
void AppStore::setLibrarySortOrder(LibrarySortOrder value)
{
    assign(m_librarySortOrder, value, &AppStore::librarySortOrderChanged);
    writePreference(store_keys::sortOrder, rawValue(m_librarySortOrder));
}
void AppStore::setLibraryManualOrder(const QList<QUuid>& value)
{
    assign(m_libraryManualOrder, value, &AppStore::libraryManualOrderChanged);
    writePreference(store_keys::manualOrder, storedUUIDTexts(m_libraryManualOrder));
}
void AppStore::setReaderFontPercent(int value)
{
    assign(m_readerFontPercent, value, &AppStore::readerFontPercentChanged);
    // The re-assignment goes to the field directly, so the clamp runs once and never recurses.
    const int clamped = clampedReaderFontPercent(m_readerFontPercent);
    // A value outside the range is signalled twice, first by assign() with the raw number and then
    // here with the clamped one, so observers must be able to take a raw value for a moment. The
    // field and the stored preference end up clamped.
    if (clamped != m_readerFontPercent) {
        m_readerFontPercent = clamped;
        Q_EMIT readerFontPercentChanged();
    }
    // Widened to the 64-bit integer that the preference file keeps as a type of its own.
    writePreference(store_keys::fontPercent, qint64(clamped));
}
void AppStore::setReaderFollowsSpokenLine(bool value)
{
    assign(m_readerFollowsSpokenLine, value, &AppStore::readerFollowsSpokenLineChanged);
    writePreference(store_keys::followsSpokenLine, m_readerFollowsSpokenLine);
}

} // namespace lumavoce
