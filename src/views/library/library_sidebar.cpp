#include "views/library/library_sidebar.h"

#include "foundation/localized_text.h"
#include "library/model/document_record.h"
#include "views/desktop_cover_view.h"
#include "views/library/library_screen_state.h"
#include "views/library/library_screen_store.h"
#include "views/view_palette.h"
#include "views/view_symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace lumavoce {

namespace {

constexpr int destinationRole = Qt::UserRole + 1; // category raw value, or "currentBook"
const QString currentBookValue = QStringLiteral("currentBook");

QListWidgetItem* sectionHeader(const QString& title)
{
    auto* item = new QListWidgetItem(title);
    item->setFlags(Qt::NoItemFlags);
    QFont font = item->font();
    font.setPixelSize(11);
    font.setBold(true);
    item->setFont(font);
    item->setSizeHint(QSize(0, 30));
    item->setData(Qt::AccessibleDescriptionRole, QStringLiteral("heading"));
    return item;
}

} // namespace

LibrarySidebar::LibrarySidebar(LibraryScreenState& state, CoverSource* covers, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_search(new QLineEdit(this))
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("librarySidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(14, 20, 14, 12);
    m_search->setObjectName(QStringLiteral("librarySearch"));
    m_search->setAccessibleName(QStringLiteral("librarySearch"));
    m_search->setPlaceholderText(tr("Search library"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(28);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);

    m_list->setObjectName(QStringLiteral("libraryCategories"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(18, 18));
    m_list->setSpacing(0);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; outline: none; }"
                                         "QListWidget::item { padding: 5px 6px; margin: 0px 8px; border-radius: 6px; }"
                                         "QListWidget::item:selected { background: palette(highlight);"
                                         " color: palette(highlighted-text); }"));
    m_list->addItem(sectionHeader(tr("Library")));
    for (const DesktopLibraryCategory category : allLibraryCategories()) {
        auto* item = new QListWidgetItem(localizedAppString(titleKey(category)));
        QFont font = item->font();
        font.setPixelSize(13);
        item->setFont(font);
        item->setData(destinationRole, rawValue(category));
        item->setData(Qt::AccessibleTextRole, QStringLiteral("libraryCategory-") + rawValue(category));
        item->setSizeHint(QSize(0, 30));
        m_list->addItem(item);
    }

    // "Now listening": a header and one row with the cover, the title and the player's state.
    m_nowListeningHeader = sectionHeader(tr("Now listening"));
    m_list->addItem(m_nowListeningHeader);
    m_nowListeningItem = new QListWidgetItem;
    m_nowListeningItem->setData(destinationRole, currentBookValue);
    m_nowListeningItem->setSizeHint(QSize(0, 52));
    m_list->addItem(m_nowListeningItem);
    m_nowListeningRow = new QWidget;
    m_nowListeningRow->setObjectName(QStringLiteral("libraryNowListening"));
    auto* row = new QHBoxLayout(m_nowListeningRow);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(10);
    m_nowListeningCover = new DesktopCoverView(covers);
    m_nowListeningCover->setFixedSize(28, 38);
    row->addWidget(m_nowListeningCover, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_nowListeningTitle = new QLabel;
    m_nowListeningTitle->setTextFormat(Qt::PlainText);
    QFont titleFont = m_nowListeningTitle->font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::Medium);
    m_nowListeningTitle->setFont(titleFont);
    m_nowListeningState = new QLabel;
    m_nowListeningState->setTextFormat(Qt::PlainText);
    QFont stateFont = m_nowListeningState->font();
    stateFont.setPixelSize(10);
    m_nowListeningState->setFont(stateFont);
    texts->setContentsMargins(0, 0, 0, 0);
    m_nowListeningTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nowListeningTitle->setWordWrap(false);
    m_nowListeningState->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addStretch(1);
    texts->addWidget(m_nowListeningTitle);
    texts->addWidget(m_nowListeningState);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    m_list->setItemWidget(m_nowListeningItem, m_nowListeningRow);
    m_nowListeningRow->installEventFilter(this);
    for (QWidget* child : m_nowListeningRow->findChildren<QWidget*>())
        child->installEventFilter(this);

    layout->addWidget(m_list, 1);

    connect(m_search, &QLineEdit::textChanged, &m_state, &LibraryScreenState::setQuery);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &LibrarySidebar::selectionChanged);
    connect(&m_state, &LibraryScreenState::searchFocusRequested, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    rebuildIcons();
    refresh();
}

void LibrarySidebar::rebuildIcons()
{
    const QPalette& palette = this->palette();
    const QColor accent = palette.color(QPalette::Highlight);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const auto category = libraryCategory(item->data(destinationRole).toString());
        if (category)
            item->setIcon(symbolIcon(symbolName(*category), accent, palette.color(QPalette::PlaceholderText), 18,
                                     palette.color(QPalette::HighlightedText)));
        else if (item->flags() == Qt::NoItemFlags)
            item->setForeground(palette.color(QPalette::PlaceholderText));
    }
    QPalette secondary = m_nowListeningState->palette();
    secondary.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    m_nowListeningState->setPalette(secondary);
}

void LibrarySidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void LibrarySidebar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        rebuildIcons();
        // The "Now listening" texts carry their colours in style sheets.
        refresh();
    }
}

bool LibrarySidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (DocumentRecord* active = m_state.store().activeDocument())
            m_state.listen(*active);
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && watched) {
        m_list->setCurrentItem(m_nowListeningItem);
    }
    return QWidget::eventFilter(watched, event);
}

void LibrarySidebar::selectionChanged()
{
    if (m_updating)
        return;
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        m_state.setSidebarSelection(std::nullopt);
        return;
    }
    const QString value = selected.first()->data(destinationRole).toString();
    if (value == currentBookValue)
        m_state.setSidebarSelection(DesktopLibraryDestination::currentBook());
    else if (const auto category = libraryCategory(value))
        m_state.setSidebarSelection(DesktopLibraryDestination::of(*category));
}

void LibrarySidebar::refresh()
{
    m_updating = true;
    const bool showsNowListening = m_state.showsNowListening();
    m_nowListeningHeader->setHidden(!showsNowListening);
    m_nowListeningItem->setHidden(!showsNowListening);
    if (showsNowListening) {
        LibraryScreenStore& store = m_state.store();
        DocumentRecord* active = store.activeDocument();
        const ManagedDocument managed = store.managedFile(*active);
        m_nowListeningCover->setBook({active->id(), active->fileSizeBytes(), active->filePath(), active->displayName()},
                                     managed.localURL);
        const QFontMetrics metrics(m_nowListeningTitle->font());
        // The row's text column: the list less its margins, the cover and the spacing.
        const int textWidth = std::max(60, width() - 16 - 12 - 28 - 10 - 4);
        // One line, elided; the full title is the tooltip.
        // The row's height is the list's to give: one line keeps the state text clear of it.
        m_nowListeningTitle->setFixedHeight(metrics.lineSpacing() + 2);
        const QString title = active->displayName().simplified();
        m_nowListeningTitle->setText(metrics.elidedText(title, Qt::ElideRight, textWidth));
        m_nowListeningTitle->setToolTip(title);
        m_nowListeningState->setText(localizedAppString(statusText(store.playbackState())));
    }
    // The highlighted row follows the screen's sidebar selection.
    const auto& destination = m_state.sidebarSelection();
    QListWidgetItem* wanted = nullptr;
    for (int row = 0; row < m_list->count() && destination; ++row) {
        QListWidgetItem* item = m_list->item(row);
        const QString value = item->data(destinationRole).toString();
        if ((destination->kind == DesktopLibraryDestination::Kind::currentBook && value == currentBookValue)
            || (destination->kind == DesktopLibraryDestination::Kind::category
                && value == rawValue(destination->category)))
            wanted = item;
    }
    if (wanted && wanted->isHidden())
        wanted = nullptr;
    if (wanted != m_list->currentItem() || (wanted && !wanted->isSelected())) {
        m_list->clearSelection();
        if (wanted) {
            m_list->setCurrentItem(wanted);
            wanted->setSelected(true);
        }
    }
    // On the highlighted row the texts take the highlight's text colour.
    const bool highlighted = m_nowListeningItem->isSelected();
    const QPalette& base = palette();
    // The list's style sheet reaches these labels, so their colour is set the same way.
    for (QLabel* label : {m_nowListeningTitle, m_nowListeningState}) {
        const QColor colour = highlighted
            ? base.color(QPalette::HighlightedText)
            : (label == m_nowListeningTitle ? base.color(QPalette::WindowText) : base.color(QPalette::PlaceholderText));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
    }
    if (m_search->text() != m_state.query())
        m_search->setText(m_state.query());
    m_updating = false;
}

} // namespace lumavoce
