#pragma once

// The reading of the open book: opening a library book (prepared by book_opening, then the
// engines, the start position, the player and the final save), listening and the listening
// choices (book language, voice, rate), the positions the player reports and their saves, and
// the book's title and cover on the now-playing display. The open book, its presentation and the
// listening choices are observable properties; outcome texts go to the store's message.
//
// Every player report writes the position into the active record; the library is saved from
// that path at most once per positionSaveInterval, measured on the player's monotonic clock so
// that a wall clock set back cannot stop the saving. A failed save shows
// positionSaveFailureMessage and the next report tries again.
//
// Threads: GUI thread only (the worker runs its jobs on its own thread).

#include "documents/language/reading_language.h"
#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/serial_worker.h"
#include "library/model/document_record.h"
#include "library/preferences/preference_store.h"
#include "library/store/imports/import_services.h"
#include "library/store/reading/book_opening.h"
#include "library/store/reading/now_playing_artwork.h"
#include "library/store/reading/reading_host.h"
#include "library/store/reading/reading_services.h"
#include "library/store/reading/speech_engine_choice.h"
#include "planning/model/reading_plan.h"
#include "reader/presentation/reader_presentation.h"
#include "speech/engine/tts_engine.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace lumavoce {

class ContinuousPlayer;
class DocumentAuthorMetadata;
class DocumentExtractor;
class LanguagePacks;
class ModelContext;

class BookReading final : public QObject {
    Q_OBJECT

public:
    using StoreOperation = ReadingHost::StoreOperation;

    // What reading works with, made by the store's start-up steps; the references outlive the
    // part.
    struct Parts {
        ModelContext& context;
        ContinuousPlayer& player;
        LanguagePacks& packs;
        DocumentExtractor& extractor;
        PresentationBuilderService& presentationBuilder;
        DocumentAuthorMetadata& authorMetadata;
        HighlightStoreService& highlights;
        std::shared_ptr<PreferenceStore> preferences;
        // The data folder, canonical.
        QString root;
        // The built-in English engine made at start-up; none leaves English to the system voice.
        TTSEngineRef englishEngine;
        // Whether the loaded book's title and cover go to the now-playing display.
        bool publishesBookMetadata = false;
    };

    BookReading(ReadingHost& host, ReadingServices& services, Parts parts, QObject* parent = nullptr);
    ~BookReading() override;

    // Saves of the position from the player's reports are at least this far apart (seconds).
    static constexpr double positionSaveInterval = 2.0;
    static QString positionSaveFailureMessage();
    static QString finalSaveFailureMessage();
    // The book identifier's key in readingLanguageOverrides.
    static QString overrideKey(const QUuid& documentID);

    // Observable properties (notify only on a real change).
    DocumentRecord* activeDocument() const { return m_activeDocument; }
    const std::shared_ptr<const ReaderPresentation>& readerPresentation() const { return m_readerPresentation; }
    const QString& preferredVoiceID() const { return m_preferredVoiceID; }
    std::optional<float> preferredPlaybackRate() const { return m_preferredPlaybackRate; }
    const QMap<QString, QString>& readingLanguageOverrides() const { return m_readingLanguageOverrides; }
    void setActiveDocument(DocumentRecord* value);
    void setReaderPresentation(const std::shared_ptr<const ReaderPresentation>& value);
    void setPreferredVoiceID(const QString& value);
    // The observable property only; setPreferredPlaybackRate(float) is the user's rate choice.
    void setPreferredPlaybackRateValue(std::optional<float> value);
    void setReadingLanguageOverrides(const QMap<QString, QString>& value);

    bool publishesBookMetadata() const { return m_parts.publishesBookMetadata; }
    const TTSEngineRef& englishEngine() const { return m_parts.englishEngine; }

    // Opening (opening.cpp)
    //
    // Opens a library book for reading: shows it when already loaded, else runs the open task
    // (plan reuse or rebuild, presentation, engines, start position, player) in the store's task.
    // Ignored while the store is busy.
    void preparePlayback(DocumentRecord* document, bool autoplay = false, bool forceReload = false);
    // Whether a book loaded with the system voice should be opened again because a usable pack
    // for its language is now installed.
    bool shouldReloadForInstalledPack() const;
    // The override tag of a book (canonical), none for automatic.
    std::optional<QString> languageOverrideFor(const QUuid& documentID) const;
    // Closes the active book: the reader, the presentation, the player's plan and the cover load.
    void closeActiveDocument();
    // Whether the plan in the player would be read by a neural engine.
    bool activePlanHasNeuralEngine() const;
    // Reloads the open book so that the engine choice runs again.
    void retryNeuralSpeech();

    // Engine choice (engine_choice.cpp)
    //
    // The engines that read a plan, from its resolved reading language and the usable packs.
    // Fails only with the cancellation of `token`.
    QCoro::Task<Result<SpeechEngineChoice, CancellationError>> chooseSpeechEngine(ReadingPlan plan,
                                                                                  CancellationToken token = {});
    // The loaded book, when the pack `packID` reads it, moves onto the system voice of its
    // language where it is (a removal of that pack is under way).
    void readWithoutPack(const QString& packID);

    // Listening (listening.cpp)
    //
    // The listen request of the library: shows the book already playing, else pauses and saves
    // another playing book and opens this one with autoplay.
    void listen(DocumentRecord* document);
    void launchOpenDocument(DocumentRecord* document);
    // Play from the system's media controls while no book is loaded: opens the most recently
    // opened book with autoplay, as the media keys of a stopped player are expected to do.
    void openRecentForRemotePlay();
    // Play/pause of the loaded book; works during imports; never loads a book.
    void togglePlayback();
    void resumeActiveDocument(DocumentRecord* document);
    // Remembers whether the player was active, clears its resume-after-wake wish and pauses it.
    bool pauseForChange();
    // The active book's language choice: automatic without a book or a valid override.
    ReadingLanguageChoice readingLanguageChoice() const;
    // Stores the active book's override and reloads it with the new plan and engines.
    void setReadingLanguageChoice(ReadingLanguageChoice choice);
    // Only the built-in voice "bf_emma" is accepted.
    void setPreferredNeuralVoice(const QString& voiceID);
    // Snapped, stored, applied to the player when it differs, and saved; non-finite rates ignored.
    void setPreferredPlaybackRate(float rate);

    // Position (position.cpp)
    //
    // Hands the player its callbacks; they hold the part weakly.
    void installPlayerCallbacks();
    void recordPlaybackPosition(qint64 segmentIndex, double segmentOffset);
    // Has the player report its current position, then saves at once; false (with the message)
    // when the save failed. Every operation that pauses, stops, switches or closes a book calls it.
    bool saveLatestPosition();
    // The monotonic moment (player clock seconds) of the last successful position save; none
    // before the first, so the first report after start-up saves.
    const std::optional<double>& lastSave() const { return m_lastSave; }
    // The store saved every record itself: the next report waits the interval from now.
    void positionSaved();

    // Now-playing artwork (artwork.cpp)
    //
    // Whether the reader on screen was last reported dark.
    bool visibleReaderIsDark() const { return m_visibleReaderIsDark; }
    // Records whether the reader on screen is dark and loads the matching cover.
    void setVisibleReaderIsDark(bool value);

Q_SIGNALS:
    void activeDocumentChanged();
    void readerPresentationChanged();
    void preferredVoiceIDChanged();
    void preferredPlaybackRateChanged();
    void readingLanguageOverridesChanged();

private:
    struct OpenRequest;
    static QCoro::Task<Result<Success, CancellationError>> loadDocumentForPlayback(QPointer<BookReading> reading,
                                                                                   OpenRequest request,
                                                                                   CancellationToken token);
    QCoro::Task<Result<Success, CancellationError>> finishOpeningDocument(DocumentRecord* record, ReadingPlan plan,
                                                                          ReaderPresentation presentation,
                                                                          CancellationToken token);
    // Clears the store's task when it is still the open task of `token`, then lets the import
    // queue go on.
    void endOpenOperation(const CancellationToken& token);
    // The services preparing a book for reading runs with.
    BookOpeningServices bookOpeningServices();
    // Made on first use.
    SerialWorker& worker();

    double monotonicNow() const;
    bool saveContextForPosition();
    // Writes one preference; nothing without a preference store.
    void writePreference(const QString& key, const QVariant& value);

    template<class T>
    void assign(T& field, const T& value, void (BookReading::*changed)());

    ReadingHost& m_host;
    ReadingServices& m_services;
    Parts m_parts;

    // The open task's token: a newer open replaces it, and only the task it names clears the
    // store's task.
    std::optional<CancellationToken> m_openToken;
    // Proves managed copies and reads, builds and writes plans.
    std::unique_ptr<SerialWorker> m_worker;
    std::optional<double> m_lastSave;
    bool m_visibleReaderIsDark = true;
    // The one cover load in flight, with the key of the cover on the now-playing display.
    NowPlayingArtworkRequests m_nowPlayingArtwork;

    DocumentRecord* m_activeDocument = nullptr;
    std::shared_ptr<const ReaderPresentation> m_readerPresentation;
    QString m_preferredVoiceID;
    std::optional<float> m_preferredPlaybackRate;
    QMap<QString, QString> m_readingLanguageOverrides;
};

} // namespace lumavoce
