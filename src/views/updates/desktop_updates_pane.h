#pragma once

// The settings' "Updates & News" pane: switches the daily channel check, says what it sends,
// refreshes the news on demand ("Refresh News" forces a check even with automatic checks off),
// offers the signed update ("Check for Updates…" never fetches the channel), and shows the
// controller's status, the available release (dismissing it in the banner does not hide it here)
// and every visible announcement. It holds nothing of its own: it re-reads the controller on each
// of its changes and on a 30-second timer from construction, so time windows and the channel's
// expiry show without other changes.

#include "services/updates/desktop_channel.h"
#include "views/updates/desktop_announcement_view.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace lumavoce {

class BusySpinner;
class DesktopUpdates;
class UrlOpener;

class DesktopUpdatesPane final : public QWidget {
    Q_OBJECT

public:
    static constexpr int redrawIntervalMilliseconds = 30000;

    DesktopUpdatesPane(DesktopUpdates& updates, UrlOpener& opener, QWidget* parent = nullptr);

    QCheckBox* automaticToggle() const { return m_automatic; }
    QLabel* privacyLabel() const { return m_privacy; }
    QPushButton* checkForUpdatesButton() const { return m_checkForUpdates; }
    QPushButton* refreshNewsButton() const { return m_refresh; }
    BusySpinner* spinner() const { return m_spinner; }
    QLabel* statusLabel() const { return m_status; }
    QWidget* releaseSection() const { return m_release; }
    QLabel* releaseTitle() const { return m_releaseTitle; }
    QLabel* releaseVersion() const { return m_releaseVersion; }
    QLabel* releaseNotes() const { return m_releaseNotes; }
    QPushButton* reviewSignedUpdateButton() const { return m_reviewSigned; }
    QList<DesktopAnnouncementView*> announcementViews() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    const QTimer& redrawTimer() const { return m_redraw; }

public Q_SLOTS:
    // Re-reads the controller (the timer's slot).
    void redraw();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColors();
    void refreshAnnouncements();

    DesktopUpdates& m_updates;
    UrlOpener& m_opener;
    QTimer m_redraw;
    QScrollArea* m_scroll;
    QVBoxLayout* m_stack;
    QCheckBox* m_automatic;
    QLabel* m_privacy;
    QPushButton* m_checkForUpdates;
    QPushButton* m_refresh;
    BusySpinner* m_spinner;
    QLabel* m_status;
    QWidget* m_release;
    QLabel* m_releaseTitle;
    QLabel* m_releaseVersion;
    QLabel* m_releaseNotes;
    QPushButton* m_reviewSigned;
    QVBoxLayout* m_cardsLayout;
    QList<QPointer<DesktopAnnouncementView>> m_cards;
    QList<DesktopChannel::Announcement> m_shown;
    QLabel* m_footer;
};

} // namespace lumavoce
