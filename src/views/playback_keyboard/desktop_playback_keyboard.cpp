#include "views/playback_keyboard/desktop_playback_keyboard.h"

#include <QApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace lumavoce {

namespace {

constexpr Qt::KeyboardModifiers blockingModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isPlainSpace(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Space && key.text() == QStringLiteral(" ")
        && (key.modifiers() & blockingModifiers) == Qt::NoModifier;
}

} // namespace

DesktopPlaybackKeyboard::DesktopPlaybackKeyboard(DesktopNotifications* notifications, QObject* parent)
    : QObject(parent)
    , m_notifications(notifications)
{
}

DesktopPlaybackKeyboard::~DesktopPlaybackKeyboard()
{
    detach();
}

void DesktopPlaybackKeyboard::attach(QWidget* window)
{
    m_window = window;
    if (window != nullptr && !m_installed && qApp != nullptr) {
        qApp->installEventFilter(this);
        m_installed = true;
    } else if (window == nullptr) {
        detach();
    }
}

void DesktopPlaybackKeyboard::detach()
{
    m_window = nullptr;
    m_preeditTarget = nullptr;
    if (m_installed && qApp != nullptr)
        qApp->removeEventFilter(this);
    m_installed = false;
}

bool DesktopPlaybackKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::InputMethod) {
        notePreedit(watched, event);
        return false;
    }
    if (event->type() != QEvent::KeyPress || m_window.isNull())
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!isPlainSpace(key))
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (target == nullptr || !acts(target))
        return false;
    if (key.isAutoRepeat())
        return true;
    const QPointer<QWidget> window = m_window;
    if (m_notifications)
        m_notifications->post(DesktopNotifications::playbackKeyboardIntent, window.data());
    // The toggle is copied: an observer may replace it while it runs.
    if (const auto toggle = m_toggle)
        toggle();
    return true;
}

bool DesktopPlaybackKeyboard::acts(QWidget* target) const
{
    if (!m_enabled || !m_toggle)
        return false;
    if (QApplication::activeWindow() != m_window || target->window() != m_window)
        return false;
    return !sheetIsOpen() && !isTyping(QApplication::focusWidget());
}

bool DesktopPlaybackKeyboard::sheetIsOpen() const
{
    if (QApplication::activeModalWidget() != nullptr)
        return true;
    if (qobject_cast<QDialog*>(m_window.data()) != nullptr || m_window->windowType() == Qt::Dialog
        || m_window->windowType() == Qt::Sheet)
        return true;
    const auto children = m_window->findChildren<QWidget*>();
    return std::any_of(children.begin(), children.end(), [](const QWidget* child) {
        return child->isWindow() && child->isVisible() && child->windowModality() != Qt::NonModal;
    });
}

bool DesktopPlaybackKeyboard::isTyping(QWidget* focus) const
{
    if (focus == nullptr)
        return false;
    if (!m_preeditTarget.isNull() && m_preeditTarget == focus)
        return true;
    if (focus->testAttribute(Qt::WA_InputMethodEnabled))
        return true;
    if (const auto* line = qobject_cast<QLineEdit*>(focus))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<QTextEdit*>(focus))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return !plain->isReadOnly();
    return false;
}

void DesktopPlaybackKeyboard::notePreedit(QObject* watched, QEvent* event)
{
    const auto& input = static_cast<const QInputMethodEvent&>(*event);
    if (!input.preeditString().isEmpty())
        m_preeditTarget = watched;
    else if (m_preeditTarget == watched)
        m_preeditTarget = nullptr;
}

} // namespace lumavoce
