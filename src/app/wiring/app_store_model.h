#pragma once

// The StoreModel of the real AppStore. Reads pass through, the store's change signals are
// forwarded, and the player is wrapped in a ContinuousPlayerModel. Highlights are kept in the
// store's "Highlights" folder through a ReaderHighlightStore of the model's own.

#include "reader/highlights/reader_highlight_store.h"
#include "app/wiring/continuous_player_model.h"
#include "views/toolkit/store_model.h"

#include <QMetaObject>
#include <QPointer>

namespace lumavoce {

class AppStore;

class AppStoreModel final : public StoreModel {
    Q_OBJECT

public:
    // `store` must outlive the model.
    explicit AppStoreModel(AppStore& store, QObject* parent = nullptr);

    PlayerModel& player() override { return m_player; }

    std::optional<ActiveBook> activeBook() const override;
    bool showsReader() const override;
    bool showsLibrarySettings() const override;
    bool showsLibraryImporter() const override;
    bool isImporting() const override;
    std::optional<QString> message() const override;
    std::shared_ptr<const ReaderPresentation> readerPresentation() const override;
    int readerFontPercent() const override;
    bool readerFollowsSpokenLine() const override;
    AppAppearance appearance() const override;

    void setMessage(const std::optional<QString>& value) override;
    void setShowsReader(bool value) override;
    void setReaderFontPercent(int value) override;
    void setReaderFollowsSpokenLine(bool value) override;
    void setAppearance(AppAppearance value) override;
    void setVisibleReaderIsDark(bool value) override;

    bool activePlanHasNeuralEngine() const override;
    void retryNeuralSpeech() override;
    void togglePlayback() override;
    void setPreferredPlaybackRate(float rate) override;
    bool saveLatestPosition() override;
    // Settings' "Restore starter books": delivers the starter books again, deleted ones included.
    void deliverIncludedBooks();

    Result<QList<ReaderHighlight>, ReaderHighlightError> loadHighlights(const QUuid& documentID) const override;
    Result<QList<ReaderHighlight>, ReaderHighlightError> addHighlight(const QUuid& documentID, const SourcePage& page,
                                                                      const SourceRange& range) override;
    Result<QList<ReaderHighlight>, ReaderHighlightError> removeHighlights(const QSet<QUuid>& ids,
                                                                          const QUuid& documentID) override;

    AppStore& store() const { return *m_store; }

private:
    void watchActiveDocument();

    AppStore* m_store;
    ContinuousPlayerModel m_player;
    ReaderHighlightStore m_highlights;
    std::optional<ActiveBook> m_activeBook;
    QMetaObject::Connection m_recordConnection;
};

} // namespace lumavoce
