// Opening a book for reading: the book prepared (book_opening.cpp), then the engines, the start
// position, the player and the final save; closing it, and opening it again for a neural voice.

#include "library/store/reading/book_reading.h"

#include "documents/language/language_detection.h"
#include "library/model/model_context.h"
#include "library/store/packs/language_packs.h"
#include "library/store/reading/listening_preference_keys.h"
#include "library/store/reading/reading_start_choice.h"
#include "playback/continuous_player.h"
#include "playback/playback_rate.h"
#include "reader/start/reading_start_policy.h"

#include <cmath>

namespace lumavoce {

// What one opening carries across its waits. The record is held weakly, so its deletion meanwhile
// can be noticed.
struct BookReading::OpenRequest {
    QPointer<DocumentRecord> record;
    std::optional<QString> languageOverride;
    bool autoplay = false;
};

QString BookReading::finalSaveFailureMessage()
{
    return QStringLiteral(
        "The document opened, but its latest position could not be saved. Free some storage and try again.");
}

BookOpeningServices BookReading::bookOpeningServices()
{
    return BookOpeningServices{this,
                               m_parts.root,
                               m_parts.extractor,
                               m_parts.presentationBuilder,
                               m_parts.authorMetadata,
                               m_parts.highlights,
                               worker()};
}

// None means the language is left to detection or the book itself; an explicit choice is passed on
// as a canonical tag.
std::optional<QString> BookReading::languageOverrideFor(const QUuid& documentID) const
{
    const auto choice = ReadingLanguageChoice::fromRawValue(m_readingLanguageOverrides.value(overrideKey(documentID)))
                            .value_or(ReadingLanguageChoice());
    if (choice.value() == ReadingLanguageChoice::Case::automatic)
        return std::nullopt;
    return canonicalLanguageTag(choice.rawValue());
}

// True when the loaded book is idle on a system voice and a usable language pack now exists for
// it. preparePlayback then opens the book again instead of just showing it, so the engine choice
// is made anew.
bool BookReading::shouldReloadForInstalledPack() const
{
    const ContinuousPlayer& player = m_parts.player;
    if (player.isActive() || !player.engineID().startsWith(QLatin1String("apple.system")) || !player.plan())
        return false;
    return m_parts.packs.hasUsablePackFor(
        SpeechLanguagePolicy::resolveReadingLanguage(player.plan()->languageMetadata));
}

// Starts an opening as the store's single running operation, or takes the short way when the same
// book is already loaded. forceReload skips that short way, for changes that need a new plan or
// engine.
void BookReading::preparePlayback(DocumentRecord* document, bool autoplay, bool forceReload)
{
    if (m_host.isImporting() || !document)
        return;
    if (!forceReload && m_activeDocument && m_activeDocument->id() == document->id() && m_parts.player.plan()
        && !shouldReloadForInstalledPack()) {
        m_host.setShowsReader(true);
        if (autoplay && !m_parts.player.isActive())
            m_parts.player.play();
        return;
    }

    // Marks the store busy, so listen, language changes and further openings return early while
    // this one runs.
    m_host.setIsImporting(true);
    OpenRequest request{document, languageOverrideFor(document->id()), autoplay};
    const CancellationToken token;
    // Set before the task starts: if the task ends inside start, endOpenOperation has already
    // cleared the token, and the comparison below keeps the finished task from being stored as the
    // running one.
    m_openToken = token;
    const QPointer<BookReading> self(this);
    auto task = TaskHandle<Success, CancellationError>::start(
        [self, request = std::move(request)](CancellationToken body) {
            return loadDocumentForPlayback(self, request, std::move(body));
        },
        token);
    // The task may already have ended (a missing copy fails before the first wait).
    if (m_openToken == token)
        m_host.runningOperation() = std::move(task);
}

// Only the opening that still owns the token frees the store's operation, so a late end can't
// clear a newer one. The import queue is prompted in both cases.
void BookReading::endOpenOperation(const CancellationToken& token)
{
    if (m_openToken == token) {
        m_openToken.reset();
        m_host.runningOperation() = {};
    }
    m_host.runNextImportBatch();
}

// Runs the opening from preparation to autoplay and turns each way it can end into one result. The
// reading object is held weakly and checked after every wait, since it may be destroyed while the
// coroutine is suspended.
QCoro::Task<Result<Success, CancellationError>> BookReading::loadDocumentForPlayback(QPointer<BookReading> reading,
                                                                                     OpenRequest request,
                                                                                     CancellationToken token)
{
    // The outcome: none on success, else the message (none for a cancellation).
    using Failure = OpeningFailure;
    auto cancelled = [] { return std::optional<Failure>(Failure{}); };

    // This lambda is itself a coroutine and captures by reference, so the lambda object and the
    // captured locals must live until it ends. They do, because the outer coroutine awaits it
    // before leaving.
    auto steps = [&]() -> QCoro::Task<std::optional<Failure>> {
        if (token.isCancelled() || !request.record)
            co_return cancelled();
        DocumentRecord* record = request.record;
        auto preparing = prepareBookForReading(reading->bookOpeningServices(), reading->m_host.managedFileURL(*record),
                                               request.record, request.languageOverride, token);
        auto prepared = co_await std::move(preparing);
        // The object or the record may have gone during the wait; record is a plain pointer and
        // may be used below only after this check.
        if (!reading || !request.record)
            co_return cancelled();
        if (!prepared)
            co_return std::optional<Failure>(Failure{prepared.error().message});

        auto finishing =
            reading->finishOpeningDocument(record, std::move(prepared->plan), std::move(prepared->presentation), token);
        auto finished = co_await std::move(finishing);
        // A failure in finishing counts as a cancellation and shows no message.
        if (!reading || !finished)
            co_return cancelled();
        // Playback begins only now, when the player holds the new plan and the start position has
        // been worked out.
        if (request.autoplay)
            reading->m_parts.player.play();
        co_return std::nullopt;
    };

    auto running = steps();
    const std::optional<Failure> failure = co_await std::move(running);
    if (!reading)
        co_return fail(CancellationError{});
    // A preparation error that arrives after a cancellation is not shown.
    if (failure && failure->message && !token.isCancelled())
        reading->m_host.setMessage(failure->message);
    // Reached on success, failure and cancellation alike, so the store's operation is released
    // whatever the outcome.
    reading->endOpenOperation(token);
    if (failure)
        co_return fail(CancellationError{});
    co_return success();
}

// Chooses the engine, then moves the store and the player over to the new book. The engine choice
// is the only wait; everything after it runs in one go on the thread. A failed final save shows a
// message but still returns success, because the book is open by then.
QCoro::Task<Result<Success, CancellationError>> BookReading::finishOpeningDocument(DocumentRecord* record,
                                                                                   ReadingPlan plan,
                                                                                   ReaderPresentation presentation,
                                                                                   CancellationToken token)
{
    const QPointer<BookReading> self(this);
    const QPointer<DocumentRecord> guarded(record);
    auto choosing = chooseSpeechEngine(plan, token);
    auto chosen = co_await std::move(choosing);
    // Until this point nothing of the previous book has been touched, so a cancellation here
    // leaves it loaded.
    if (!self || !guarded || !chosen || token.isCancelled())
        co_return fail(CancellationError{});
    SpeechEngineChoice choice = std::move(*chosen);
    ContinuousPlayer& player = m_parts.player;

    // The player still holds the previous book: its position is saved first.
    saveLatestPosition();

    // A reload of the book on show (a retry, a language change) keeps the page as it is when the
    // presentation did not change, so the reader stays where it was.
    const bool samePresentation =
        m_activeDocument == record && m_readerPresentation && *m_readerPresentation == presentation;
    // samePresentation must be settled before this call, while m_activeDocument still names the
    // previous book.
    setActiveDocument(record);
    if (!samePresentation)
        setReaderPresentation(std::make_shared<const ReaderPresentation>(presentation));
    record->setLastOpened(m_services.currentDate());

    // A snapshot from before the start-policy fields are updated below; usesSavedSegment needs the
    // policy version and resolved flag of the earlier opening.
    const DocumentRecordValues values = record->values();
    const qint64 savedIndex = ReadingStartChoice::savedSegmentIndex(plan, values.sourcePage, values.sourceLocation);
    const qint64 policyStart = ReadingStartPolicy::startSegmentIndex(presentation, plan);
    const bool usesSaved = ReadingStartChoice::usesSavedSegment(values, plan, savedIndex, policyStart);
    const qint64 startIndex = usesSaved ? savedIndex : policyStart;

    // The preferred voice wins if the chosen engine offers it, else the engine's first voice is
    // taken; an engine without voices leaves the id unset.
    std::optional<QString> voiceID;
    const QList<TTSVoice> voices = choice.primary->availableVoices();
    for (const TTSVoice& voice : voices)
        if (voice.id == m_preferredVoiceID)
            voiceID = voice.id;
    if (!voiceID && !voices.isEmpty())
        voiceID = voices.first().id;

    // The listener's stored rate wins over the book's own. Without one, the book's rate is snapped
    // and becomes the preference for later books as well.
    float rate = 1.0f;
    if (m_preferredPlaybackRate) {
        rate = *m_preferredPlaybackRate;
    } else {
        rate = snappedPlaybackRate(values.playbackRate);
        setPreferredPlaybackRateValue(rate);
        writePreference(listening_keys::preferredRate, rate);
    }

    // An offset inside a segment is restored only for the same engine, voice and rate, as it was
    // measured in that speech. A book saved at 1.5 and opened at 1.25 starts at the beginning of
    // its saved segment.
    double startOffset = 0;
    if (usesSaved && startIndex >= 0 && startIndex < plan.segments.size()
        && choice.primary->identifier() == values.engineID && values.voiceID && values.voiceID == voiceID
        && std::isfinite(values.playbackRate) && values.playbackRate == rate)
        startOffset = record->restorableSegmentOffset(plan, plan.segments[startIndex]);

    // From here on the record counts as resolved under the current policy, so the next opening can
    // return to the saved segment even if it is the first one.
    record->setExtractionVersion(plan.extractionVersion);
    record->setPlanVersion(plan.planVersion);
    record->setHasResolvedReadingStart(true);
    record->setReadingStartPolicyVersion(ReadingStartChoice::currentPolicyVersion);

    // The plan is moved into the player, so every read of it has to stay above this call.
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

    if (m_parts.publishesBookMetadata) {
        // Carries the title alone; a blank display name leaves even that unset.
        PlayerNowPlayingMetadata metadata;
        const QString title = record->displayName().trimmed();
        if (!title.isEmpty())
            metadata.title = title;
        player.setNowPlayingMetadata(metadata);
        player.publishNowPlaying();
    }

    const AppAppearance appearance = m_host.appearance();
    // A fixed appearance decides the darkness at once; with the system appearance the last known
    // value is kept.
    setVisibleReaderIsDark(appearance == AppAppearance::dark        ? true
                               : appearance == AppAppearance::light ? false
                                                                    : m_visibleReaderIsDark);

    QList<qint64> chapterStarts;
    for (const ReaderChapter& chapter : std::as_const(presentation.chapters))
        chapterStarts.append(chapter.startSegmentIndex);
    player.setChapterStartSegmentIndices(chapterStarts);

    // Brings the record up to the new start position before the save below, in the same order as
    // saveLatestPosition.
    player.updatePosition();
    player.notifyPosition();
    m_host.setShowsReader(true);

    // The documents are reloaded only after a successful save. m_lastSave moves on only if both
    // succeed, so a failure doesn't hold back the next throttled save.
    if (!m_parts.context.save() || !m_host.reloadDocuments())
        m_host.setMessage(finalSaveFailureMessage());
    else
        m_lastSave = monotonicNow();
    co_return success();
}

void BookReading::closeActiveDocument()
{
    // The cover load goes with its key: a load left running would publish the closed book's
    // cover, and its remembered key would keep the same book, opened again, from loading it anew.
    m_nowPlayingArtwork.reset();
    m_parts.player.unloadDocument();
    setActiveDocument(nullptr);
    setReaderPresentation(nullptr);
    m_host.setShowsReader(false);
}

// Tells whether a neural engine could read the loaded plan now, not whether one is reading it.
// Without a plan the answer is false.
bool BookReading::activePlanHasNeuralEngine() const
{
    const auto& plan = m_parts.player.plan();
    if (!plan)
        return false;
    const ResolvedReadingLanguage language = SpeechLanguagePolicy::resolveReadingLanguage(plan->languageMetadata);
    // English is neural only where the neural English voice exists and its model is in place.
    if (language.kind == ResolvedReadingLanguage::Kind::english)
        return m_parts.englishEngine != nullptr && m_services.englishVoiceInstalled();
    return m_parts.packs.hasUsablePackFor(language);
}

// Opens the same book again so that the engine choice is repeated. The position is saved first to
// let the reload return to it, and playback goes on only if it was active.
void BookReading::retryNeuralSpeech()
{
    if (!m_activeDocument || m_host.isImporting() || !activePlanHasNeuralEngine())
        return;
    const bool wasActive = pauseForChange();
    saveLatestPosition();
    preparePlayback(m_activeDocument, wasActive, true);
}

} // namespace lumavoce
