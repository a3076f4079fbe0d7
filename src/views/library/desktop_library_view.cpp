#include "views/library/desktop_library_view.h"

#include "foundation/localized_text.h"
#include "library/appearance/theme_colors.h"
#include "library/model/document_record.h"
#include "views/library/library_file_picker.h"
#include "views/library/library_grid_view.h"
#include "views/library/library_screen_state.h"
#include "views/library/library_screen_store.h"
#include "views/library/library_shelf.h"
#include "views/library/library_sidebar.h"
#include "views/toolkit/plain_label.h"
#include "views/view_palette.h"
#include "views/view_symbols.h"

#include <QDialog>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace lumavoce {

namespace {

// A 4 px blue line at 80 %, 12 px corners, 8 px in from the edges, over the whole screen
// while files hover; it never takes the mouse.
class DropOutline final : public QWidget {
public:
    explicit DropOutline(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("libraryDropOutline"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor blue(0x0a, 0x84, 0xff);
        blue.setAlphaF(0.8f);
        painter.setPen(QPen(blue, 4));
        // Stroked inside the border: the 4 px line's centre sits 2 px inside the inset rectangle.
        painter.drawRoundedRect(QRectF(rect()).adjusted(10, 10, -10, -10), 10, 10);
    }
};

// A placeholder for a screen part that is not built here.
QWidget* placeholder(const QString& objectName, const QString& text)
{
    auto* widget = new QWidget;
    widget->setObjectName(objectName);
    auto* layout = new QVBoxLayout(widget);
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    return widget;
}

QToolButton* toolButton(const QString& objectName, const QString& text, const QString& help)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAccessibleName(objectName);
    button->setText(text);
    button->setToolTip(help);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setMinimumHeight(28);
    return button;
}

// Sets the box's texts and decides their wrapping from them, again at every change: the
// question stands out over its explanation and the box is at least 340 px wide, 460 px when the
// explanation is a list, so that its lines seldom break. A label with a minimum width never wraps
// in a QMessageBox, so a text longer than that gets none and wraps at the box's width instead of
// being cut off.
void setBoxTexts(QMessageBox& box, const QString& text, const QString& detail)
{
    box.setText(text);
    box.setInformativeText(detail);
    QFont bold = box.font();
    bold.setWeight(QFont::DemiBold);
    const int width = detail.contains(u'\n') ? 460 : 340;
    const auto minimum = [width](bool fits) {
        return fits ? QStringLiteral(" min-width: %1px;").arg(width) : QString();
    };
    box.setStyleSheet(QStringLiteral("QMessageBox { border: 1px solid palette(mid); }"
                                     "QLabel#qt_msgbox_label { font-weight: 600;%1 }"
                                     "QLabel#qt_msgbox_informativelabel {%2 }")
                          .arg(minimum(QFontMetrics(bold).horizontalAdvance(text) <= width),
                               minimum(box.fontMetrics().horizontalAdvance(detail) <= width)));
}

QMessageBox* makeBox(QWidget* parent, const QString& title, const QString& text, const QString& detail)
{
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::NoIcon);
    setBoxTexts(*box, text, detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

// A plain button of the box: the style would give a standard Cancel a red cross its neighbour
// lacks.
QPushButton* addPlainButton(QMessageBox& box, const QString& text, QMessageBox::ButtonRole role)
{
    QPushButton* button = box.addButton(text, role);
    button->setIcon(QIcon());
    return button;
}

// The store's message as the alert shows it: its question in bold and, below it in plain type,
// what explains it.
struct AlertTexts {
    QString text;
    QString detail;
};

// The reason of a single failed import names no file: the alert puts the file's name before it.
// The summary of several failures ends with one line per failed file: those lines go below the
// summary, where a long list stays readable. A long name wraps inside the box.
AlertTexts alertTexts(const LibraryScreenStore& store)
{
    const QString message = *store.message();
    QStringList failureLines;
    for (const DocumentImportResult& result : store.importResults()) {
        if (!result.error)
            continue;
        if (*result.error == message)
            return {wrappableText(result.filename + QStringLiteral(": ") + localizedAppString(message)), {}};
        failureLines.append(result.filename + QStringLiteral(": ") + *result.error);
    }
    const QString lines = failureLines.join(u'\n');
    if (failureLines.size() > 1 && message.size() > lines.size() && message.endsWith(lines))
        return {wrappableText(message.chopped(lines.size()).trimmed()), wrappableText(lines)};
    return {wrappableText(localizedAppString(message)), {}};
}

} // namespace

DesktopLibraryView::DesktopLibraryView(LibraryScreenStore& store, CoverSource* covers,
                                       std::unique_ptr<LibraryFilePicker> picker, QWidget* parent)
    : QWidget(parent)
    , m_state(std::make_unique<LibraryScreenState>(store))
    , m_picker(picker ? std::move(picker) : std::make_unique<DialogFilePicker>())
{
    setObjectName(QStringLiteral("libraryView"));
    setAcceptDrops(true);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    layout->addWidget(m_splitter);

    m_sidebar = new LibrarySidebar(*m_state, covers);
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);
    m_sidebar->setAutoFillBackground(true);
    m_splitter->addWidget(m_sidebar);

    m_detail = new QWidget;
    m_detail->setObjectName(QStringLiteral("libraryDetail"));
    m_detail->setAutoFillBackground(true);
    auto* detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    detail->addWidget(buildToolbar());
    m_stack = new QStackedWidget;
    m_shelf = new LibraryShelf(*m_state, covers);
    m_shelfScroll = new QScrollArea;
    m_shelfScroll->setObjectName(QStringLiteral("libraryShelf"));
    m_shelfScroll->setAccessibleName(QStringLiteral("libraryShelf"));
    m_shelfScroll->setWidget(m_shelf);
    m_shelfScroll->setWidgetResizable(true);
    m_shelfScroll->setFrameShape(QFrame::NoFrame);
    m_shelfScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_shelfScroll->viewport()->setAutoFillBackground(false);
    m_shelf->setAutoFillBackground(false);
    m_stack->addWidget(m_shelfScroll);
    m_readerSlot = new QWidget;
    m_readerSlot->setObjectName(QStringLiteral("libraryReaderSlot"));
    auto* readerLayout = new QVBoxLayout(m_readerSlot);
    readerLayout->setContentsMargins(0, 0, 0, 0);
    m_reader = placeholder(QStringLiteral("readerPlaceholder"), tr("The reader opens here."));
    readerLayout->addWidget(m_reader);
    m_stack->addWidget(m_readerSlot);
    detail->addWidget(m_stack, 1);
    m_barSlot = new QWidget;
    m_barSlot->setObjectName(QStringLiteral("libraryPlaybackBarSlot"));
    auto* barLayout = new QVBoxLayout(m_barSlot);
    barLayout->setContentsMargins(16, 8, 16, 12);
    m_bar = placeholder(QStringLiteral("playbackBarPlaceholder"), tr("Playback controls"));
    m_bar->setMinimumHeight(56);
    barLayout->addWidget(m_bar);
    detail->addWidget(m_barSlot);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarInitialWidth, 1000});

    m_dropOutline = new DropOutline(this);
    m_dropOutline->hide();

    connect(m_state.get(), &LibraryScreenState::changed, this, &DesktopLibraryView::refresh);
    refreshColors();
    refresh();
}

DesktopLibraryView::~DesktopLibraryView()
{
    // Dialogs go before the state they call into.
    for (QWidget* dialog :
         {static_cast<QWidget*>(m_messageAlert.data()), static_cast<QWidget*>(m_removalConfirmation.data()),
          static_cast<QWidget*>(m_discardConfirmation.data()), m_readingChecks.data()})
        if (dialog) {
            dialog->disconnect();
            delete dialog;
        }
}

QWidget* DesktopLibraryView::buildToolbar()
{
    auto* toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("libraryToolbar"));
    auto* layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    m_libraryButton = toolButton(QStringLiteral("showLibrary"), tr("Library"), tr("Show library"));
    layout->addWidget(m_libraryButton);
    layout->addStretch(1);
    m_busy = new QProgressBar;
    m_busy->setObjectName(QStringLiteral("libraryBusy"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(48, 6);
    layout->addWidget(m_busy, 0, Qt::AlignVCenter);
    m_importButton = toolButton(QStringLiteral("importDocuments"), tr("Import"), tr("Import PDF or EPUB (Ctrl+O)"));
    layout->addWidget(m_importButton);
    m_settingsButton = toolButton(QStringLiteral("openSettings"), tr("Settings"), tr("Settings (Ctrl+,)"));
    layout->addWidget(m_settingsButton);

    connect(m_libraryButton, &QToolButton::clicked, this, [this] { m_state->showCategory(m_state->category()); });
    connect(m_importButton, &QToolButton::clicked, this, [this] { m_state->requestImport(); });
    connect(m_settingsButton, &QToolButton::clicked, this, [this] { m_state->store().openSettings(); });
    return toolbar;
}

void DesktopLibraryView::setReaderView(QWidget* reader)
{
    if (!reader)
        return;
    delete m_reader;
    m_reader = reader;
    m_readerSlot->layout()->addWidget(reader);
}

void DesktopLibraryView::setPlaybackBar(QWidget* bar)
{
    if (!bar)
        return;
    delete m_bar;
    m_bar = bar;
    m_barSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_barSlot->layout()->addWidget(bar);
}

void DesktopLibraryView::setNewsBanner(QWidget* banner)
{
    m_shelf->setNewsBanner(banner);
}

void DesktopLibraryView::setReadingChecksFactory(std::function<QDialog*(QWidget*)> factory)
{
    m_readingChecksFactory = std::move(factory);
}

void DesktopLibraryView::handleCommand(const QString& name)
{
    m_state->handleCommand(name);
}

void DesktopLibraryView::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    LibraryScreenStore& store = m_state->store();
    m_sidebar->refresh();
    m_shelf->refresh();
    const bool backFromReader = !m_state->showsReaderFace() && m_stack->currentWidget() == m_readerSlot;
    m_stack->setCurrentWidget(m_state->showsReaderFace() ? m_readerSlot : static_cast<QWidget*>(m_shelfScroll));
    // Back from a book the shelf starts at its heading: the book just read is on top when the
    // shelf is sorted by recent opening, and a shelf left scrolled would hide the heading.
    if (backFromReader)
        m_shelfScroll->verticalScrollBar()->setValue(0);
    m_barSlot->setVisible(m_state->showsPlaybackBar());
    m_busy->setVisible(store.isImporting());
    m_dropOutline->setVisible(m_state->isTargeted());
    if (m_state->isTargeted())
        m_dropOutline->raise();
    refreshColors();
    refreshDialogs();
    refreshPicker();
    m_refreshing = false;
}

void DesktopLibraryView::refreshColors()
{
    const bool dark = isDarkPalette(palette());
    const QColor background =
        m_state->store().showsReader() ? readerBackgroundColor(dark) : libraryBackgroundColor(dark);
    QPalette detailPalette = m_detail->palette();
    detailPalette.setColor(QPalette::Window, background);
    m_detail->setPalette(detailPalette);
    QPalette sidebarPalette = m_sidebar->palette();
    sidebarPalette.setColor(QPalette::Window, palette().color(QPalette::Window));
    m_sidebar->setPalette(sidebarPalette);
    const QColor text = palette().color(QPalette::ButtonText);
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::ButtonText);
    m_libraryButton->setIcon(symbolIcon(QStringLiteral("books"), text, disabled));
    m_importButton->setIcon(symbolIcon(QStringLiteral("import"), text, disabled));
    m_settingsButton->setIcon(symbolIcon(QStringLiteral("gear"), text, disabled));
}

void DesktopLibraryView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

bool DesktopLibraryView::windowIsOnScreen() const
{
    const QWindow* handle = window()->windowHandle();
    return window()->isVisible() && handle != nullptr && handle->isExposed();
}

bool DesktopLibraryView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == window()->windowHandle() && windowIsOnScreen())
        QMetaObject::invokeMethod(this, &DesktopLibraryView::refreshDialogs, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void DesktopLibraryView::refreshDialogs()
{
    // A dialog shown before its window is on screen belongs to no mapped window: the window
    // manager may stack it below the window it blocks. It waits for the window's exposure.
    if (!windowIsOnScreen())
        return;
    LibraryScreenStore& store = m_state->store();
    // The message alert, shown while the store holds a message.
    if (store.message() && !m_messageAlert) {
        const AlertTexts texts = alertTexts(store);
        m_messageAlert = makeBox(this, QStringLiteral("Lumavoce"), texts.text, texts.detail);
        m_messageAlert->setObjectName(QStringLiteral("libraryMessageAlert"));
        addPlainButton(*m_messageAlert, tr("OK"), QMessageBox::AcceptRole);
        connect(m_messageAlert, &QDialog::finished, this, [this] { m_state->dismissMessage(); });
        m_messageAlert->open();
    } else if (store.message() && m_messageAlert) {
        const AlertTexts texts = alertTexts(store);
        setBoxTexts(*m_messageAlert, texts.text, texts.detail);
    } else if (!store.message() && m_messageAlert) {
        m_messageAlert->disconnect(this);
        m_messageAlert->close();
    }

    // The removal confirmation, while a book waits for it.
    if (m_state->pendingDelete() && !m_removalConfirmation) {
        // The question names the book: a menu or key may have chosen it, not a click on its card.
        const QString title = m_state->pendingDelete()->displayName().simplified();
        m_removalConfirmation =
            makeBox(this, tr("Remove this local copy?"), tr("Remove the local copy of \u201c%1\u201d?").arg(title),
                    tr("Your original PDF or EPUB will remain unchanged."));
        m_removalConfirmation->setObjectName(QStringLiteral("libraryRemovalConfirmation"));
        QPushButton* remove =
            addPlainButton(*m_removalConfirmation, tr("Remove local copy"), QMessageBox::DestructiveRole);
        QPushButton* cancel = addPlainButton(*m_removalConfirmation, tr("Cancel"), QMessageBox::RejectRole);
        m_removalConfirmation->setDefaultButton(cancel);
        m_removalConfirmation->setEscapeButton(cancel);
        connect(m_removalConfirmation, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* button) {
            if (button == remove)
                m_state->confirmRemoval();
        });
        connect(m_removalConfirmation, &QDialog::finished, this, [this] { m_state->setPendingDelete(nullptr); });
        m_removalConfirmation->open();
    } else if (!m_state->pendingDelete() && m_removalConfirmation) {
        m_removalConfirmation->disconnect(this);
        m_removalConfirmation->close();
    }

    // The failed-imports confirmation.
    if (m_state->confirmsDiscardedImports() && !m_discardConfirmation) {
        m_discardConfirmation =
            makeBox(this, tr("Dismiss failed imports?"), tr("Dismiss failed imports?"),
                    tr("Failed or incomplete local copies will be removed. Books already in Library and your original "
                       "files are kept."));
        m_discardConfirmation->setObjectName(QStringLiteral("libraryDiscardConfirmation"));
        QPushButton* dismiss =
            addPlainButton(*m_discardConfirmation, tr("Dismiss failed imports"), QMessageBox::DestructiveRole);
        addPlainButton(*m_discardConfirmation, tr("Cancel"), QMessageBox::RejectRole);
        connect(m_discardConfirmation, &QMessageBox::buttonClicked, this, [this, dismiss](QAbstractButton* button) {
            if (button == dismiss)
                m_state->confirmDiscardImports();
        });
        connect(m_discardConfirmation, &QDialog::finished, this,
                [this] { m_state->setConfirmsDiscardedImports(false); });
        m_discardConfirmation->open();
    } else if (!m_state->confirmsDiscardedImports() && m_discardConfirmation) {
        m_discardConfirmation->disconnect(this);
        m_discardConfirmation->close();
    }

    // The reading-checks sheet.
    if (m_state->showsReadingChecks() && !m_readingChecks) {
        QDialog* sheet = m_readingChecksFactory ? m_readingChecksFactory(this) : nullptr;
        if (sheet == nullptr) {
            sheet = new QDialog(this);
            sheet->setWindowTitle(tr("Reading checks"));
            auto* layout = new QVBoxLayout(sheet);
            layout->addWidget(new QLabel(tr("Reading checks")));
        }
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &QDialog::finished, this, [this] { m_state->setShowsReadingChecks(false); });
        m_readingChecks = sheet;
        sheet->open();
    } else if (!m_state->showsReadingChecks() && m_readingChecks) {
        m_readingChecks->disconnect(this);
        m_readingChecks->close();
    }
}

void DesktopLibraryView::refreshPicker()
{
    if (!m_state->store().showsLibraryImporter() || m_picker->isOpen())
        return;
    QPointer<DesktopLibraryView> self(this);
    m_picker->open(this, [self](const QList<QUrl>& chosen) {
        if (self)
            self->m_state->pickerClosed(chosen);
    });
}

void DesktopLibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWindow* handle = window()->windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
    m_state->screenShown();
    refreshDialogs();
}

void DesktopLibraryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_state->screenHidden();
}

void DesktopLibraryView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_dropOutline->setGeometry(rect());
}

namespace {

bool offersImportableFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls())
        if (LibraryScreenState::isImportableFile(url))
            return true;
    return false;
}

} // namespace

void DesktopLibraryView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!offersImportableFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_state->setTargeted(true);
}

void DesktopLibraryView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!offersImportableFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DesktopLibraryView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_state->setTargeted(false);
    event->accept();
}

void DesktopLibraryView::dropEvent(QDropEvent* event)
{
    m_state->setTargeted(false);
    const QMimeData* data = event->mimeData();
    if (data && data->hasUrls() && m_state->handleFileDrop(data->urls())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace lumavoce
