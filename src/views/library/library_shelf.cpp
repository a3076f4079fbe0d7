#include "views/library/library_shelf.h"

#include "foundation/localized_text.h"
#include "library/appearance/theme_colors.h"
#include "views/library/library_grid_model.h"
#include "views/library/library_grid_view.h"
#include "views/library/library_screen_state.h"
#include "views/library/library_screen_store.h"
#include "views/library/library_texts.h"
#include "views/toolkit/plain_label.h"
#include "views/view_palette.h"
#include "views/view_symbols.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumavoce {

namespace {

// The failed-imports panel: a rounded plate in the library's panel colour.
class PanelFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, libraryPanelColor(isDarkPalette(palette())));
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.08f);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(shape);
    }
};

// The ink is taken from the shelf's palette: a label's own palette still holds the previous
// scheme when the shelf hears of the change.
void setSecondary(QLabel* label, const QPalette& scheme)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, scheme.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

} // namespace

LibraryShelf::LibraryShelf(LibraryScreenState& state, CoverSource* covers, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_layout(new QVBoxLayout(this))
    , m_bannerSlot(new QWidget(this))
    , m_count(plainLabel(QString()))
    , m_sort(new QComboBox)
    , m_progress(new QWidget)
    , m_progressText(plainLabel(QString()))
    , m_failedPanel(new PanelFrame)
    , m_failedIcon(new QLabel)
    , m_failures(plainLabel(QString()))
    , m_model(new LibraryGridModel(state.store(), covers, this))
    , m_grid(new LibraryGridView(state, *m_model))
    , m_empty(new QWidget)
    , m_emptySymbol(new QLabel)
    , m_emptyTitle(plainLabel(QString()))
    , m_emptyDescription(plainLabel(QString()))
{
    // The grid's cells hold a column and the spacing after it, so the last column's spacing
    // runs into the right margin: the grid gets the margin less that spacing, the other rows
    // make up the difference themselves.
    const int rowInset = LibraryGridView::columnSpacing;
    m_layout->setContentsMargins(margin, margin, margin - rowInset, margin);
    m_layout->setSpacing(spacing);

    auto* bannerLayout = new QVBoxLayout(m_bannerSlot);
    bannerLayout->setContentsMargins(0, 0, rowInset, 0);
    m_bannerSlot->hide();
    m_layout->addWidget(m_bannerSlot);

    // Header: "Library", the count, and the sort picker on the right.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, rowInset, 0);
    header->setSpacing(12);
    auto* title = plainLabel(tr("Library"));
    title->setObjectName(QStringLiteral("libraryTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(32);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title, 0, Qt::AlignBaseline);
    QFont countFont = m_count->font();
    countFont.setPixelSize(12);
    m_count->setFont(countFont);
    m_count->setObjectName(QStringLiteral("libraryBookCount"));
    header->addWidget(m_count, 0, Qt::AlignBaseline);
    header->addStretch(1);
    m_sort->setObjectName(QStringLiteral("librarySort"));
    m_sort->setAccessibleName(tr("Sort"));
    m_sort->setToolTip(tr("Sort"));
    m_sort->setFixedWidth(165);
    for (const LibrarySortOrder order : allLibrarySortOrders())
        m_sort->addItem(librarySortOrderName(order), rawValue(order));
    header->addWidget(m_sort, 0, Qt::AlignVCenter);
    m_layout->addLayout(header);

    // Import progress: an indeterminate bar under its text.
    auto* progressLayout = new QVBoxLayout(m_progress);
    progressLayout->setContentsMargins(0, 0, rowInset, 0);
    progressLayout->setSpacing(6);
    m_progressText->setObjectName(QStringLiteral("libraryImportProgress"));
    progressLayout->addWidget(m_progressText);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(8);
    bar->setMaximumWidth(420);
    progressLayout->addWidget(bar);
    m_layout->addWidget(m_progress);

    // "Some files need attention" with its two buttons.
    m_failedPanel->setObjectName(QStringLiteral("libraryFailedImports"));
    auto* panelColumn = new QVBoxLayout(m_failedPanel);
    panelColumn->setContentsMargins(16, 12, 16, 12);
    panelColumn->setSpacing(8);
    auto* panel = new QHBoxLayout;
    panel->setSpacing(8);
    panelColumn->addLayout(panel);
    // Each failed file by name with its reason, wrapped (a long file name too), under the label.
    m_failures->setObjectName(QStringLiteral("libraryFailedImportList"));
    m_failures->setWordWrap(true);
    m_failures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failures->setContentsMargins(26, 0, 0, 0);
    panelColumn->addWidget(m_failures);
    m_failedIcon->setFixedSize(18, 18);
    panel->addWidget(m_failedIcon);
    panel->addWidget(plainLabel(tr("Some files need attention")));
    panel->addStretch(1);
    auto* retry = new QPushButton(tr("Retry pending files"));
    retry->setObjectName(QStringLiteral("libraryRetryImports"));
    auto* dismiss = new QPushButton(tr("Dismiss…"));
    dismiss->setObjectName(QStringLiteral("libraryDismissImports"));
    panel->addWidget(retry);
    panel->addWidget(dismiss);
    auto* panelRow = new QHBoxLayout;
    panelRow->setContentsMargins(0, 0, rowInset, 0);
    panelRow->addWidget(m_failedPanel);
    m_layout->addLayout(panelRow);

    m_layout->addWidget(m_grid);

    // The empty state: symbol, title and description, centred, at least 300 px tall.
    m_empty->setObjectName(QStringLiteral("libraryEmptyState"));
    m_empty->setMinimumHeight(300);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, rowInset, 0);
    empty->setSpacing(10);
    empty->addStretch(1);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptySymbol);
    QFont emptyTitleFont = m_emptyTitle->font();
    emptyTitleFont.setPixelSize(20);
    emptyTitleFont.setWeight(QFont::DemiBold);
    m_emptyTitle->setFont(emptyTitleFont);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyTitle);
    m_emptyDescription->setAlignment(Qt::AlignCenter);
    m_emptyDescription->setWordWrap(true);
    empty->addWidget(m_emptyDescription);
    empty->addStretch(1);
    m_layout->addWidget(m_empty);
    m_layout->addStretch(1);

    connect(m_sort, &QComboBox::activated, this, [this](int index) {
        if (const auto order = librarySortOrder(m_sort->itemData(index).toString()))
            m_state.store().setLibrarySortOrder(*order);
    });
    connect(retry, &QPushButton::clicked, this, [this] { m_state.store().retryFailedImports(); });
    connect(dismiss, &QPushButton::clicked, this, [this] { m_state.setConfirmsDiscardedImports(true); });
    refreshColors();
    refresh();
}

void LibraryShelf::setNewsBanner(QWidget* banner)
{
    if (m_banner) {
        m_banner->removeEventFilter(this);
        m_banner->deleteLater();
    }
    m_banner = banner;
    if (banner) {
        m_bannerSlot->layout()->addWidget(banner);
        // A banner with nothing to show hides itself; its slot then goes too, with its spacing.
        banner->installEventFilter(this);
    }
    refresh();
}

bool LibraryShelf::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_banner && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        refreshBannerSlot();
    return QWidget::eventFilter(watched, event);
}

void LibraryShelf::refreshBannerSlot()
{
    m_bannerSlot->setVisible(m_banner && !m_banner->isHidden() && showsNewsBanner());
}

bool LibraryShelf::showsNewsBanner() const
{
    const LibraryScreenStore& store = m_state.store();
    return !isActive(store.playbackState()) && !store.showsLibraryImporter() && !store.showsLibrarySettings();
}

void LibraryShelf::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

void LibraryShelf::refreshColors()
{
    setSecondary(m_count, palette());
    setSecondary(m_emptyDescription, palette());
    m_failedIcon->setPixmap(
        symbolPixmap(QStringLiteral("exclamation-triangle"), 18, QColor(0xe0, 0x8a, 0x00), devicePixelRatioF()));
    if (!m_emptySymbolName.isEmpty())
        m_emptySymbol->setPixmap(
            symbolPixmap(m_emptySymbolName, 48, palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
}

void LibraryShelf::refresh()
{
    LibraryScreenStore& store = m_state.store();
    const QList<DocumentRecord*> visible = m_state.visibleDocuments();
    refreshBannerSlot();
    m_count->setText(libraryBookCountText(visible.size()));
    const int sortIndex = m_sort->findData(rawValue(store.librarySortOrder()));
    if (sortIndex != m_sort->currentIndex())
        m_sort->setCurrentIndex(sortIndex);

    m_progress->setVisible(store.isImporting());
    m_progressText->setText(libraryImportProgressText(store.importProgress()));
    QStringList failures;
    for (const DocumentImportResult& result : store.importResults())
        if (result.error)
            failures.append(result.filename + QStringLiteral(": ") + localizedAppString(*result.error));
    m_failures->setText(wrappableText(failures.join(u'\n')));
    m_failedPanel->setVisible(!store.isImporting() && !failures.isEmpty());

    m_model->setRecords(visible);
    m_grid->setVisible(!visible.isEmpty());
    m_empty->setVisible(visible.isEmpty());
    if (visible.isEmpty()) {
        const LibraryEmptyState empty = libraryEmptyState(m_state.query(), m_state.category());
        m_emptyTitle->setText(empty.title);
        m_emptyDescription->setText(empty.description);
        if (empty.symbol != m_emptySymbolName) {
            m_emptySymbolName = empty.symbol;
            refreshColors();
        }
    }
    m_grid->viewport()->update();
}

} // namespace lumavoce
