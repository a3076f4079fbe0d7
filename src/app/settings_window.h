#pragma once

// The Settings window: the settings screen for an open store, empty without one. Like the library
// window it exposes whether it shows dark and takes the application locale.

#include <QPointer>
#include <QWidget>

namespace lumavoce {

class DesktopSession;

class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindow(DesktopSession& session, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    QWidget* content() const { return m_content; }
    // Turns the settings screen to a tab (its DesktopSettingsView::Tab); nothing without a store.
    void showTab(int tab);

private:
    void rebuildContent();

    DesktopSession& m_session;
    QPointer<QWidget> m_content;
    bool m_dark = false;
};

} // namespace lumavoce
