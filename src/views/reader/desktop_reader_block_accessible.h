#pragma once

// What assistive technology sees of a reader block: a read-only paragraph with its text, the
// selection and the caret, and the action "Listen from this paragraph", which calls the block
// view's `onListen` (the row decides whether listening is possible). Installed once through an
// accessibility factory for DesktopSelectableText. GUI thread only.

#include <QAccessibleWidget>

namespace lumavoce {

class DesktopSelectableText;

class DesktopReaderBlockAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    static const QString& listenAction();

    explicit DesktopReaderBlockAccessible(DesktopSelectableText* view);

    // Makes Qt build this interface for every block view; safe to call again.
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    DesktopSelectableText* view() const;
};

} // namespace lumavoce
