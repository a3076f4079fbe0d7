#pragma once

// What assistive technology sees of the shelf: a list whose items are the book cards, each named
// by its title and described by its subtitle, with the actions "Play", "Move earlier" and "Move
// later" (the context menu's). During an import the actions do nothing, like clicks and keys.
// Installed once through an accessibility factory for LibraryGridView. GUI thread only.

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QUuid>

namespace lumavoce {

class LibraryGridView;

class LibraryGridAccessible final : public QAccessibleWidget {
public:
    explicit LibraryGridAccessible(LibraryGridView* view);
    ~LibraryGridAccessible() override;

    // Makes Qt build this interface for every shelf grid; safe to call again.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    LibraryGridView* view() const;

    // The cards' interfaces by book, made on first request and owned through Qt's registry.
    mutable QHash<QUuid, QAccessible::Id> m_cards;
};

class LibraryCardAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    static const QString& playAction();
    static const QString& moveEarlierAction();
    static const QString& moveLaterAction();

    LibraryCardAccessible(LibraryGridView* view, const QUuid& documentID);

    const QUuid& documentID() const { return m_documentID; }
    // The card's row in the grid now; -1 once the book has left the shelf.
    int row() const;

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<LibraryGridView> m_view;
    QUuid m_documentID;
};

} // namespace lumavoce
