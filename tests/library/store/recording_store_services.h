#pragma once

// A StoreServices that records every call and every start-up step, with failures on demand.

#include "documents/extraction/document_author_metadata.h"
#include "library/store/app_store.h"
#include "library/store/standard/standard_store_services.h"
#include "platform/audio/virtual_audio_output.h"
#include "platform/clock/virtual_clock.h"
#include "platform/audio/fake_cue_player.h"
#include "playback/continuous_player.h"
#include "playback/startup_sound.h"
#include "support/speech/definition_fixture.h"
#include "support/speech/scripted_tts_engine.h"

#include <QFileInfo>
#include <QSet>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace lumavoce {
// Held by shared pointer by the test, the services and their nested objects, so it outlives a
// store that is closed and opened again. Logs then go on growing across both openings, and
// switches keep their values until the test changes them.
struct ServiceRecord {
    // Service calls in order, each as the method's name, often followed by its main arguments. A
    // call that is made to fail is listed too, since logging comes first.
    QStringList calls;
    // Runs after the step was logged, so `lastStep()` called from inside it already answers the
    // current step.
    std::function<void(int step)> onStep;
    // One callback for each registration with a recording controller, in the order they came.
    // Calling one plays the part of a pack whose installation changed.
    std::vector<std::function<void()>> installationChanged;
    // Left empty, it is filled with an in-memory store when the standard preferences are first
    // asked for.
    std::shared_ptr<PreferenceStore> preferences;

    QString dataFolder;
    bool failDataFolder = false;
    // How many made-up packs there are; it counts only while `packIDs` is empty. The default of 2
    // gives "pack-0" and "pack-1".
    qsizetype definitionCount = 2;
    bool failDefinitions = false;
    bool failController = false;
    bool failPendingRemovals = false;
    // What the recording recovery reports. Only the success value is passed on; any error here
    // becomes a storage error of a fixed kind.
    Result<qint64, StoreServiceError> recovered = qint64(0);
    // The standard start-up repairs instead of the recording ones.
    bool realMaintenance = false;

    // Import steps (see import_steps.h), by name: "verify", "copy", "extract", "plan",
    // "writePlan", "author", "save", "reload", "removeEntry", "removeFailedFiles". Each call is
    // logged in importSteps as "<step> <entry or book file name>"; beforeImportStep runs first
    // (a test may cancel the batch there); a step named in failImportSteps fails with an error of
    // its own kind instead of running.
    QStringList importSteps;
    // Called once the step is in the log and before `failImportSteps` is looked at, so it can
    // still decide whether this very call fails.
    std::function<void(const QString& step)> beforeImportStep;
    QSet<QString> failImportSteps;
    // The file calls of the store's inbox operations; the system's when none.
    std::shared_ptr<InboxFiles> inboxFiles;
    // Reading: the virtual time every player runs on, the wall clock's offset from the real one,
    // whether a neural English engine exists, and what was made.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // Added to the real time at each question for the date, so a change takes effect at once. It
    // is independent of the virtual clock: 3600 puts the date an hour ahead and moves no playback.
    qint64 wallClockOffsetSeconds = 0;
    bool hasEnglishEngine = false;
    // Whether that engine's model is installed.
    bool englishVoiceInstalled = true;
    // English and system engines in the order they were made. Engines from the real system voice
    // or from a pack are not listed.
    std::vector<std::shared_ptr<ScriptedTTSEngine>> engines;
    // Whether an installed system voice reads a language; the real system's answer when none.
    std::function<bool(const QString& languageTag)> systemVoiceReads;
    // The real system-voice engine (espeak-ng) instead of a scripted one.
    bool realSystemVoices = false;
    // Empty until a player is made. A further player replaces this and the sleep monitor, so both
    // belong to the latest one.
    std::shared_ptr<VirtualAudioOutput> audio;
    std::shared_ptr<FakeSleepMonitor> sleepMonitor;
    // Does not own the player; it turns null by itself when the player is destroyed.
    QPointer<ContinuousPlayer> player;
    // The engine of an installed pack; none fails as the application does without front ends.
    std::function<Result<TTSEngineRef, EngineError>(const OptionalLanguagePackDefinition&, const QString&)> packEngine;
    // When set, the definitions are these catalogue packs' (valid ones) instead of "pack-N".
    QStringList packIDs;
    // The voices dropped from the shared sessions: "piper <voice>" or "kokoro <voice>".
    QStringList droppedVoices;
    // Real controllers handed in instead of the recording ones.
    std::function<std::unique_ptr<PackInstallControllerService>(const OptionalLanguagePackDefinition&)> makeController;

    // Starter books: where the catalog lies, the interface language and the sample pins; the
    // application's own when none.
    std::optional<IncludedBookSource> includedBooks;
    // The calls through which removal and reset change files; the system's when none.
    std::shared_ptr<FileOperations> fileOperations;

    // Finds the number of the latest start-up step, or 0 when none was logged.
    int lastStep() const
    {
        // Searches from the end because other calls are logged between the steps: after "step 6",
        // "step 7" and "startCue" it skips the last entry, cuts the five characters of "step "
        // from the one before and answers 7.
        for (auto call = calls.crbegin(); call != calls.crend(); ++call)
            if (call->startsWith(QLatin1String("step ")))
                return call->mid(5).toInt();
        return 0;
    }
};

class RecordingStoreServices final : public StandardStoreServices {
public:
    // The record must not be null, as the clock is taken from it during construction. The repairs
    // are given the member and not the parameter, which has been moved from by then.
    explicit RecordingStoreServices(std::shared_ptr<ServiceRecord> record)
        : m_record(std::move(record))
        , m_repairs(m_record)
    {
    }

    void willRunStep(int step) override
    {
        log(QStringLiteral("step %1").arg(step));
        if (m_record->onStep)
            m_record->onStep(step);
    }

    std::unique_ptr<PresentationBuilderService> presentationBuilder(
        const PresentationBuilderConfiguration& configuration) override
    {
        // A configuration other than the expected one is logged with a question mark, so a test
        // comparing the list of calls notices it. The builder is made with the given values in
        // both cases.
        log(configuration == PresentationBuilderConfiguration{10, 3, 2048, 12, 240} ? "presentationBuilder"
                                                                                    : "presentationBuilder?");
        return StandardStoreServices::presentationBuilder(configuration);
    }
    std::unique_ptr<DocumentAuthorMetadata> authorMetadata() override
    {
        log("authorMetadata");
        return StandardStoreServices::authorMetadata();
    }
    StoreExtractors extractors(const PDFExtractor::Configuration& pdf, const EPUBExtractorConfiguration& epub) override
    {
        log("extractors");
        return StandardStoreServices::extractors(pdf, epub);
    }
    std::shared_ptr<PreferenceStore> standardPreferences() override
    {
        log("standardPreferences");
        // Never the user's own file.
        if (!m_record->preferences)
            m_record->preferences = std::make_shared<InMemoryPreferenceStore>();
        // Kept in the record, so a store reopened on the same record finds the preferences written
        // before.
        return m_record->preferences;
    }
    Result<QString, StoreServiceError> defaultDataFolder() override
    {
        log("defaultDataFolder");
        if (m_record->failDataFolder)
            return fail(StoreServiceError{QStringLiteral("no data home")});
        return m_record->dataFolder;
    }
    std::unique_ptr<DocumentImporterService> documentImporter(const QString& folder, qint64 limit) override
    {
        // Only the folder's last part is logged, which keeps the entry free of the temporary path:
        // "/tmp/x/Documents" with a limit of 1000 gives "documentImporter Documents 1000".
        log(QStringLiteral("documentImporter %1 %2").arg(QFileInfo(folder).fileName()).arg(limit));
        return StandardStoreServices::documentImporter(folder, limit);
    }
    std::unique_ptr<HighlightStoreService> highlightStore(const QString& folder) override
    {
        log(QStringLiteral("highlightStore %1").arg(QFileInfo(folder).fileName()));
        return StandardStoreServices::highlightStore(folder);
    }
    StorefrontProvider defaultStorefrontProvider() override
    {
        log("defaultStorefrontProvider");
        return StandardStoreServices::defaultStorefrontProvider();
    }
    // The failure switch comes first, then the named catalogue packs, and the numbered ones only
    // when no names are given.
    Result<QList<OptionalLanguagePackDefinition>, DefinitionLoadError> optionalLanguageDefinitions() override
    {
        log("optionalLanguageDefinitions");
        if (m_record->failDefinitions)
            return fail(DefinitionLoadError(SafeFileError{SafeFileError::Kind::notFound, QStringLiteral("x"), 0}));
        QList<OptionalLanguagePackDefinition> definitions;
        for (const QString& id : std::as_const(m_record->packIDs))
            definitions.append(testing::definitionFor(id));
        if (!m_record->packIDs.isEmpty())
            return definitions;
        for (qsizetype index = 0; index < m_record->definitionCount; ++index) {
            OptionalLanguagePackDefinition definition;
            // Only the id is filled in; the rest of the definition keeps its defaults, so such a
            // pack can be listed but describes no voice or file.
            definition.manifest.id = QStringLiteral("pack-%1").arg(index);
            definitions.append(definition);
        }
        return definitions;
    }
    Result<std::unique_ptr<PackInstallControllerService>, StoreServiceError> packInstallController(
        const OptionalLanguagePackDefinition& definition, const QString& packsFolder) override
    {
        log(QStringLiteral("packInstallController %1 %2").arg(definition.id(), QFileInfo(packsFolder).fileName()));
        // Checked before `makeController`, so the failure also hits a test that hands in real
        // controllers.
        if (m_record->failController)
            return fail(StoreServiceError{QStringLiteral("controller")});
        if (m_record->makeController)
            return m_record->makeController(definition);
        return std::unique_ptr<PackInstallControllerService>(std::make_unique<Controller>(definition.id(), m_record));
    }
    // A null engine is the normal answer here, since `hasEnglishEngine` starts as false. Each call
    // with the flag set makes a new engine and adds it to the record, where the test can reach it.
    TTSEngineRef englishEngine() override
    {
        log("englishEngine");
        if (!m_record->hasEnglishEngine)
            return nullptr;
        auto engine = std::make_shared<ScriptedTTSEngine>(*m_clock, QStringLiteral("kokoro.onnx.cpu.english"));
        engine->addVoice(QStringLiteral("bf_emma"), QStringLiteral("en-GB"));
        // The voice has to be added and also named as the default; both lines must use the same
        // identifier.
        engine->defaultVoice = QStringLiteral("bf_emma");
        m_record->engines.push_back(engine);
        return engine;
    }
    bool englishVoiceInstalled() override { return m_record->englishVoiceInstalled; }
    std::shared_ptr<PlaybackStartupCue> startCue() override
    {
        log("startCue");
        return std::make_shared<StartupSound>(m_cuePlayers.factory());
    }
    // The real engine is returned without being recorded, so `engines` holds only scripted ones
    // that a test can steer.
    TTSEngineRef systemEngine(const QString& languageTag) override
    {
        log(QStringLiteral("systemEngine ") + languageTag);
        if (m_record->realSystemVoices)
            return StandardStoreServices::systemEngine(languageTag);
        // Named as the system voice is: "apple.system" for en-US, else with the tag.
        const QString identifier = languageTag == QLatin1String("en-US")
            ? QStringLiteral("apple.system")
            : QStringLiteral("apple.system.") + languageTag;
        auto engine = std::make_shared<ScriptedTTSEngine>(*m_clock, identifier);
        // Gives the engine one voice for exactly the language asked for: "fr-FR" gets the voice
        // "system.fr-FR".
        engine->addVoice(QStringLiteral("system.") + languageTag, languageTag);
        m_record->engines.push_back(engine);
        return engine;
    }
    // Not logged. The hook, when set, decides alone and the system is not asked.
    QCoro::Task<bool> systemVoiceReads(QString languageTag) override
    {
        if (m_record->systemVoiceReads)
            co_return m_record->systemVoiceReads(languageTag);
        auto checking = StandardStoreServices::systemVoiceReads(languageTag);
        co_return co_await std::move(checking);
    }
    QDateTime currentDate() override
    {
        return QDateTime::currentDateTimeUtc().addSecs(m_record->wallClockOffsetSeconds);
    }
    Result<TTSEngineRef, EngineError> packEngine(const OptionalLanguagePackDefinition& definition,
                                                 const QString& modelsFolder) override
    {
        log(QStringLiteral("packEngine ") + definition.id());
        if (m_record->packEngine)
            return m_record->packEngine(definition, modelsFolder);
        return StandardStoreServices::packEngine(definition, modelsFolder);
    }
    // A real player in virtual time: no sound card, no session bus.
    std::unique_ptr<ContinuousPlayer> player(TTSEngineRef engine, TTSEngineRef fallback,
                                             std::shared_ptr<PlaybackStartupCue> cue) override
    {
        log("player");
        PlayerServices services;
        // Scripted engines, audio output and player have to share one clock; on different clocks,
        // advancing the test's would not move them together.
        services.clock = m_clock;
        m_record->audio = std::make_shared<VirtualAudioOutput>(*m_clock);
        m_record->sleepMonitor = std::make_shared<FakeSleepMonitor>();
        services.audio = m_record->audio;
        services.power = std::make_shared<FakePowerState>();
        services.sleep = m_record->sleepMonitor;
        services.nowPlaying = std::make_shared<FakeNowPlayingSink>();
        services.remoteCommands = std::make_shared<FakeRemoteCommandSource>();
        auto player =
            std::make_unique<ContinuousPlayer>(std::move(engine), std::move(fallback), std::move(cue), services);
        // Noted before the player is handed over: the caller owns it, the record only watches it.
        m_record->player = player.get();
        return player;
    }
    IncludedBookSource includedBooks() override
    {
        return m_record->includedBooks ? *m_record->includedBooks : StandardStoreServices::includedBooks();
    }
    const FileOperations& fileOperations() override
    {
        return m_record->fileOperations ? *m_record->fileOperations : StandardStoreServices::fileOperations();
    }
    // Decided at each call. With the real repairs in use, the entries that the recording ones
    // write are absent from `calls`.
    StartUpRepairs& startUpRepairs() override
    {
        if (m_record->realMaintenance)
            return StandardStoreServices::startUpRepairs();
        return m_repairs;
    }
    ImportSteps& importSteps() override { return m_steps; }
    QCoro::Task<void> dropPackVoice(QString voiceID, bool piper) override
    {
        // Logged in a list of its own and not in `calls`; nothing is really dropped.
        m_record->droppedVoices.append((piper ? QStringLiteral("piper ") : QStringLiteral("kokoro ")) + voiceID);
        co_return;
    }

private:
    void log(const QString& call) { m_record->calls.append(call); }
    // String literals pick this overload, so callers need not build a QString themselves.
    void log(const char* call) { log(QString::fromLatin1(call)); }

    // A controller that installs nothing: it answers its pack's id and passes the store's callback
    // to the test.
    class Controller final : public PackInstallControllerService {
    public:
        Controller(QString id, std::shared_ptr<ServiceRecord> record)
            : m_id(std::move(id))
            , m_record(std::move(record))
        {
        }
        QString packID() const override { return m_id; }
        void setInstallationChanged(std::function<void()> callback) override
        {
            // Stored in the record and not in the controller, so the callback can still be called
            // after the controller is gone. The test has to know whether the store behind it still
            // exists.
            m_record->installationChanged.push_back(std::move(callback));
        }

    private:
        QString m_id;
        std::shared_ptr<ServiceRecord> m_record;
    };

    // Records the repairs and runs none: no backfill or delivery starts, and the recovery secures
    // what the record says.
    class Repairs final : public StartUpRepairs {
    public:
        explicit Repairs(std::shared_ptr<ServiceRecord> record)
            : m_record(std::move(record))
        {
        }
        Status<StoreServiceError> finishPendingRemovals(const ModelContext&, const LibraryAtStartUp&) override
        {
            // Logged before the failure is returned, so a test can tell a repair that failed from
            // one that was never reached.
            m_record->calls.append(QStringLiteral("finishPendingRemovals"));
            if (m_record->failPendingRemovals)
                return fail(StoreServiceError{QStringLiteral("pending")});
            return success();
        }
        // Touches neither the model context nor the files; the outcome comes entirely from
        // `recovered`.
        StartUpRecovery recoverInterruptedImports(ModelContext&, const LibraryAtStartUp&) override
        {
            m_record->calls.append(QStringLiteral("recoverInterruptedImports"));
            StartUpRecovery recovery;
            if (m_record->recovered)
                recovery.secured = *m_record->recovered;
            else
                recovery.secured = fail(ManagedStorageError(StorageRecoveryError::quarantineCollision));
            // The error held in `recovered` is not passed on, since it is of another type than the
            // one needed here.
            return recovery;
        }
        // The answer false says that no backfill was started. The log entry reads
        // "startAuthorBackfill", without the "s" of the method's name.
        bool startsAuthorBackfill() override
        {
            m_record->calls.append(QStringLiteral("startAuthorBackfill"));
            return false;
        }
        // Answers false like the backfill, and is logged as "deliverIncludedBooksIfNeeded", which
        // a test has to use when it looks for the entry.
        bool startsIncludedBookDelivery() override
        {
            m_record->calls.append(QStringLiteral("deliverIncludedBooksIfNeeded"));
            return false;
        }

    private:
        std::shared_ptr<ServiceRecord> m_record;
    };

    // Wraps the real import steps. Each override passes through `enter` and then either returns an
    // error that fits the step or runs the base class's version, so an import does real work
    // except where a test asks for a failure.
    class Steps final : public ImportSteps {
    public:
        explicit Steps(std::shared_ptr<ServiceRecord> record)
            : m_record(std::move(record))
        {
        }
        QCoro::Task<Result<QString, ImportStepError>> verify(ImportStepServices& services, ImportItem item) override
        {
            // The file name is read before the item is moved into the base step; after the move it
            // could no longer be relied on.
            if (enter(QStringLiteral("verify"), item.entry.filename))
                co_return fail(ImportStepError(InboxAccessError(InboxFailure(InboxError::corrupt))));
            auto verification = ImportSteps::verify(services, std::move(item));
            co_return co_await std::move(verification);
        }
        QCoro::Task<Result<ManagedDocument, ImportStepError>> copy(ImportStepServices& services, ImportItem item,
                                                                   QString path) override
        {
            // A failing copy never reaches the base step, so no managed file comes from it.
            if (enter(QStringLiteral("copy"), item.entry.filename))
                co_return fail(ImportStepError(DocumentImportError::of(DocumentImportError::Kind::unableToCopy)));
            auto copying = ImportSteps::copy(services, std::move(item), std::move(path));
            co_return co_await std::move(copying);
        }
        QCoro::Task<Result<ManagedDocument, ImportStepError>> copyIncludedBook(ImportStepServices& services,
                                                                               QString path, QUuid id,
                                                                               QString sha256) override
        {
            // Has a name of its own: listing "copy" in `failImportSteps` does not make this step
            // fail.
            if (enter(QStringLiteral("copyIncludedBook"), QFileInfo(path).fileName()))
                co_return fail(ImportStepError(DocumentImportError::of(DocumentImportError::Kind::unableToCopy)));
            auto copying = ImportSteps::copyIncludedBook(services, std::move(path), id, std::move(sha256));
            co_return co_await std::move(copying);
        }
        // The default for `pdfLayout` applies only to calls through this class. A call through an
        // ImportSteps reference takes its default from the declaration there.
        QCoro::Task<Result<ExtractedDocument, ImportStepError>> extract(
            ImportStepServices& services, ManagedDocument document, CancellationToken token,
            std::shared_ptr<PDFMeasuredLayout> pdfLayout = {}) override
        {
            if (enter(QStringLiteral("extract"), document.localURL.fileName()))
                co_return fail(ImportStepError(DocumentExtractionError(PDFExtractionError{})));
            auto extraction =
                ImportSteps::extract(services, std::move(document), std::move(token), std::move(pdfLayout));
            co_return co_await std::move(extraction);
        }
        QCoro::Task<Result<ReadingPlan, ImportStepError>> plan(ImportStepServices& services,
                                                               ExtractedDocument document) override
        {
            // The extracted document wraps the managed one, so the log shows the managed file's
            // name, which is built from the store's side and not from the original's name.
            if (enter(QStringLiteral("plan"), document.document.localURL.fileName()))
                co_return fail(
                    ImportStepError(ReadingPlanningError{ReadingPlanningError::Kind::noReadableSegments, {}}));
            auto planning = ImportSteps::plan(services, std::move(document));
            co_return co_await std::move(planning);
        }
        Status<ImportStepError> writePlan(ImportStepServices& services, const ReadingPlan& plan) override
        {
            // The plan carries no file name, so its document id identifies the entry.
            if (enter(QStringLiteral("writePlan"), plan.documentID.toString(QUuid::WithoutBraces)))
                return fail(ImportStepError(ImportPlanCacheError{}));
            return ImportSteps::writePlan(services, plan);
        }
        QCoro::Task<std::optional<QString>> author(ImportStepServices& services, ManagedDocument document,
                                                   CancellationToken token) override
        {
            // The lookup never fails; a listed failure answers no author.
            if (enter(QStringLiteral("author"), document.localURL.fileName()))
                co_return std::nullopt;
            auto lookup = ImportSteps::author(services, std::move(document), std::move(token));
            co_return co_await std::move(lookup);
        }
        Status<ImportStepError> save(ImportStepServices& services) override
        {
            // Has no subject, so the entry is just "save". On failure the base save is not called
            // and the changes stay pending in the context.
            if (enter(QStringLiteral("save"), QString()))
                return fail(ImportStepError(ModelStoreError{}));
            return ImportSteps::save(services);
        }
        Status<ImportStepError> reload(ImportStepServices& services) override
        {
            if (enter(QStringLiteral("reload"), QString()))
                return fail(ImportStepError(ModelStoreError{}));
            return ImportSteps::reload(services);
        }
        Status<ImportStepError> removeEntry(ImportStepServices& services, const ImportItem& item) override
        {
            // On failure the base step does not run, so the entry is left where it was.
            if (enter(QStringLiteral("removeEntry"), item.entry.filename))
                return fail(ImportStepError(InboxAccessError(InboxFailure(InboxError::corrupt))));
            return ImportSteps::removeEntry(services, item);
        }
        QCoro::Task<bool> removeFailedFiles(ImportStepServices& services, ManagedDocument document) override
        {
            // This step has no error to return; false is its failure, and the base step that
            // removes the files is skipped.
            if (enter(QStringLiteral("removeFailedFiles"), document.localURL.fileName()))
                co_return false;
            auto removal = ImportSteps::removeFailedFiles(services, std::move(document));
            co_return co_await std::move(removal);
        }
        // Neither logged nor open to `failImportSteps`. To make a file call fail, a test puts its
        // own `inboxFiles` into the record.
        const InboxFiles& inboxFiles() const override
        {
            return m_record->inboxFiles ? *m_record->inboxFiles : ImportSteps::inboxFiles();
        }

    private:
        // Logs the step, runs the test's hook and tells whether the step is to fail.
        bool enter(const QString& step, const QString& subject)
        {
            // Logged before the hook runs, so the hook finds its own step as the last entry.
            m_record->importSteps.append(subject.isEmpty() ? step : step + u' ' + subject);
            if (m_record->beforeImportStep)
                m_record->beforeImportStep(step);
            // Looked up after the hook, which may add or remove the name. A hook that inserts
            // "copy" on its second call lets the first book through and fails the next one.
            return m_record->failImportSteps.contains(step);
        }

        std::shared_ptr<ServiceRecord> m_record;
    };

    // Must stay the first member: the steps, the clock and the repairs below are all initialised
    // from it.
    std::shared_ptr<ServiceRecord> m_record;
    Steps m_steps{m_record};
    FakeCuePlayers m_cuePlayers;
    // Taken once, at construction. A test that wants another clock has to put it into the record
    // before the services are made; a later change would not reach them.
    std::shared_ptr<VirtualClock> m_clock = m_record->clock;
    Repairs m_repairs;
};

} // namespace lumavoce
