#pragma once

// A StoreModel that holds plain fields, for tests and screenshots. Setters notify only on a
// change; the font percent is clamped into 70...160 like the store's; highlights live in memory
// (or fail with `highlightFailure` when set, or go to a real `highlightStore`); store commands are recorded in `commands`.

#include "support/views/fake_player_model.h"
#include "reader/highlights/reader_highlight_store.h"
#include "views/toolkit/store_model.h"

#include <QStringList>

namespace lumavoce {

class FakeStoreModel final : public StoreModel {
    Q_OBJECT

public:
    explicit FakeStoreModel(QObject* parent = nullptr);

    PlayerModel& player() override { return m_realPlayer ? *m_realPlayer : m_player; }
    FakePlayerModel& fakePlayer() { return m_player; }
    // Puts another player (a ContinuousPlayerModel over a real player) in the fake's place; it
    // must outlive the store.
    void usePlayer(PlayerModel& player) { m_realPlayer = &player; }

    std::optional<ActiveBook> activeBook() const override { return m_activeBook; }
    bool showsReader() const override { return m_showsReader; }
    bool showsLibrarySettings() const override { return m_showsLibrarySettings; }
    bool showsLibraryImporter() const override { return m_showsLibraryImporter; }
    bool isImporting() const override { return m_isImporting; }
    std::optional<QString> message() const override { return m_message; }
    std::shared_ptr<const ReaderPresentation> readerPresentation() const override { return m_readerPresentation; }
    int readerFontPercent() const override { return m_readerFontPercent; }
    bool readerFollowsSpokenLine() const override { return m_readerFollowsSpokenLine; }
    AppAppearance appearance() const override { return m_appearance; }

    void setActiveBook(const std::optional<ActiveBook>& value);
    void setShowsLibrarySettings(bool value);
    void setShowsLibraryImporter(bool value);
    void setIsImporting(bool value);
    void setReaderPresentation(std::shared_ptr<const ReaderPresentation> value);

    void setMessage(const std::optional<QString>& value) override;
    void setShowsReader(bool value) override;
    void setReaderFontPercent(int value) override;
    void setReaderFollowsSpokenLine(bool value) override;
    void setAppearance(AppAppearance value) override;
    void setVisibleReaderIsDark(bool value) override;

    bool activePlanHasNeuralEngine() const override { return hasNeuralEngine; }
    void retryNeuralSpeech() override;
    void togglePlayback() override;
    void setPreferredPlaybackRate(float rate) override;
    bool saveLatestPosition() override;

    Result<QList<ReaderHighlight>, ReaderHighlightError> loadHighlights(const QUuid& documentID) const override;
    Result<QList<ReaderHighlight>, ReaderHighlightError> addHighlight(const QUuid& documentID, const SourcePage& page,
                                                                      const SourceRange& range) override;
    Result<QList<ReaderHighlight>, ReaderHighlightError> removeHighlights(const QSet<QUuid>& ids,
                                                                          const QUuid& documentID) override;

    bool hasNeuralEngine = false;
    bool savesSucceed = true;
    std::optional<bool> visibleReaderIsDark;
    std::optional<ReaderHighlightError> highlightFailure;
    QList<ReaderHighlight> highlights;
    // When set (and it must outlive the model), highlights are read and written there instead.
    ReaderHighlightStore* highlightStore = nullptr;
    QStringList commands;

private:
    FakePlayerModel m_player;
    PlayerModel* m_realPlayer = nullptr;
    std::optional<ActiveBook> m_activeBook;
    bool m_showsReader = false;
    bool m_showsLibrarySettings = false;
    bool m_showsLibraryImporter = false;
    bool m_isImporting = false;
    std::optional<QString> m_message;
    std::shared_ptr<const ReaderPresentation> m_readerPresentation;
    int m_readerFontPercent = 100;
    bool m_readerFollowsSpokenLine = true;
    AppAppearance m_appearance = AppAppearance::system;
};

} // namespace lumavoce
