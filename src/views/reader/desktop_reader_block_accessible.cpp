#include "views/reader/desktop_reader_block_accessible.h"

#include "views/reader/desktop_selectable_text.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lumavoce {

namespace {

QAccessibleInterface* blockFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String(DesktopSelectableText::staticMetaObject.className()))
        return nullptr;
    if (auto* view = qobject_cast<DesktopSelectableText*>(object))
        return new DesktopReaderBlockAccessible(view);
    return nullptr;
}

} // namespace

const QString& DesktopReaderBlockAccessible::listenAction()
{
    static const QString name = QStringLiteral("Listen from this paragraph");
    return name;
}

DesktopReaderBlockAccessible::DesktopReaderBlockAccessible(DesktopSelectableText* view)
    : QAccessibleWidget(view, QAccessible::Paragraph)
{
}

void DesktopReaderBlockAccessible::install()
{
    QAccessible::installFactory(blockFactory);
}

DesktopSelectableText* DesktopReaderBlockAccessible::view() const
{
    return static_cast<DesktopSelectableText*>(widget());
}

void* DesktopReaderBlockAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString DesktopReaderBlockAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return view()->toPlainText();
    return QAccessibleWidget::text(kind);
}

QStringList DesktopReaderBlockAccessible::actionNames() const
{
    return QAccessibleWidget::actionNames() << listenAction();
}

void DesktopReaderBlockAccessible::doAction(const QString& actionName)
{
    if (actionName == listenAction()) {
        if (view()->onListen)
            view()->onListen();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList DesktopReaderBlockAccessible::keyBindingsForAction(const QString& actionName) const
{
    if (actionName == listenAction())
        return {};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

void DesktopReaderBlockAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = view()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    *startOffset = cursor.selectionStart();
    *endOffset = cursor.selectionEnd();
}

int DesktopReaderBlockAccessible::selectionCount() const
{
    return view()->textCursor().hasSelection() ? 1 : 0;
}

void DesktopReaderBlockAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void DesktopReaderBlockAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = view()->textCursor();
    cursor.clearSelection();
    view()->setTextCursor(cursor);
}

void DesktopReaderBlockAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int count = characterCount();
    QTextCursor cursor(view()->document());
    cursor.setPosition(std::clamp(startOffset, 0, count));
    cursor.setPosition(std::clamp(endOffset, 0, count), QTextCursor::KeepAnchor);
    view()->setTextCursor(cursor);
}

int DesktopReaderBlockAccessible::cursorPosition() const
{
    return view()->textCursor().position();
}

void DesktopReaderBlockAccessible::setCursorPosition(int position)
{
    QTextCursor cursor(view()->document());
    cursor.setPosition(std::clamp(position, 0, characterCount()));
    view()->setTextCursor(cursor);
}

QString DesktopReaderBlockAccessible::text(int startOffset, int endOffset) const
{
    const QString all = view()->toPlainText();
    const int start = std::clamp(startOffset, 0, int(all.size()));
    const int end = std::clamp(endOffset, start, int(all.size()));
    return all.mid(start, end - start);
}

int DesktopReaderBlockAccessible::characterCount() const
{
    return int(view()->toPlainText().size());
}

QRect DesktopReaderBlockAccessible::characterRect(int offset) const
{
    QTextCursor cursor(view()->document());
    cursor.setPosition(std::clamp(offset, 0, characterCount()));
    const QRect local = view()->cursorRect(cursor);
    return QRect(view()->viewport()->mapToGlobal(local.topLeft()), local.size());
}

int DesktopReaderBlockAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    return view()->cursorForPosition(local).position();
}

// The block never scrolls by itself; the page brings rows into view.
void DesktopReaderBlockAccessible::scrollToSubstring(int, int)
{
}

QString DesktopReaderBlockAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

} // namespace lumavoce
