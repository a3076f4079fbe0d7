#pragma once

// The reader without its widgets: the screen's transient state, following the spoken line, the
// spoken progress, the click gate, the book's highlights and listening from a block. It answers
// the page's events and shows through a ReaderSurface (the page), and is bound once to the
// store's and the player's changes. Blocks are found by id in an index rebuilt with every new
// presentation, before the surface is given it.
//
// GUI thread only.

#include "views/reader/desktop_reader_click_gate.h"
#include "views/reader/desktop_reader_view.h"
#include "views/reader/follow_controller.h"
#include "views/reader/reader_page_events.h"
#include "views/reader/reader_surface.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <optional>

namespace lumavoce {

class DesktopNotifications;
struct SourcePage;
class StoreModel;

class ReaderSession final : public QObject, public ReaderPageEvents {
    Q_OBJECT

public:
    static constexpr int smallestPercent = 70;
    static constexpr int largestPercent = 160;

    // `store` and `notifications` must outlive the session; `clock` stamps the gate.
    ReaderSession(StoreModel& store, DesktopNotifications& notifications, const ViewClock& clock,
                  QObject* parent = nullptr);
    ~ReaderSession() override;

    // Shows through `surface` from now on (its presentation and text size made current), or
    // through nothing. Cleared before the surface is destroyed.
    void setSurface(ReaderSurface* surface);

    DesktopReaderView& state() { return m_state; }
    const DesktopReaderView& state() const { return m_state; }
    FollowController& follow() { return m_follow; }
    DesktopReaderClickGate& clickGate() { return m_gate; }
    // The rows' base text size: 20 × the store's percent (70 … 160) / 100.
    double fontSize() const;
    // Whether rows draw themselves dark; the screen tells it from its palette.
    void setDark(bool dark) { m_dark = dark; }

    // The block of the shown presentation with this id, or none.
    const ReaderBlock* block(const QString& blockID) const;
    std::optional<SourcePage> sourcePageForBlock(const ReaderBlock& block) const;
    // The saved highlights that still fit the block's page, as ranges of the block's text.
    QList<TextRange> blockHighlights(const ReaderBlock& block) const;
    // Saves a highlight over the selection, or removes those it overlaps; a failure is the
    // store's message.
    void addHighlight(const ReaderBlock& block, TextRange selection);
    void removeHighlight(const ReaderBlock& block, TextRange selection);
    // Plays from the block's first segment and follows again; nothing for a silent block, a
    // hidden reader or while a panel is open.
    void listenFromBlock(const ReaderBlock& block);

    // The state's showContents or showSearch changed.
    void panelsChanged();
    void setFoundMatch(std::optional<DesktopReaderView::FoundMatch> found);
    // Another book, or the reader shown again: the gate waits, the highlights are loaded, the
    // page follows again, the found match and the selections go.
    void startDocument();
    // Works out the spoken progress, block and marker anew (the reader shown again).
    void refreshSpokenLine();

    // What the page reports.
    DesktopTextViewInput rowInput(const ReaderBlock& block) const override;
    void rowCreated(const QString& blockID) override;
    void rowDisappeared(const QString& blockID) override;
    void framesChanged(const DesktopReaderFrames& frames) override;
    void viewportHeightChanged(double height) override;
    void lineLaidOut(const QString& blockID, TextRange range, QRectF rect) override;
    void selectionChanged(const QString& blockID, bool selecting) override;
    void wheelScrolled() override;
    void intentionalScroll() override;
    void otherInput() override;
    void returnToAudio() override;
    void highlightRequested(const QString& blockID, TextRange selection) override;
    void removeHighlightRequested(const QString& blockID, TextRange selection) override;
    void listenRequested(const QString& blockID) override;

private:
    struct HighlightTarget;
    std::optional<HighlightTarget> highlightTarget(const ReaderBlock& block, TextRange selection) const;
    void loadHighlights();
    void presentationChanged();
    void updateSpokenProgress();
    void updateSpokenBlock();
    void updateSpokenOffset();
    void refreshRows();
    void refreshRow(const QString& blockID);

    StoreModel& m_store;
    DesktopNotifications& m_notifications;
    DesktopReaderClickGate m_gate;
    FollowController m_follow;
    DesktopReaderView m_state;
    ReaderSurface* m_surface = nullptr;

    std::shared_ptr<const ReaderPresentation> m_presentation;
    QHash<QString, qsizetype> m_blockIndex;
    std::optional<QString> m_progressSegmentID;
    std::optional<QString> m_spokenBlockID;
    std::optional<qint64> m_spokenOffset;
    bool m_dark = false;
};

} // namespace lumavoce
