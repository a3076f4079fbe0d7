#pragma once

// The space bar's playback toggle for one window. A press of Space without Shift, Control, Alt or
// Meta, anywhere in the attached window, toggles playback, except while the listener types into
// an editor, composes with an input method, has a modal dialog or sheet open, or works in another
// window. An acted-on press first posts "LumavoceDesktop.PlaybackKeyboardIntent" (the window as
// sender), then calls the toggle, and the key goes no further; automatic repeats of such a press
// are swallowed without acting, so holding the bar toggles once.
//
// It is an event filter on the application, installed while attached to a window and removed on
// detach and destruction. It draws nothing and keeps nothing alive: the hub and the window are
// held weakly.
//
// Threads: GUI thread only.

#include "services/notifications/desktop_notifications.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace lumavoce {

class DesktopPlaybackKeyboard final : public QObject {
    Q_OBJECT

public:
    explicit DesktopPlaybackKeyboard(DesktopNotifications* notifications, QObject* parent = nullptr);
    ~DesktopPlaybackKeyboard() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // None: the space bar passes through.
    void setToggle(std::function<void()> toggle) { m_toggle = std::move(toggle); }

    // Watches key presses in `window` (a top-level widget); replaces an earlier window.
    void attach(QWidget* window);
    void detach();
    QWidget* window() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether a press of the space bar in `target` toggles: the window is the active one, no
    // sheet is open and the listener is not typing.
    bool acts(QWidget* target) const;
    bool sheetIsOpen() const;
    bool isTyping(QWidget* focus) const;
    void notePreedit(QObject* watched, QEvent* event);

    QPointer<DesktopNotifications> m_notifications;
    QPointer<QWidget> m_window;
    bool m_enabled = false;
    std::function<void()> m_toggle;
    // The widget an input method is composing on, if any (from its last input method event).
    QPointer<QObject> m_preeditTarget;
    bool m_installed = false;
};

} // namespace lumavoce
