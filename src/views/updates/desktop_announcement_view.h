#pragma once

// One announcement as a card: its title, a dismiss button, its body and, when it has a link,
// "Learn more on <channel host>". The texts are the channel's, shown as plain text. Dismissing
// hides the announcement everywhere (the controller remembers it); the link opens only while
// the announcement is still visible and only when the link rule allows it (news_link.h).

#include "services/updates/desktop_channel.h"
#include "views/toolkit/rounded_panel.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace lumavoce {

class DesktopUpdates;
class UrlOpener;

class DesktopAnnouncementView final : public RoundedPanel {
    Q_OBJECT

public:
    DesktopAnnouncementView(UrlOpener& opener, DesktopChannel::Announcement announcement, DesktopUpdates& updates,
                            QWidget* parent = nullptr);

    const DesktopChannel::Announcement& announcement() const { return m_announcement; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* bodyLabel() const { return m_body; }
    QToolButton* dismissButton() const { return m_dismiss; }
    // Null when the announcement has no link.
    QPushButton* linkButton() const { return m_link; }

    // The link's action; true when the link was handed to the opener.
    bool openLink();

protected:
    void changeEvent(QEvent* event) override;

private:
    UrlOpener& m_opener;
    DesktopChannel::Announcement m_announcement;
    DesktopUpdates& m_updates;
    QLabel* m_title;
    QLabel* m_body;
    QToolButton* m_dismiss;
    QPushButton* m_link = nullptr;
};

} // namespace lumavoce
