/*
 * Lays out the reader as a column of toolbar, divider, speech banner, find and contents panels and
 * main area, and keeps it in step with the store, the player and the application. Page and session
 * are wired both ways: the page reports events to the session, and the session shows through the
 * page as its surface. User actions change the store or the session's state; the store's change
 * signals then lead back to the update methods, which rewrite the widgets. Each show starts the
 * document afresh, and teardown must take the page and find panel down before the session goes.
 */
#include "views/reader/desktop_reader_screen.h"

#include "foundation/localized_text.h"
#include "library/appearance/theme_colors.h"
#include "views/reader/reader_symbols.h"
#include "views/toolkit/application_activity.h"
#include "views/toolkit/plain_label.h"
#include "views/toolkit/store_model.h"
#include "views/toolkit/text_styles.h"
#include "services/notifications/desktop_notifications.h"
#include "views/view_palette.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumavoce {

namespace {

// The session's limits, used here to disable a text size button once its end of the range is
// reached.
constexpr int smallestPercent = ReaderSession::smallestPercent;
constexpr int largestPercent = ReaderSession::largestPercent;

// Makes one of the two "A" buttons, which differ in glyph size alone: 13 pixels for smaller, 21
// for larger. The pixel size replaces the size that came with the body style, and the fixed 28 by
// 30 frame keeps both buttons equal despite their glyphs. The parent owns the button.
QToolButton* textSizeButton(int pixelSize, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(QStringLiteral("A"));
    QFont font = textFont(TextStyle::body, QFont::Medium);
    font.setPixelSize(pixelSize);
    button->setFont(font);
    button->setFixedSize(28, 30);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

DesktopReaderScreen::DesktopReaderScreen(StoreModel& store, DesktopNotifications& notifications,
                                         ApplicationActivity& activity, const ViewClock& clock, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_notifications(notifications)
    , m_activity(activity)
    , m_session(std::make_unique<ReaderSession>(store, notifications, clock))
{
    setObjectName(QStringLiteral("readerView"));
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The build calls run in the order the parts appear from top to bottom, because each adds its
    // widgets to the end of the same vertical layout.
    buildToolbar();
    layout->addWidget(m_toolbar);
    m_divider = new QWidget(this);
    m_divider->setObjectName(QStringLiteral("readerDivider"));
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    layout->addWidget(m_divider);
    buildBanner(*layout);
    buildFindAndContents(*layout);
    buildMainArea(*layout, clock);
    // Joins the two directions between page and session. This has to follow buildMainArea, which
    // creates the page, and the destructor undoes both links before the page goes.
    m_page->setEvents(m_session.get());
    m_session->setSurface(m_page);

    PlayerModel& player = m_store.player();
    // A book change while the screen is hidden updates just the title; the next showEvent runs
    // prepareForDocument, so the document is still started before it is seen.
    connect(&m_store, &StoreModel::activeBookChanged, this, [this] {
        updateTitle();
        if (isVisible())
            prepareForDocument();
    });
    connect(&m_store, &StoreModel::readerPresentationChanged, this, &DesktopReaderScreen::updateMainArea);
    connect(&m_store, &StoreModel::isImportingChanged, this, &DesktopReaderScreen::updateMainArea);
    connect(&m_store, &StoreModel::readerFontPercentChanged, this, &DesktopReaderScreen::updateTextSize);
    // These signals can share one loop because they have the same signature. Any of them can
    // change the banner's message or its retry button, so each leads to the same full
    // recomputation.
    for (auto changed : {&PlayerModel::planChanged, &PlayerModel::errorMessageChanged,
                         &PlayerModel::fallbackNoticeChanged, &PlayerModel::stateChanged})
        connect(&player, changed, this, &DesktopReaderScreen::updateBanner);
    connect(&m_notifications, &DesktopNotifications::posted, this, [this](const QString& name, const QVariantMap&) {
        if (name == DesktopNotifications::findInBook) {
            // Does nothing if the panel is already open, which is why the focus is set separately
            // below: a repeated find command still brings the keyboard back to the field.
            setShowSearch(true);
            m_session->state().searchFocused = true;
            m_findField->setFocus(Qt::ShortcutFocusReason);
        } else if (name == DesktopNotifications::playbackKeyboardIntent) {
            invalidatePendingClicks();
        }
    });
    // A click may still be waiting out the double-click interval before it listens. Losing the
    // active application or the key window cancels it, so that playback does not start after the
    // user has turned elsewhere.
    connect(&m_activity, &ApplicationActivity::resignedActive, this, &DesktopReaderScreen::invalidatePendingClicks);
    connect(&m_activity, &ApplicationActivity::keyWindowResigned, this, &DesktopReaderScreen::invalidatePendingClicks);

    // The connections above report later changes only, so the present state is read once here. The
    // widgets these calls touch have all been built by now.
    updateTitle();
    updateTextSize();
    updateBanner();
    updateMainArea();
    applySymbols();
}

DesktopReaderScreen::~DesktopReaderScreen()
{
    // The page's rows report while they are torn down: the session hears them no more, and it no
    // longer shows through the page.
    m_page->setEvents(nullptr);
    m_session->setSurface(nullptr);
    // Deleting the stack deletes the page and its rows as children. Left to the QWidget base
    // destructor, they would go after the members, when the session and the click gate the rows
    // borrow from it no longer exist.
    delete m_main;
    m_page = nullptr;
    // The find panel writes the session's state when its field loses the keyboard, which closing
    // the window would do after the session is gone: the panel goes while the session is there.
    delete m_findPanel;
    m_findPanel = nullptr;
    m_findField = nullptr;
}

// Builds the banner without a message; updateBanner fills it in and decides whether it shows. The
// text wraps and takes all the spare width, so a long message makes the banner taller and leaves
// the icon and button at their own size.
void DesktopReaderScreen::buildBanner(QLayout& layout)
{
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("speechIssueBanner"));
    m_banner->setAutoFillBackground(true);
    auto* bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(12, 12, 12, 12);
    m_bannerIcon = new QLabel(m_banner);
    m_bannerText = plainLabel(QString(), m_banner);
    m_bannerText->setFont(textFont(TextStyle::caption));
    m_bannerText->setWordWrap(true);
    m_retry = new QPushButton(tr("Retry neural speech"), m_banner);
    m_retry->setObjectName(QStringLiteral("retryNeuralSpeech"));
    connect(m_retry, &QPushButton::clicked, this, &DesktopReaderScreen::retrySpeech);
    bannerLayout->addWidget(m_bannerIcon);
    bannerLayout->addWidget(m_bannerText, 1);
    bannerLayout->addWidget(m_retry);
    layout.addWidget(m_banner);
}

// The page, or the placeholder while there is nothing to show.
void DesktopReaderScreen::buildMainArea(QBoxLayout& layout, const ViewClock& clock)
{
    m_main = new QStackedWidget(this);
    m_page = new DesktopReaderPage(clock, m_main);
    // The gate belongs to the session and is only borrowed by the page, which hands it to every
    // row. It is set before the session gets the page as its surface.
    m_page->clickGate = &m_session->clickGate();
    m_page->activity = &m_activity;
    m_placeholder = new QWidget(m_main);
    auto* placeholderLayout = new QVBoxLayout(m_placeholder);
    placeholderLayout->addStretch(1);
    m_placeholderIcon = new QLabel(m_placeholder);
    m_placeholderIcon->setAlignment(Qt::AlignCenter);
    m_progress = new QProgressBar(m_placeholder);
    // Equal minimum and maximum make Qt draw a busy indicator, since no measure of progress is at
    // hand here.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(160, 6);
    m_placeholderText = plainLabel(QString(), m_placeholder);
    m_placeholderText->setAlignment(Qt::AlignCenter);
    m_placeholderText->setObjectName(QStringLiteral("readerPlaceholder"));
    placeholderLayout->addWidget(m_placeholderIcon, 0, Qt::AlignHCenter);
    placeholderLayout->addWidget(m_progress, 0, Qt::AlignHCenter);
    placeholderLayout->addSpacing(6);
    placeholderLayout->addWidget(m_placeholderText, 0, Qt::AlignHCenter);
    placeholderLayout->addStretch(1);
    // QStackedWidget makes the first widget added the current one, so the page is current until
    // updateMainArea, at the end of the constructor, picks between the two.
    m_main->addWidget(m_page);
    m_main->addWidget(m_placeholder);
    layout.addWidget(m_main, 1);
}

void DesktopReaderScreen::buildToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("readerToolbar"));
    auto* row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(28, 17, 28, 17);
    row->setSpacing(14);

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    m_title = plainLabel(QString(), m_toolbar);
    m_title->setObjectName(QStringLiteral("readerTitle"));
    m_title->setFont(textFont(TextStyle::headline));
    // With the Ignored policy the title's text has no say in its width, so a long title cannot
    // widen the window. It also lets updateTitle set a text elided to the current width without
    // that text changing the width in turn.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(80);
    m_author = plainLabel(QString(), m_toolbar);
    m_author->setObjectName(QStringLiteral("readerAuthor"));
    m_author->setFont(textFont(TextStyle::caption));
    m_author->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleBlock->addWidget(m_title);
    titleBlock->addWidget(m_author);
    row->addLayout(titleBlock, 1);

    m_contents = new QToolButton(m_toolbar);
    m_contents->setObjectName(QStringLiteral("readerContents"));
    m_contents->setAutoRaise(true);
    m_contents->setToolTip(tr("Contents"));
    m_contents->setAccessibleName(tr("Contents"));
    m_contents->setIconSize(QSize(18, 18));
    connect(m_contents, &QToolButton::clicked, this, &DesktopReaderScreen::toggleContents);
    m_find = new QToolButton(m_toolbar);
    m_find->setObjectName(QStringLiteral("readerFind"));
    m_find->setAutoRaise(true);
    m_find->setToolTip(tr("Find in book"));
    m_find->setAccessibleName(tr("Find in book"));
    m_find->setIconSize(QSize(18, 18));
    m_find->setFocusPolicy(Qt::NoFocus); // hiding the panel must not move the focus
    connect(m_find, &QToolButton::clicked, this, &DesktopReaderScreen::toggleFind);
    row->addWidget(m_contents);
    row->addWidget(m_find);

    m_textSizeGroup = new QWidget(m_toolbar);
    m_textSizeGroup->setObjectName(QStringLiteral("readerTextSize"));
    m_textSizeGroup->setAccessibleName(tr("Text size"));
    auto* group = new QHBoxLayout(m_textSizeGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(2);
    m_smaller = textSizeButton(13, m_textSizeGroup);
    m_smaller->setObjectName(QStringLiteral("decreaseReaderTextSize"));
    m_smaller->setAccessibleName(tr("Smaller text"));
    m_smaller->setToolTip(tr("Smaller text (Ctrl+\u2212)"));
    connect(m_smaller, &QToolButton::clicked, this, &DesktopReaderScreen::decreaseTextSize);
    m_percent = plainLabel(QString(), m_textSizeGroup);
    m_percent->setObjectName(QStringLiteral("readerTextSizeValue"));
    m_percent->setAccessibleName(tr("Text size"));
    // Digits of equal width in a label of fixed width keep the number and the two buttons from
    // shifting as the percentage changes.
    m_percent->setFont(monospacedDigitFont(TextStyle::footnote));
    m_percent->setAlignment(Qt::AlignCenter);
    m_percent->setFixedWidth(34);
    m_larger = textSizeButton(21, m_textSizeGroup);
    m_larger->setObjectName(QStringLiteral("increaseReaderTextSize"));
    m_larger->setAccessibleName(tr("Larger text"));
    m_larger->setToolTip(tr("Larger text (Ctrl++)"));
    connect(m_larger, &QToolButton::clicked, this, &DesktopReaderScreen::increaseTextSize);
    group->addWidget(m_smaller);
    group->addWidget(m_percent);
    group->addWidget(m_larger);
    row->addWidget(m_textSizeGroup);

    // A tap anywhere on the row tells the playback bar that the reader is in use; the buttons
    // still act.
    m_toolbar->installEventFilter(this);
    // findChildren searches all levels, so the nested text size buttons are included. It sees only
    // widgets that exist now, so this must stay after everything is added to the toolbar.
    for (QWidget* child : m_toolbar->findChildren<QWidget*>())
        child->installEventFilter(this);
    // The title is watched for its resizes as well. Qt holds a given filter once per object, so
    // installing it again does not deliver events twice.
    m_title->installEventFilter(this);
}

// Only observes: the event goes on to the base class and then to the watched widget, so a button's
// click still works. A resize of the title elides its text again for the new width.
bool DesktopReaderScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType()
        && (watched == m_toolbar || m_toolbar->isAncestorOf(static_cast<QWidget*>(watched))))
        toolbarTapped();
    if (watched == m_title && event->type() == QEvent::Resize)
        updateTitle();
    return QWidget::eventFilter(watched, event);
}

// The screen paints its own background, so its darkness is read from the palette it inherits.
bool DesktopReaderScreen::isDark() const
{
    // Without a parent the application's palette stands in for the inherited one. The screen's own
    // palette would not do, because applySymbols has replaced its window colour.
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    return isDarkPalette(inherited);
}

// The one way to open or close the find panel, keeping the session's flag and the widget in
// agreement. The flag is written first, so the session and the panel already find the new value
// when they are told.
void DesktopReaderScreen::setShowSearch(bool value)
{
    DesktopReaderView& state = m_session->state();
    if (state.showSearch == value)
        return;
    state.showSearch = value;
    m_findPanel->setVisible(value);
    m_session->panelsChanged();
    m_findPanel->refresh();
}

// Works like setShowSearch: an unchanged value returns early, and the flag is stored before the
// session and the panel are told.
void DesktopReaderScreen::setShowContents(bool value)
{
    DesktopReaderView& state = m_session->state();
    if (state.showContents == value)
        return;
    state.showContents = value;
    m_session->panelsChanged();
    updateContentsPanel();
}

// Equal text returns early, so setting the same search again keeps the mark of the found result.
void DesktopReaderScreen::setSearch(const QString& value)
{
    DesktopReaderView& state = m_session->state();
    if (state.search == value)
        return;
    state.search = value;
    // Another search: the mark of a result of the last one goes.
    m_session->setFoundMatch(std::nullopt);
    m_findPanel->refresh();
}

void DesktopReaderScreen::toggleFind()
{
    setShowSearch(!state().showSearch);
    // Opened from the toolbar, the panel is there to be typed into.
    if (state().showSearch) {
        // The state is told before the widget takes the focus, so anything that reacts to the
        // focus change already reads the field as focused. Closing the panel skips this.
        m_session->state().searchFocused = true;
        m_findField->setFocus(Qt::OtherFocusReason);
    }
}
void DesktopReaderScreen::toggleContents()
{
    setShowContents(!state().showContents);
}
// Moves by 5 points, for example from 100 to 95. Nothing is redrawn here: the store's
// readerFontPercentChanged signal brings the new value back to updateTextSize.
void DesktopReaderScreen::decreaseTextSize()
{
    m_store.setReaderFontPercent(m_store.readerFontPercent() - 5);
}
void DesktopReaderScreen::increaseTextSize()
{
    m_store.setReaderFontPercent(m_store.readerFontPercent() + 5);
}

void DesktopReaderScreen::retrySpeech()
{
    m_store.retryNeuralSpeech();
    // The banner lies outside the toolbar, so the toolbar's event filter does not see this click
    // and the interaction is posted here.
    postReaderInteraction();
}

void DesktopReaderScreen::toolbarTapped()
{
    postReaderInteraction();
}

// The optional value says whether text is selected. Left empty, it reports use of the reader and
// makes no statement about a selection; false is sent when a document starts and when the screen
// hides.
void DesktopReaderScreen::postReaderInteraction(std::optional<bool> textSelection)
{
    m_notifications.postReaderInteraction(textSelection);
}

void DesktopReaderScreen::invalidatePendingClicks()
{
    m_session->clickGate().invalidate();
}

// Runs for a new active book while visible and on every show. The session starts the document
// first, then what the last one left behind is removed: search, found match, results and
// selections.
void DesktopReaderScreen::prepareForDocument()
{
    m_session->startDocument();
    // Another book (or the reader shown again) starts without the last search; the panel stays
    // as the user left it.
    setSearch(QString());
    // Repeated here because setSearch returns early when the search was already empty, and would
    // then leave an old match and the panel as they were.
    m_session->setFoundMatch(std::nullopt);
    m_session->state().results = ReaderBookSearchResults::empty();
    m_findPanel->refresh();
    m_session->follow().clearSelections();
    // Follows clearSelections, so that the live rows take their inputs again with the selections
    // gone.
    m_page->refreshRows();
    postReaderInteraction(false);
}

void DesktopReaderScreen::updateTitle()
{
    const auto book = m_store.activeBook();
    const QString title = book ? book->displayName : localizedAppString(QStringLiteral("Reader"));
    // The label's current width decides where the text is cut, with a floor of 40 for very narrow
    // ones. The author line uses the same width because both labels share one column, and its own
    // may be out of date while it is hidden.
    const int width = std::max(40, m_title->width());
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, width));
    // The tooltip keeps the full title, which may be cut short in the label.
    m_title->setToolTip(title);
    const auto author = book ? readerAuthorLine(book->author) : std::nullopt;
    m_author->setVisible(author.has_value());
    m_author->setText(author ? m_author->fontMetrics().elidedText(*author, Qt::ElideRight, width) : QString());
}

void DesktopReaderScreen::updateTextSize()
{
    const int percent = m_store.readerFontPercent();
    const QString text = readerTextSizeText(percent);
    m_percent->setText(text);
    // Each button stays usable until the percentage is at its limit: one point above the smallest,
    // the smaller button is still enabled.
    m_smaller->setEnabled(percent >= smallestPercent + 1);
    m_larger->setEnabled(percent <= largestPercent - 1);
    // All three controls carry the current percentage as their description, so assistive
    // technology can read it from whichever has the focus.
    for (QWidget* control :
         {static_cast<QWidget*>(m_smaller), static_cast<QWidget*>(m_percent), static_cast<QWidget*>(m_larger)})
        control->setAccessibleDescription(text);
}

void DesktopReaderScreen::updateBanner()
{
    PlayerModel& player = m_store.player();
    // An error takes precedence; the fallback notice shows only when there is none. With neither,
    // the banner hides and its old text is left in place unseen.
    std::optional<QString> message = player.errorMessage();
    if (!message)
        message = player.fallbackNotice();
    m_banner->setVisible(message.has_value());
    if (message)
        m_bannerText->setText(localizedAppString(*message));
    m_retry->setVisible(m_store.activePlanHasNeuralEngine());
}

void DesktopReaderScreen::updateMainArea()
{
    const auto presentation = m_store.readerPresentation();
    // A missing presentation and one without blocks are treated alike: both show the placeholder.
    if (presentation && !presentation->blocks.isEmpty()) {
        m_main->setCurrentWidget(m_page);
        return;
    }
    // While importing, the busy bar and the preparing text show; otherwise the book icon and a
    // larger, heavier text take their place. Bar and icon are never shown together.
    const bool importing = m_store.isImporting();
    m_placeholderText->setText(importing ? tr("Preparing your book\u2026") : tr("Opening your book"));
    m_placeholderText->setFont(importing ? textFont(TextStyle::body) : textFont(TextStyle::title3, QFont::DemiBold));
    m_progress->setVisible(importing);
    m_placeholderIcon->setVisible(!importing);
    m_main->setCurrentWidget(m_placeholder);
}

// Rebuilds everything whose colour was fixed for one scheme, since icons are drawn in a given ink
// and do not follow the palette. It needs all the widgets, so the constructor calls it last, and
// it can be run again at any time.
void DesktopReaderScreen::applySymbols()
{
    const bool dark = isDark();
    QPalette background = palette();
    background.setColor(QPalette::Window, readerBackgroundColor(dark));
    setPalette(background);
    const QColor ink = palette().color(QPalette::WindowText);
    m_contents->setIcon(readerSymbolIcon(ReaderSymbol::contents, ink));
    m_find->setIcon(readerSymbolIcon(ReaderSymbol::find, ink));
    const QColor orange(255, 149, 0);
    m_bannerIcon->setPixmap(readerSymbolIcon(ReaderSymbol::warning, orange, 16).pixmap(16, 16));
    QPalette bannerPalette = m_banner->palette();
    QColor wash = orange;
    wash.setAlphaF(0.1F);
    // Over the reader background, so the banner stays a light wash in both appearances.
    const QColor ground = readerBackgroundColor(dark);
    // Nine tenths ground and one tenth orange, mixed into an opaque colour. On a white ground this
    // gives about 255, 244, 230: red stays full, green is 0.9 + 0.1 × 149 / 255, and blue drops to
    // 0.9.
    bannerPalette.setColor(QPalette::Window,
                           QColor::fromRgbF(ground.redF() * 0.9F + orange.redF() * 0.1F,
                                            ground.greenF() * 0.9F + orange.greenF() * 0.1F,
                                            ground.blueF() * 0.9F + orange.blueF() * 0.1F));
    m_banner->setPalette(bannerPalette);
    QPalette dividerPalette = m_divider->palette();
    QColor line = palette().color(QPalette::WindowText);
    // The line is the text colour at 12 or 16 percent opacity, so it follows the scheme and the
    // reader background shows through.
    line.setAlphaF(dark ? 0.16F : 0.12F);
    dividerPalette.setColor(QPalette::Window, line);
    m_divider->setPalette(dividerPalette);
    QPalette authorPalette = m_author->palette();
    authorPalette.setColor(QPalette::WindowText, secondaryTextColor(palette()));
    m_author->setPalette(authorPalette);
    QPalette percentPalette = m_percent->palette();
    percentPalette.setColor(QPalette::WindowText, secondaryTextColor(palette()));
    m_percent->setPalette(percentPalette);
    m_placeholderIcon->setPixmap(
        readerSymbolIcon(ReaderSymbol::book, secondaryTextColor(palette()), 44).pixmap(44, 44));
    m_page->returnToAudioButton()->setIcon(readerSymbolIcon(ReaderSymbol::returnToAudio, Qt::white, 16));
    m_session->setDark(dark);
    m_page->setDark(dark);
}

// Remembers what the store was last told, so that changeEvent reports again only when the darkness
// really differs.
void DesktopReaderScreen::reportDarkReader()
{
    const bool dark = isDark();
    m_reportedDark = dark;
    m_store.setVisibleReaderIsDark(dark);
}

void DesktopReaderScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applySymbols();
    updateBanner();
    reportDarkReader();
    // The base class has handled the event and the colours are current before the document starts.
    // The spoken line is refreshed last, so that it applies to the document just started.
    prepareForDocument();
    m_session->refreshSpokenLine();
}

void DesktopReaderScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding reaches the click gate as a scroll, and the posted false withdraws any selection
    // reported to the playback bar while the reader was visible.
    m_session->clickGate().recordScroll();
    postReaderInteraction(false);
}

void DesktopReaderScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // The screen's own background, the banner, the header's secondary texts and symbols were
        // made for the scheme before: made again for this one. Setting the screen's background
        // comes back here, once.
        if (!m_applyingSymbols) {
            // Setting the palette inside applySymbols sends another PaletteChange to this method.
            // The flag makes that inner call skip the rebuild and run only the steps below.
            m_applyingSymbols = true;
            applySymbols();
            m_applyingSymbols = false;
        }
        const bool dark = isDark();
        // Nothing is reported before the first show, when no value has been stored, nor while
        // hidden; showEvent then reports the current darkness itself.
        if (m_reportedDark && *m_reportedDark != dark && isVisible())
            reportDarkReader();
        m_session->setDark(dark);
        if (m_page && m_page->isVisible() != false)
            m_page->setDark(dark);
    }
}

} // namespace lumavoce
