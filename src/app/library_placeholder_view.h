#pragma once

// A plain stand-in for the library screen: the books of the store by title, refreshed as the
// store's list changes.

#include <QWidget>

class QListWidget;

namespace lumavoce {

class AppStore;

class LibraryPlaceholderView final : public QWidget {
    Q_OBJECT

public:
    explicit LibraryPlaceholderView(AppStore& store, QWidget* parent = nullptr);

private:
    void refresh();

    AppStore& m_store;
    QListWidget* m_books = nullptr;
};

} // namespace lumavoce
