#pragma once

// What the views read of the library store and what they ask of it, and nothing more: screens
// hold a StoreModel, so tests and screenshots can give them a FakeStoreModel. Every signal fires
// only on a real change. The store's player is reached through player().
//
// GUI thread only.

#include "library/appearance/app_appearance.h"
#include "reader/highlights/reader_highlight.h"
#include "reader/highlights/reader_highlight_error.h"
#include "reader/presentation/reader_presentation.h"
#include "views/toolkit/player_model.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace lumavoce {

// The book open for reading, as the views show it.
struct ActiveBook {
    QUuid id;
    QString displayName;
    std::optional<QString> author;
    bool operator==(const ActiveBook&) const = default;
};

class StoreModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual PlayerModel& player() = 0;

    virtual std::optional<ActiveBook> activeBook() const = 0;
    virtual bool showsReader() const = 0;
    virtual bool showsLibrarySettings() const = 0;
    virtual bool showsLibraryImporter() const = 0;
    virtual bool isImporting() const = 0;
    virtual std::optional<QString> message() const = 0;
    virtual std::shared_ptr<const ReaderPresentation> readerPresentation() const = 0;
    virtual int readerFontPercent() const = 0;
    virtual bool readerFollowsSpokenLine() const = 0;
    virtual AppAppearance appearance() const = 0;

    virtual void setMessage(const std::optional<QString>& value) = 0;
    virtual void setShowsReader(bool value) = 0;
    // Clamped by the store into 70...160.
    virtual void setReaderFontPercent(int value) = 0;
    virtual void setReaderFollowsSpokenLine(bool value) = 0;
    virtual void setAppearance(AppAppearance value) = 0;
    virtual void setVisibleReaderIsDark(bool value) = 0;

    virtual bool activePlanHasNeuralEngine() const = 0;
    virtual void retryNeuralSpeech() = 0;
    virtual void togglePlayback() = 0;
    virtual void setPreferredPlaybackRate(float rate) = 0;
    // Whether the position was saved.
    virtual bool saveLatestPosition() = 0;

    // The store's highlights of one book.
    virtual Result<QList<ReaderHighlight>, ReaderHighlightError> loadHighlights(const QUuid& documentID) const = 0;
    virtual Result<QList<ReaderHighlight>, ReaderHighlightError> addHighlight(const QUuid& documentID,
                                                                              const SourcePage& page,
                                                                              const SourceRange& range) = 0;
    virtual Result<QList<ReaderHighlight>, ReaderHighlightError> removeHighlights(const QSet<QUuid>& ids,
                                                                                  const QUuid& documentID) = 0;

Q_SIGNALS:
    void activeBookChanged();
    void showsReaderChanged();
    void showsLibrarySettingsChanged();
    void showsLibraryImporterChanged();
    void isImportingChanged();
    void messageChanged();
    void readerPresentationChanged();
    void readerFontPercentChanged();
    void readerFollowsSpokenLineChanged();
    void appearanceChanged();
};

} // namespace lumavoce
