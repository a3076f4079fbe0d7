#pragma once

// The reader screen: the open book's title and author, the Contents and Find buttons, the text
// size group, the speech banner with "Retry neural speech", and the continuous page (or
// "Preparing your book…" / "Opening your book" while there is nothing to show). Its ReaderSession
// keeps the state, follows the spoken line, edits highlights and answers the page; the screen
// holds the widgets, opens and closes the panels, reports a dark reader to the store and posts
// "LumavoceDesktop.ReaderInteraction" for its toolbar.
//
// Setters of the state notify only on a change. GUI thread only.

#include "views/reader/desktop_contents_panel.h"
#include "views/reader/desktop_find_panel.h"
#include "views/reader/desktop_reader_page.h"
#include "views/reader/reader_session.h"

#include <QWidget>

#include <memory>

class QBoxLayout;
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

class DesktopReaderScreen final : public QWidget {
    Q_OBJECT

public:
    // `store`, `notifications` and `activity` must outlive the screen; `clock` stamps the gate.
    DesktopReaderScreen(StoreModel& store, DesktopNotifications& notifications, ApplicationActivity& activity,
                        const ViewClock& clock = ViewClock::system(), QWidget* parent = nullptr);
    ~DesktopReaderScreen() override;

    const DesktopReaderView& state() const { return m_session->state(); }
    void setShowSearch(bool value);
    void setShowContents(bool value);
    void setSearch(const QString& value);

    // The operations other parts of the reader use.
    void postReaderInteraction(std::optional<bool> textSelection = std::nullopt);
    void toggleFind();
    void toggleContents();
    void decreaseTextSize();
    void increaseTextSize();
    void retrySpeech();
    void toolbarTapped();

    ReaderSession& session() { return *m_session; }
    FollowController& follow() { return m_session->follow(); }
    DesktopReaderPage& page() { return *m_page; }
    DesktopReaderClickGate& clickGate() { return m_session->clickGate(); }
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
    void buildBanner(QLayout& layout);
    void buildFindAndContents(QLayout& layout);
    void buildMainArea(QBoxLayout& layout, const ViewClock& clock);
    void updateContentsPanel();
    void prepareForDocument();
    void updateTitle();
    void updateTextSize();
    void updateBanner();
    void updateMainArea();
    void reportDarkReader();
    void invalidatePendingClicks();
    void applySymbols();

    StoreModel& m_store;
    DesktopNotifications& m_notifications;
    ApplicationActivity& m_activity;
    std::unique_ptr<ReaderSession> m_session;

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
