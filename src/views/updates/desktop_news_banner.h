#pragma once

// The library's news banner: the update notice for the release the channel announces (unless the
// user dismissed that version and build) and the first visible announcement as a card. Both
// follow the update controller; a 30-second timer from construction re-reads it so that time
// windows and the channel's expiry take effect without any other change. With nothing to show
// the banner hides itself.

#include "services/updates/desktop_channel.h"
#include "views/updates/desktop_announcement_view.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace lumavoce {

class DesktopUpdates;
class RoundedPanel;
class UrlOpener;

class DesktopNewsBanner final : public QWidget {
    Q_OBJECT

public:
    static constexpr int redrawIntervalMilliseconds = 30000;

    DesktopNewsBanner(DesktopUpdates& updates, UrlOpener& opener, QWidget* parent = nullptr);

    // Null or hidden while there is nothing of its kind to show.
    QWidget* updateNotice() const;
    QLabel* releaseTitle() const { return m_releaseTitle; }
    QPushButton* reviewButton() const { return m_review; }
    QToolButton* dismissReleaseButton() const { return m_dismissRelease; }
    DesktopAnnouncementView* announcementView() const { return m_card; }
    bool isEmpty() const;
    const QTimer& redrawTimer() const { return m_redraw; }

public Q_SLOTS:
    // Re-reads the controller (the timer's slot).
    void redraw();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColors();

    DesktopUpdates& m_updates;
    UrlOpener& m_opener;
    QTimer m_redraw;
    RoundedPanel* m_notice;
    QLabel* m_releaseIcon;
    QLabel* m_releaseTitle;
    QPushButton* m_review;
    QToolButton* m_dismissRelease;
    QPointer<DesktopAnnouncementView> m_card;
};

} // namespace lumavoce
