#pragma once

// The reader screen: the open book's title and author, the Contents and Find buttons, the text
// size group, the speech banner with "Retry neural speech", and the continuous page (or
// "Preparing your book…" / "Opening your book" while there is nothing to show). It keeps the
// screen's transient state (DesktopReaderView), loads the book's highlights, keeps the spoken
// progress current, wires the page to the follow controller and the player, reports a dark
// reader to the store and posts "LumavoceDesktop.ReaderInteraction".
//
// Setters of the state notify only on a change. GUI thread only.

#include "views/reader/desktop_contents_panel.h"
#include "views/reader/desktop_find_panel.h"
#include "views/reader/desktop_reader_click_gate.h"
#include "views/reader/desktop_reader_page.h"
#include "views/reader/desktop_reader_view.h"
#include "views/reader/follow_controller.h"
#include "views/reader/reader_page_events.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace lumavoce {

class ApplicationActivity;
class StoreModel;
class DesktopNotifications;

class DesktopReaderScreen final : public QWidget, private ReaderPageEvents {
    Q_OBJECT

public:
    // `store`, `notifications` and `activity` must outlive the screen; `clock` stamps the gate.
    DesktopReaderScreen(StoreModel& store, DesktopNotifications& notifications, ApplicationActivity& activity,
                        const ViewClock& clock = ViewClock::system(), QWidget* parent = nullptr);
    ~DesktopReaderScreen() override;

    const DesktopReaderView& state() const { return m_state; }
    void setShowSearch(bool value);
    void setShowContents(bool value);
    void setSearch(const QString& value);

    // The operations other parts of the reader use.
    void postReaderInteraction(std::optional<bool> textSelection = std::nullopt);
    std::optional<SourcePage> sourcePageForBlock(const ReaderBlock& block) const;
    QList<TextRange> blockHighlights(const ReaderBlock& block) const;
    void addHighlight(const ReaderBlock& block, TextRange selection);
    void removeHighlight(const ReaderBlock& block, TextRange selection);
    void listenFromBlock(const ReaderBlock& block);
    void toggleFind();
    void toggleContents();
    void decreaseTextSize();
    void increaseTextSize();
    void retrySpeech();
    void toolbarTapped();

    FollowController& follow() { return *m_follow; }
    DesktopReaderPage& page() { return *m_page; }
    DesktopReaderClickGate& clickGate() { return m_gate; }
    // Whether the screen draws itself dark (its palette's window colour is dark).
    bool isDark() const;

    // Widgets, by role, for tests.
    QLabel* titleLabel() const { return m_title; }
    QLabel* authorLabel() const { return m_author; }
    QLabel* bannerLabel() const { return m_bannerText; }
    QWidget* banner() const { return m_banner; }
    QPushButton* retryButton() const { return m_retry; }
    QToolButton* smallerButton() const { return m_smaller; }
    QToolButton* largerButton() const { return m_larger; }
    QLabel* textSizeLabel() const { return m_percent; }
    QLabel* placeholderLabel() const { return m_placeholderText; }
    DesktopFindPanel* findPanel() const { return m_findPanel; }
    QLineEdit* findField() const { return m_findField; }
    DesktopContentsPanel* contentsPanel() const { return m_contentsPanel; }

    // Find and contents (desktop_reader_screen_find.cpp).
    // Closes the panel and empties the field.
    void closeFind();
    // Scrolls to the match's block with following off and marks the match there; the panel stays.
    // Nothing for a match of another book or of a block the presentation no longer has. The player
    // is left alone.
    void openSearchResult(const ReaderBookSearchMatch& match);
    // Moves the player to the chapter's first segment, follows again, scrolls to the chapter's
    // first block and closes the contents.
    void openChapter(const ReaderChapter& chapter);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void buildFindAndContents(QLayout& layout);
    void updateContentsPanel();
    void setFoundMatch(std::optional<DesktopReaderView::FoundMatch> found);
    void prepareForDocument();
    void loadHighlights();
    void updateSpokenProgress();
    void updateTitle();
    void updateTextSize();
    void updateBanner();
    void updateMainArea();
    void updatePresentation();
    void updateSpokenBlock();
    void updateSpokenOffset();
    void reportDarkReader();
    void invalidatePendingClicks();
    void applySymbols();
    const ReaderBlock* block(const QString& blockID) const;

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
    double fontSize() const;

    StoreModel& m_store;
    DesktopNotifications& m_notifications;
    ApplicationActivity& m_activity;
    DesktopReaderClickGate m_gate;
    DesktopReaderView m_state;
    std::unique_ptr<FollowController> m_follow;

    std::optional<QUuid> m_loadedBookID;
    bool m_loadedOnce = false;
    std::optional<QString> m_progressSegmentID;
    std::optional<QString> m_spokenBlockID;
    std::optional<qint64> m_spokenOffset;
    std::optional<bool> m_reportedDark;
    bool m_applyingSymbols = false;

    QWidget* m_toolbar = nullptr;
    QWidget* m_divider = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_author = nullptr;
    QToolButton* m_contents = nullptr;
    QToolButton* m_find = nullptr;
    QToolButton* m_smaller = nullptr;
    QToolButton* m_larger = nullptr;
    QLabel* m_percent = nullptr;
    QWidget* m_textSizeGroup = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerIcon = nullptr;
    QLabel* m_bannerText = nullptr;
    QPushButton* m_retry = nullptr;
    DesktopFindPanel* m_findPanel = nullptr;
    QLineEdit* m_findField = nullptr;
    DesktopContentsPanel* m_contentsPanel = nullptr;
    QStackedWidget* m_main = nullptr;
    DesktopReaderPage* m_page = nullptr;
    QWidget* m_placeholder = nullptr;
    QLabel* m_placeholderIcon = nullptr;
    QLabel* m_placeholderText = nullptr;
    QProgressBar* m_progress = nullptr;
};

} // namespace lumavoce
