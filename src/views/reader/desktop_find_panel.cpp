/*
 * Builds the find strip's widgets once, then shows, hides and refills them from the reader's
 * shared state and the store. Typed text goes out through onTextChanged; refresh() brings the
 * field in line with the state, hands the search a new request and calls redraw(). The search's
 * changed signal also leads to redraw(), so new results and a changed request end on the same
 * path. The height of the result list is computed here from the delegate's row heights, not left
 * to the layout.
 */
#include "views/reader/desktop_find_panel.h"

#include "foundation/localized_text.h"
#include "views/reader/desktop_find_results.h"
#include "views/reader/desktop_reader_view.h"
#include "views/toolkit/plain_label.h"
#include "views/toolkit/store_model.h"
#include "views/toolkit/text_styles.h"
#include "views/view_symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumavoce {

namespace {

// Both texts pass through localizedAppString() when redraw() shows them; searchFailed picks
// between them.
const QString noMatches = QStringLiteral("No matches in this book.");
const QString searchFailedText = QStringLiteral("Search could not finish. Try again.");

} // namespace

DesktopFindPanel::DesktopFindPanel(DesktopReaderView& state, StoreModel& store, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_store(store)
    , m_search(std::make_unique<DesktopFindSearch>(state, store))
{
    setObjectName(QStringLiteral("findPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);

    auto* row = new QHBoxLayout;
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setPlaceholderText(tr("Find in this book"));
    m_field->setAccessibleName(tr("Find in this book"));
    // eventFilter() sees the field's events first, which is how the panel follows its focus and
    // stops Return.
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (onTextChanged)
            onTextChanged(text);
    });
    m_count = plainLabel(QString(), this);
    m_count->setObjectName(QStringLiteral("findCount"));
    m_count->setFont(monospacedDigitFont(TextStyle::caption));
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("findClose"));
    m_close->setAutoRaise(true);
    m_close->setAccessibleName(tr("Close"));
    m_close->setIconSize(QSize(16, 16));
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    row->addWidget(m_field, 1);
    row->addWidget(m_count);
    row->addWidget(m_close);
    column->addLayout(row);

    m_model = new DesktopFindResultModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("findResults"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted.
    m_list->setItemDelegate(new DesktopFindResultDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row heights depend on the width at which snippets wrap, so the rows are laid out again when
    // the list is resized.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMouseTracking(true);
    // With no background of their own, the list and its viewport let the fill from paintEvent()
    // show through.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto open = [this](const QModelIndex& index) {
        const ReaderBookSearchMatch* match = m_model->match(index);
        // The callback gets a copy: the pointer leads into the model's list, and a handler that
        // changes the results could replace that list while still using the match.
        if (match && onOpenResult)
            onOpenResult(ReaderBookSearchMatch(*match));
    };
    connect(m_list, &QListView::clicked, this, open);
    connect(m_list, &QListView::activated, this, [this, open](const QModelIndex& index) {
        // A click already opened it; `activated` also comes from Return.
        if (!m_list->underMouse())
            open(index);
    });
    column->addWidget(m_list);

    m_searching = new QWidget(this);
    m_searching->setObjectName(QStringLiteral("findSearching"));
    auto* searchingRow = new QHBoxLayout(m_searching);
    searchingRow->setContentsMargins(0, 0, 0, 0);
    searchingRow->setSpacing(8);
    auto* progress = new QProgressBar(m_searching);
    // An equal minimum and maximum of 0 make Qt show a busy indicator instead of a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(60, 6);
    m_searchingText = plainLabel(tr("Searching\u2026"), m_searching);
    m_searchingText->setFont(textFont(TextStyle::caption));
    searchingRow->addWidget(progress);
    searchingRow->addWidget(m_searchingText);
    searchingRow->addStretch(1);
    column->addWidget(m_searching);

    m_status = plainLabel(QString(), this);
    m_status->setObjectName(QStringLiteral("findStatus"));
    m_status->setFont(textFont(TextStyle::caption));
    m_status->setWordWrap(true);
    column->addWidget(m_status);

    connect(m_search.get(), &DesktopFindSearch::changed, this, &DesktopFindPanel::redraw);
    connect(&m_store, &StoreModel::activeBookChanged, this, &DesktopFindPanel::refresh);
    connect(&m_store, &StoreModel::readerPresentationChanged, this, &DesktopFindPanel::refresh);

    // These two calls come last because they use the widgets made above: applyColors() the labels
    // and the close button, refresh() the field, list, searching row and status.
    applyColors();
    refresh();
}

DesktopFindPanel::~DesktopFindPanel() = default;

// Either id is empty while the store has no such object. When the active book has changed but the
// presentation still belongs to the old one, the ids differ and canSearch() is false.
DesktopBookSearchRequest DesktopFindPanel::currentRequest() const
{
    const auto book = m_store.activeBook();
    const auto presentation = m_store.readerPresentation();
    return desktopBookSearchRequest(book ? std::optional<QUuid>(book->id) : std::nullopt,
                                    presentation ? std::optional<QUuid>(presentation->documentID) : std::nullopt,
                                    m_state.showSearch, m_state.search);
}

void DesktopFindPanel::refresh()
{
    // Text is set only when it differs, since setText() moves the cursor to the end and clears the
    // undo history, which would disturb typing. The blocker keeps this update from coming back
    // through onTextChanged.
    if (m_field->text() != m_state.search) {
        const QSignalBlocker blocker(m_field);
        m_field->setText(m_state.search);
    }
    m_search->setRequest(currentRequest());
    redraw();
}

// Picks one of list, searching row, status or nothing, in that order. Matches already there
// therefore stay visible while a search is running.
void DesktopFindPanel::redraw()
{
    const ReaderBookSearchResults& results = m_state.results;
    m_count->setText(findCountText(results));
    // Resetting the model drops the selection and scroll position, so equal matches leave it
    // alone.
    if (results.matches != m_model->matches())
        m_model->setMatches(results.matches);
    // The request held by the search is used here, not a fresh currentRequest(), so the status
    // speaks of what was really asked for.
    const DesktopBookSearchRequest& request = m_search->request();
    const bool listShown = !results.matches.isEmpty();
    const bool searchingShown = !listShown && m_state.searching;
    // Nothing was searched until the book's presentation is there, so nothing is said either.
    const bool statusShown = !listShown && !searchingShown && !request.query.isEmpty() && request.canSearch();
    m_list->setVisible(listShown);
    // A count only once a search has answered: a "0" before anything was searched reads as a
    // search that found nothing.
    m_count->setVisible(listShown || statusShown);
    m_searching->setVisible(searchingShown);
    m_status->setVisible(statusShown);
    if (statusShown)
        m_status->setText(localizedAppString(m_state.searchFailed ? searchFailedText : noMatches));
    if (listShown)
        fitListHeight();
}

// Adds up row heights until the limit is reached, so a long result list does not have all its
// snippets laid out. With rows of 70 px the sum goes 70, 140, 210, the loop stops, and the list
// gets 180; two such rows give 140.
void DesktopFindPanel::fitListHeight()
{
    // The viewport's width is what rows are wrapped at; the list's own width stands in while the
    // viewport has none.
    const int width = m_list->viewport()->width() > 0 ? m_list->viewport()->width() : m_list->width();
    int height = 0;
    const auto& matches = m_model->matches();
    for (qsizetype row = 0; row < matches.size() && height < maximumListHeight; ++row)
        height += DesktopFindResultDelegate::rowHeight(matches.at(row), width, row + 1 == matches.size());
    m_list->setFixedHeight(std::min(height, maximumListHeight));
}

// A new width can wrap snippets differently and change the row heights. A hidden list is skipped,
// as redraw() fits it when it is shown.
void DesktopFindPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_list->isVisible())
        fitListHeight();
}

// Focus changes are recorded in the shared state and still reach the field; only Return and Enter
// are swallowed by returning true.
bool DesktopFindPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn)
            m_state.searchFocused = true;
        else if (event->type() == QEvent::FocusOut)
            m_state.searchFocused = false;
        else if (event->type() == QEvent::KeyPress) {
            // The search follows the typing; Return neither starts nor repeats one, and is not
            // passed on to the window either.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopFindPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), materialColor(Material::regular, palette()));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12F);
    // A one-pixel line along the bottom edge, in the text color at 12% opacity.
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}

void DesktopFindPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

// Colors set on a label's palette and drawn into an icon do not follow the panel's palette, so
// they are made again on each PaletteChange. Only child widgets are changed here, so the panel
// gets no further palette change from it.
void DesktopFindPanel::applyColors()
{
    const QColor secondary = secondaryTextColor(palette());
    for (QLabel* label : {m_count, m_searchingText, m_status}) {
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, secondary);
        label->setPalette(labelPalette);
    }
    m_close->setIcon(symbolIcon(QStringLiteral("xmark-circle-fill"), tertiaryTextColor(palette()),
                                tertiaryTextColor(palette()), 16));
}

} // namespace lumavoce
