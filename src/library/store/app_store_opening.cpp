// Opening a book for reading: the book prepared (book_opening.cpp), then the engines, the start
// position, the player and the final save.

#include "library/store/app_store.h"

#include "foundation/uuid_text.h"
#include "documents/language/language_detection.h"
#include "library/store/book_opening.h"
#include "library/store/reading_start_choice.h"
#include "playback/continuous_player.h"
#include "playback/playback_rate.h"
#include "reader/start/reading_start_policy.h"

#include <cmath>

namespace lumavoce {

namespace {

const QString preferredRateKey = QStringLiteral("playback.preferredRate");

} // namespace

struct AppStore::OpenRequest {
    QPointer<DocumentRecord> record;
    std::optional<QString> languageOverride;
    bool autoplay = false;
};

QString AppStore::finalSaveFailureMessage()
{
    return QStringLiteral(
        "The document opened, but its latest position could not be saved. Free some storage and try again.");
}

BookOpeningServices AppStore::bookOpeningServices()
{
    return BookOpeningServices{this,
                               m_root,
                               *m_extractors.document,
                               *m_presentationBuilder,
                               *m_authorMetadata,
                               *m_readerHighlights,
                               m_reading.worker()};
}

QString AppStore::overrideKey(const QUuid& documentID)
{
    return uuidText(documentID);
}

std::optional<QString> AppStore::languageOverrideFor(const QUuid& documentID) const
{
    const auto choice = ReadingLanguageChoice::fromRawValue(m_readingLanguageOverrides.value(overrideKey(documentID)))
                            .value_or(ReadingLanguageChoice());
    if (choice.value() == ReadingLanguageChoice::Case::automatic)
        return std::nullopt;
    return canonicalLanguageTag(choice.rawValue());
}

bool AppStore::shouldReloadForInstalledPack() const
{
    const ContinuousPlayer& player = *m_player;
    if (player.isActive() || !player.engineID().startsWith(QLatin1String("apple.system")) || !player.plan())
        return false;
    return m_languagePacks.hasUsablePackFor(
        SpeechLanguagePolicy::resolveReadingLanguage(player.plan()->languageMetadata));
}

void AppStore::preparePlayback(DocumentRecord* document, bool autoplay, bool forceReload)
{
    if (m_isImporting || !document)
        return;
    if (!forceReload && m_activeDocument && m_activeDocument->id() == document->id() && m_player->plan()
        && !shouldReloadForInstalledPack()) {
        setShowsReader(true);
        if (autoplay && !m_player->isActive())
            m_player->play();
        return;
    }

    setIsImporting(true);
    OpenRequest request{document, languageOverrideFor(document->id()), autoplay};
    const CancellationToken token;
    m_reading.openStarted(token);
    const QPointer<AppStore> self(this);
    auto task = TaskHandle<Success, CancellationError>::start(
        [self, request = std::move(request)](CancellationToken body) {
            return loadDocumentForPlayback(self, request, std::move(body));
        },
        token);
    // The task may already have ended (a missing copy fails before the first wait).
    if (m_reading.isOpening(token))
        m_operation = std::move(task);
}

void AppStore::endOpenOperation(const CancellationToken& token)
{
    if (m_reading.openEnded(token))
        m_operation = {};
    runNextImportBatch();
}

QCoro::Task<Result<Success, CancellationError>> AppStore::loadDocumentForPlayback(QPointer<AppStore> store,
                                                                                  OpenRequest request,
                                                                                  CancellationToken token)
{
    // The outcome: none on success, else the message (none for a cancellation).
    using Failure = OpeningFailure;
    auto cancelled = [] { return std::optional<Failure>(Failure{}); };

    auto steps = [&]() -> QCoro::Task<std::optional<Failure>> {
        if (token.isCancelled() || !request.record)
            co_return cancelled();
        DocumentRecord* record = request.record;
        auto preparing = prepareBookForReading(store->bookOpeningServices(), store->managedFileURL(*record),
                                               request.record, request.languageOverride, token);
        auto prepared = co_await std::move(preparing);
        if (!store || !request.record)
            co_return cancelled();
        if (!prepared)
            co_return std::optional<Failure>(Failure{prepared.error().message});

        auto finishing =
            store->finishOpeningDocument(record, std::move(prepared->plan), std::move(prepared->presentation), token);
        auto finished = co_await std::move(finishing);
        if (!store || !finished)
            co_return cancelled();
        if (request.autoplay)
            store->m_player->play();
        co_return std::nullopt;
    };

    auto running = steps();
    const std::optional<Failure> failure = co_await std::move(running);
    if (!store)
        co_return fail(CancellationError{});
    if (failure && failure->message && !token.isCancelled())
        store->setMessage(failure->message);
    store->endOpenOperation(token);
    if (failure)
        co_return fail(CancellationError{});
    co_return success();
}

QCoro::Task<Result<Success, CancellationError>> AppStore::finishOpeningDocument(DocumentRecord* record,
                                                                                ReadingPlan plan,
                                                                                ReaderPresentation presentation,
                                                                                CancellationToken token)
{
    const QPointer<AppStore> self(this);
    const QPointer<DocumentRecord> guarded(record);
    auto choosing = chooseSpeechEngine(plan, token);
    auto chosen = co_await std::move(choosing);
    if (!self || !guarded || !chosen || token.isCancelled())
        co_return fail(CancellationError{});
    SpeechEngineChoice choice = std::move(*chosen);
    ContinuousPlayer& player = *m_player;

    // The player still holds the previous book: its position is saved first.
    saveLatestPosition();

    // A reload of the book on show (a retry, a language change) keeps the page as it is when the
    // presentation did not change, so the reader stays where it was.
    const bool samePresentation =
        m_activeDocument == record && m_readerPresentation && *m_readerPresentation == presentation;
    setActiveDocument(record);
    if (!samePresentation)
        setReaderPresentation(std::make_shared<const ReaderPresentation>(presentation));
    record->setLastOpened(m_services->currentDate());

    const DocumentRecordValues values = record->values();
    const qint64 savedIndex = ReadingStartChoice::savedSegmentIndex(plan, values.sourcePage, values.sourceLocation);
    const qint64 policyStart = ReadingStartPolicy::startSegmentIndex(presentation, plan);
    const bool usesSaved = ReadingStartChoice::usesSavedSegment(values, plan, savedIndex, policyStart);
    const qint64 startIndex = usesSaved ? savedIndex : policyStart;

    std::optional<QString> voiceID;
    const QList<TTSVoice> voices = choice.primary->availableVoices();
    for (const TTSVoice& voice : voices)
        if (voice.id == m_preferredVoiceID)
            voiceID = voice.id;
    if (!voiceID && !voices.isEmpty())
        voiceID = voices.first().id;

    float rate = 1.0f;
    if (m_preferredPlaybackRate) {
        rate = *m_preferredPlaybackRate;
    } else {
        rate = snappedPlaybackRate(values.playbackRate);
        setPreferredPlaybackRateValue(rate);
        writePreference(preferredRateKey, rate);
    }

    double startOffset = 0;
    if (usesSaved && startIndex >= 0 && startIndex < plan.segments.size()
        && choice.primary->identifier() == values.engineID && values.voiceID && values.voiceID == voiceID
        && std::isfinite(values.playbackRate) && values.playbackRate == rate)
        startOffset = record->restorableSegmentOffset(plan, plan.segments[startIndex]);

    record->setExtractionVersion(plan.extractionVersion);
    record->setPlanVersion(plan.planVersion);
    record->setHasResolvedReadingStart(true);
    record->setReadingStartPolicyVersion(ReadingStartChoice::currentPolicyVersion);

    player.load({.plan = std::move(plan),
                 .startIndex = startIndex,
                 .voiceID = voiceID,
                 .isFinished = values.completed,
                 .readingStartIndex = policyStart,
                 .engine = choice.primary,
                 .startOffset = startOffset,
                 .rate = rate,
                 .fallbackEngine = choice.fallback,
                 .fallbackNotice = choice.notice,
                 .unreadableReason = choice.unreadableReason});

    if (m_publishesBookMetadata) {
        PlayerNowPlayingMetadata metadata;
        const QString title = record->displayName().trimmed();
        if (!title.isEmpty())
            metadata.title = title;
        player.setNowPlayingMetadata(metadata);
        player.publishNowPlaying();
    }

    m_reading.setArtworkKey(std::nullopt);
    setVisibleReaderIsDark(m_appearance == AppAppearance::dark        ? true
                               : m_appearance == AppAppearance::light ? false
                                                                      : m_reading.visibleReaderIsDark());

    QList<qint64> chapterStarts;
    for (const ReaderChapter& chapter : std::as_const(presentation.chapters))
        chapterStarts.append(chapter.startSegmentIndex);
    player.setChapterStartSegmentIndices(chapterStarts);

    player.updatePosition();
    player.notifyPosition();
    setShowsReader(true);

    if (!m_context->save() || !reloadDocuments())
        setMessage(finalSaveFailureMessage());
    else
        m_reading.positionSaved(monotonicNow());
    co_return success();
}

} // namespace lumavoce
