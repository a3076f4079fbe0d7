#include "app/library_placeholder_view.h"

#include "library/store/app_store.h"
#include "views/toolkit/text_styles.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace lumavoce {

LibraryPlaceholderView::LibraryPlaceholderView(AppStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    auto* heading = new QLabel(QStringLiteral("Library"), this);
    heading->setFont(textFont(TextStyle::largeTitle, QFont::Bold));

    m_books = new QListWidget(this);
    m_books->setObjectName(QStringLiteral("libraryBooks"));
    m_books->setFrameShape(QFrame::NoFrame);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(heading);
    layout->addWidget(m_books, 1);

    connect(&m_store, &AppStore::documentsChanged, this, &LibraryPlaceholderView::refresh);
    refresh();
}

void LibraryPlaceholderView::refresh()
{
    m_books->clear();
    for (const DocumentRecord* record : m_store.documents())
        m_books->addItem(record->displayName());
}

} // namespace lumavoce
