/*
 * Creates the tabs in the constructor, then moves values between their controls and the store. The
 * make methods build widgets and connect user actions; the refresh methods copy store values into
 * the widgets, both on the store's change signals and right after a user's choice. The controls
 * are connected through signals that fire for user input alone, so a refresh does not loop back
 * into a write. Refreshes dereference members set by the make methods, so the tabs must exist
 * first. Dialogs open without blocking, delete themselves on close and are held by QPointer, which
 * turns null and lets the next one open.
 */
#include "views/settings/desktop_settings_view.h"

#include "views/settings/settings_store.h"

#include "services/notices/desktop_bundled_notices.h"
#include "foundation/localized_text.h"
#include "foundation/resources_folder.h"
#include "speech/engine/built_in_voice.h"
#include "views/sheets/desktop_notices_view.h"
#include "views/sheets/desktop_reading_checks_view.h"
#include "views/sheets/sheet_text.h"
#include "views/toolkit/plain_label.h"
#include "views/toolkit/text_styles.h"
#include "views/toolkit/url_opener.h"
#include "views/view_symbols.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumavoce {

namespace {

// Scrolled tab contents sit on the tab's own background.
const QString transparentScroll = QStringLiteral(
    "QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport, QScrollArea > QWidget > QWidget#scrolledContent "
    "{ background: transparent; }");

// The order here is the left-to-right order of the theme buttons.
constexpr AppAppearance themes[] = {AppAppearance::system, AppAppearance::light, AppAppearance::dark};

// "system" → "System": the raw value with each word's first letter upper-cased.
QString themeName(AppAppearance appearance)
{
    // A copy, changed in place through the reference in the loop below.
    QString name = rawValue(appearance);
    bool wordStart = true;
    for (QChar& character : name) {
        if (wordStart && character.isLetter())
            character = character.toUpper();
        // Any character other than a space ends the word start, so only a letter standing first or
        // right after a space is raised: "one two" becomes "One Two".
        wordStart = character.isSpace();
    }
    // The capitalised name is the lookup key, so the translations must be keyed by "System" rather
    // than by the raw value "system".
    return localizedAppString(name);
}

// Makes a push button that looks like a hyperlink but keeps a button's keyboard focus and clicked
// signal. The caller connects the click, so no address is stored here.
QPushButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(textFont(TextStyle::callout));
    // Keeps the link from becoming the default button, which Return would press, when the screen
    // sits inside a dialog.
    button->setAutoDefault(false);
    // palette() gives a read-only reference, so the colour is changed in a copy and set back.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 0px; color: palette(link); }"));
    return button;
}

// The window's icon, or a drawn stand-in when the application has none.
QPixmap applicationIcon(const QPalette& palette, qreal devicePixelRatio)
{
    // The returned pixmap measures 84 × 84 logical pixels at most, matching the fixed size of the
    // label that shows it.
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        return icon.pixmap(QSize(84, 84), devicePixelRatio);
    // The pixmap is allocated in device pixels and then told its ratio, so the painter works in
    // logical units. At a ratio of 2 it holds 168 × 168 pixels while the coordinates below still
    // run from 0 to 84.
    QPixmap pixmap(QSize(84, 84) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it is cleared before painting; the corners outside
    // the rounded square stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Highlight));
    // Leaves a 4-unit margin on each side: 4 + 76 = 80 of 84. The symbol is centred the same way,
    // with 20 units on each side of its 44.
    painter.drawRoundedRect(QRectF(4, 4, 76, 76), 18, 18);
    paintSymbol(painter, QStringLiteral("headphones"), QRectF(20, 20, 44, 44),
                palette.color(QPalette::HighlightedText));
    return pixmap;
}

// Every form's labels share one column width, so the three groups line up.
constexpr int labelWidth = 112;

// Installs a form layout on `box`, which then owns it. Fields keep their preferred width instead
// of stretching across the group, so pickers and buttons stay compact.
QFormLayout* makeForm(QWidget* box)
{
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

// Adds a labelled row. `field` must already have its parent, because the label is created under
// the same one. As the label's buddy, the field takes the focus when the label's shortcut is used.
void addFormRow(QFormLayout& form, const QString& label, QWidget* field)
{
    auto* name = new QLabel(label, field->parentWidget());
    name->setMinimumWidth(labelWidth);
    name->setBuddy(field);
    form.addRow(name, field);
}

// The variant for a row made of several widgets. A layout is not a widget, so the label's parent
// has to be passed in and there is no single field to be its buddy.
void addFormRow(QFormLayout& form, const QString& label, QLayout* field, QWidget* parent)
{
    auto* name = new QLabel(label, parent);
    name->setMinimumWidth(labelWidth);
    form.addRow(name, field);
}

// Adds a row without a label. An empty widget of the label width fills the first column, so the
// field starts at the same left edge as those in labelled rows. Like the labelled variant, it
// needs a field that already has a parent.
void addFormField(QFormLayout& form, QWidget* field)
{
    auto* spacer = new QWidget(field->parentWidget());
    spacer->setFixedWidth(labelWidth);
    form.addRow(spacer, field);
}

// Prepares a message box without showing it; the caller adds the buttons, connects them and calls
// open(). An empty `detail` leaves out the second text.
QMessageBox* makeBox(QWidget* parent, const QString& title, const QString& text, const QString& detail)
{
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setWindowModality(Qt::WindowModal);
    // Qt would otherwise guess whether the text is rich text, and could read characters such as
    // "<" as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (!detail.isEmpty())
        box->setInformativeText(detail);
    box->setIcon(QMessageBox::NoIcon);
    // The two label names are those Qt gives to a message box's own labels. The minimum width
    // stops short texts from producing a narrow box with many line breaks.
    box->setStyleSheet(QStringLiteral("QMessageBox { border: 1px solid palette(mid); }"
                                      "QLabel#qt_msgbox_label { font-weight: 600; min-width: 340px; }"
                                      "QLabel#qt_msgbox_informativelabel { min-width: 340px; }"));
    // The box is destroyed once closed, so callers keep it in a QPointer and must not hold a plain
    // pointer past that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

} // namespace

// The references are stored, not copied. The seams are moved into the member before the body runs,
// because the tab makers read m_seams.
DesktopSettingsView::DesktopSettingsView(SettingsStore& store, PlayerModel& player, UrlOpener& opener,
                                         SettingsSeams seams, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_player(player)
    , m_opener(opener)
    , m_seams(std::move(seams))
{
    setObjectName(QStringLiteral("desktopSettings"));
    setFixedSize(screenWidth, screenHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setDocumentMode(false);
    // The order of these calls must match the Tab enum and the symbol list in refreshSymbols,
    // since both address tabs by index.
    m_tabs->addTab(makeReadingTab(), tr("Reading"));
    m_tabs->addTab(makeLanguagesTab(), tr("Languages"));
    m_tabs->addTab(makeAboutTab(), tr("About"));
    m_tabs->addTab(makeUpdatesTab(), tr("Updates"));
    m_tabs->setCurrentIndex(reading);
    // Must follow the four addTab calls: it loops over the existing tabs and writes to m_icon,
    // which makeAboutTab creates.
    refreshSymbols();
    layout->addWidget(m_tabs);
    // The rows are built when their tab is first shown.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // Runs on each visit to the tab; buildPackRows itself ignores repeats.
        if (index == languages)
            buildPackRows();
    });

    connect(&m_store, &SettingsStore::preferredVoiceIDChanged, this, &DesktopSettingsView::refreshVoice);
    // An active document decides whether the language row is shown and the choice decides what it
    // shows; one refresh handles both, so both signals lead to it.
    connect(&m_store, &SettingsStore::activeDocumentChanged, this, &DesktopSettingsView::refreshLanguage);
    connect(&m_store, &SettingsStore::readingLanguageChoiceChanged, this, &DesktopSettingsView::refreshLanguage);
    connect(&m_store, &SettingsStore::appearanceChanged, this, &DesktopSettingsView::refreshTheme);
    // refreshTheme also sets the highlight check box, so this signal shares it.
    connect(&m_store, &SettingsStore::readerFollowsSpokenLineChanged, this, &DesktopSettingsView::refreshTheme);
    connect(&m_store, &SettingsStore::documentsChanged, this, &DesktopSettingsView::refreshLibrary);
    connect(&m_store, &SettingsStore::isImportingChanged, this, &DesktopSettingsView::refreshLibrary);
    // Signals report only later changes, so the first values are read here by hand, once all the
    // controls exist.
    refreshVoice();
    refreshLanguage();
    refreshTheme();
    refreshLibrary();
}

DesktopSettingsView::~DesktopSettingsView() = default;

// The icons are pixmaps with their colours painted in and do not follow a palette change by
// themselves, so they are drawn again here.
void DesktopSettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshSymbols();
}

void DesktopSettingsView::refreshSymbols()
{
    // Tinted for the palette in use, again whenever the window's scheme changes.
    const QColor color = palette().color(QPalette::WindowText);
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::WindowText);
    // One symbol for each tab, in tab order. The loop is bounded by the tab count and not by this
    // array, so adding a tab means adding a symbol as well.
    const char* symbols[] = {"book-closed", "waveform", "info-circle", "arrow-down-circle"};
    for (int index = 0; index < m_tabs->count(); ++index)
        m_tabs->setTabIcon(index, symbolIcon(QLatin1String(symbols[index]), color, disabled));
    m_icon->setPixmap(applicationIcon(palette(), devicePixelRatioF()));
}

// Builds the three groups and connects their controls, leaving values unset until the
// constructor's refreshes. The page is created without a parent; addTab gives it one.
QWidget* DesktopSettingsView::makeReadingTab()
{
    auto* page = new QScrollArea;
    page->setObjectName(QStringLiteral("settingsReading"));
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->setStyleSheet(transparentScroll);
    auto* form = new QWidget(page);
    // The style sheet above selects this widget by name, so renaming it would bring back its own
    // background.
    form->setObjectName(QStringLiteral("scrolledContent"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(12);

    auto* listening = new QGroupBox(tr("Listening"), form);
    m_listening = makeForm(listening);
    m_voice = new QComboBox(listening);
    m_voice->setObjectName(QStringLiteral("voicePicker"));
    // The built-in voices: this build has the one neural English voice.
    const TTSVoice voice = KokoroEngine::builtInVoice();
    // The voice's id travels as item data: refreshVoice finds the item by it and the activated
    // handler sends it to the store, while the name is only displayed.
    m_voice->addItem(voice.name, voice.id);
    addFormRow(*m_listening, tr("Voice"), m_voice);
    m_language = new QComboBox(listening);
    m_language->setObjectName(QStringLiteral("bookLanguagePicker"));
    // The raw value is kept as item data, so the choice can be recovered whatever language the
    // visible name is translated into.
    for (const ReadingLanguageChoice& choice : ReadingLanguageChoice::allCases())
        m_language->addItem(localizedAppString(choice.displayName()), choice.rawValue());
    addFormRow(*m_listening, tr("Book language"), m_language);
    m_readingChecks = new QPushButton(tr("Reading checks…"), listening);
    m_readingChecks->setObjectName(QStringLiteral("readingChecksButton"));
    m_readingChecks->setAutoDefault(false);
    addFormField(*m_listening, m_readingChecks);
    column->addWidget(listening);

    auto* appearance = new QGroupBox(tr("Appearance"), form);
    QFormLayout* appearanceForm = makeForm(appearance);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_theme = new QButtonGroup(this);
    // Checking one button unchecks the others, and clicking the checked one leaves it checked, so
    // a theme stays chosen.
    m_theme->setExclusive(true);
    for (const AppAppearance theme : themes) {
        auto* segment = new QPushButton(themeName(theme), appearance);
        segment->setObjectName(QStringLiteral("theme-") + rawValue(theme));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setMinimumWidth(72);
        // The chosen theme stands out in either palette.
        segment->setStyleSheet(QStringLiteral("QPushButton:checked { background: palette(highlight); "
                                              "color: palette(highlighted-text); border: 1px solid palette(highlight); "
                                              "border-radius: 3px; padding: 3px 8px; }"));
        // The enum's number serves as the button id. The click handler casts it back, and
        // themeButton and refreshTheme use the same cast to find the button.
        m_theme->addButton(segment, int(theme));
        segments->addWidget(segment);
    }
    segments->addStretch(1);
    addFormRow(*appearanceForm, tr("Theme"), segments, appearance);
    m_follow = new QCheckBox(tr("Highlight the spoken line"), appearance);
    m_follow->setObjectName(QStringLiteral("followToggle"));
    addFormField(*appearanceForm, m_follow);
    column->addWidget(appearance);

    auto* library = new QGroupBox(tr("Library"), form);
    QFormLayout* libraryForm = makeForm(library);
    m_bookCount = plainLabel(QString(), library);
    m_bookCount->setObjectName(QStringLiteral("bookCount"));
    addFormRow(*libraryForm, tr("Books"), m_bookCount);
    m_restore = new QPushButton(tr("Restore included books"), library);
    m_restore->setObjectName(QStringLiteral("restoreIncludedBooks"));
    m_restore->setAutoDefault(false);
    addFormField(*libraryForm, m_restore);
    m_restoreStatus = plainLabel(QString(), library);
    m_restoreStatus->setObjectName(QStringLiteral("restoreIncludedBooksStatus"));
    m_restoreStatus->setFont(textFont(TextStyle::caption));
    m_restoreStatus->setWordWrap(true);
    useSecondaryColor(*m_restoreStatus);
    addFormField(*libraryForm, m_restoreStatus);
    m_libraryForm = libraryForm;
    // The row is hidden through the form, which takes the spacer beside the label with it. It has
    // to come after the row is added, and refreshLibrary shows it once a restore has been asked
    // for.
    m_libraryForm->setRowVisible(m_restoreStatus, false);
    m_reset = new QPushButton(tr("Clear caches and reading history…"), library);
    m_reset->setObjectName(QStringLiteral("clearReadingHistory"));
    m_reset->setAutoDefault(false);
    addFormField(*libraryForm, m_reset);
    QLabel* local =
        selectableLabel(tr("Documents, reading positions and highlights are saved locally on this computer."), library);
    local->setObjectName(QStringLiteral("libraryStorageNote"));
    local->setFont(textFont(TextStyle::caption));
    useSecondaryColor(*local);
    // Added without a label, so the note spans both columns.
    libraryForm->addRow(local);
    column->addWidget(library);
    column->addStretch(1);
    page->setWidget(form);

    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so refreshVoice
    // can set the index without writing to the store. The explicit refresh matters when the store
    // ignores the write and therefore may send no signal.
    connect(m_voice, &QComboBox::activated, this, [this](int index) {
        m_store.setPreferredNeuralVoice(m_voice->itemData(index).toString());
        refreshVoice();
    });
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        // An item whose data is not a known raw value writes nothing; the refresh then puts the
        // picker back to the store's choice.
        if (const auto choice = ReadingLanguageChoice::fromRawValue(m_language->itemData(index).toString()))
            m_store.setReadingLanguageChoice(*choice);
        refreshLanguage();
    });
    connect(m_readingChecks, &QPushButton::clicked, this, &DesktopSettingsView::openReadingChecks);
    connect(m_theme, &QButtonGroup::idClicked, this, [this](int id) {
        m_store.setAppearance(AppAppearance(id));
        refreshTheme();
    });
    // clicked, unlike toggled, is not emitted by setChecked, so refreshTheme does not write the
    // value back.
    connect(m_follow, &QCheckBox::clicked, this, [this](bool checked) {
        m_store.setReaderFollowsSpokenLine(checked);
        refreshTheme();
    });
    connect(m_restore, &QPushButton::clicked, this, [this] {
        // Checked again although the button is disabled during an import, so a second delivery is
        // not started over a running one.
        if (m_store.isImporting())
            return;
        // Taken before the delivery, which may change the count at once. A value here also marks a
        // restore as awaited, which makes refreshLibrary report on it.
        m_countBeforeRestore = m_store.documentCount();
        m_store.deliverIncludedBooks();
        // Gives an immediate answer: the progress text if an import is now running, otherwise the
        // result.
        refreshLibrary();
    });
    connect(m_reset, &QPushButton::clicked, this, &DesktopSettingsView::openResetConfirmation);
    return page;
}

// Builds the page with an empty list; buildPackRows fills it through m_packList and m_packRows.
QWidget* DesktopSettingsView::makeLanguagesTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("settingsLanguages"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    QLabel* title = plainLabel(tr("More ways to listen"), page);
    title->setObjectName(QStringLiteral("languagesTitle"));
    title->setFont(textFont(TextStyle::title2, QFont::DemiBold));
    column->addWidget(title);
    QLabel* note =
        selectableLabel(tr("Included with this Linux build. Install a language pack to use it offline."), page);
    note->setObjectName(QStringLiteral("languagePacksNote"));
    useSecondaryColor(*note);
    // A build without packs says so under the list; a note about installing them would
    // contradict it.
    note->setHidden(m_store.languagePacks().isEmpty());
    column->addWidget(note);

    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar only when the rows overflow: an empty or short list has nothing to scroll.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(transparentScroll);
    m_packList = new QWidget(scroll);
    m_packList->setObjectName(QStringLiteral("scrolledContent"));
    m_packRows = new QVBoxLayout(m_packList);
    m_packRows->setContentsMargins(0, 0, 0, 0);
    m_packRows->setSpacing(10);
    // The stretch stays last because rows are inserted before it; it takes up the spare height and
    // keeps a short list at the top.
    m_packRows->addStretch(1);
    scroll->setWidget(m_packList);
    column->addWidget(scroll, 1);
    return page;
}

// Fills the list at most once in the screen's life, so packs the store reports later do not appear
// until a new screen is made.
void DesktopSettingsView::buildPackRows()
{
    if (m_packRowsBuilt)
        return;
    m_packRowsBuilt = true;
    int position = 0;
    for (const OptionalLanguagePackDefinition& definition : m_store.languagePacks()) {
        // An unset seam and a seam that returns null are treated alike: both fall back to a plain
        // label.
        QWidget* row = m_seams.makePackRow ? m_seams.makePackRow(definition, m_packList) : nullptr;
        if (row == nullptr) {
            // The label shows the selected pack's language name, or the bare language code if the
            // definition yields no selected pack.
            const auto entry = definition.selectedLanguagePack();
            row = plainLabel(localizedAppString(entry ? entry->languageName : definition.languageCode), m_packList);
        }
        // Counting up keeps the store's order ahead of the stretch: two packs land at 0 and 1 and
        // push the stretch to 2.
        m_packRows->insertWidget(position++, row);
    }
    if (position == 0) {
        // A build without packs would otherwise show an empty area under "Install a language pack".
        QLabel* none = selectableLabel(tr("This build includes no language packs. Books in other languages are read "
                                          "with a matching system voice if one is installed."),
                                       m_packList);
        none->setObjectName(QStringLiteral("noLanguagePacks"));
        useSecondaryColor(*none);
        m_packRows->insertWidget(0, none);
    }
}

// Builds a page whose texts and links are fixed at construction; only the icon is updated later.
QWidget* DesktopSettingsView::makeAboutTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("settingsAbout"));
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    column->addStretch(1);

    auto* icon = new QLabel(page);
    icon->setObjectName(QStringLiteral("applicationIcon"));
    icon->setFixedSize(84, 84);
    // Left without a picture here; refreshSymbols sets it, at the end of construction and after
    // palette changes.
    m_icon = icon;
    column->addWidget(icon, 0, Qt::AlignHCenter);

    QLabel* name = plainLabel(tr("Lumavoce"), page);
    QFont nameFont = textFont(TextStyle::largeTitle, QFont::DemiBold);
    // Replaces the size that came with the text style, while its family and weight are kept.
    nameFont.setPixelSize(32);
    name->setFont(nameFont);
    column->addWidget(name, 0, Qt::AlignHCenter);

    QLabel* tagline = plainLabel(tr("Your books, at your own pace."), page);
    tagline->setObjectName(QStringLiteral("aboutTagline"));
    useSecondaryColor(*tagline);
    column->addWidget(tagline, 0, Qt::AlignHCenter);

    QLabel* edition = plainLabel(tr("Native Linux edition · Tarnel"), page);
    edition->setObjectName(QStringLiteral("aboutEdition"));
    edition->setFont(textFont(TextStyle::callout));
    column->addWidget(edition, 0, Qt::AlignHCenter);

    // value_or evaluates its argument first, so the build's entries are read even when the seam
    // supplies its own.
    m_version = plainLabel(settingsVersionText(m_seams.version.value_or(SettingsVersionEntries::current())), page);
    m_version->setObjectName(QStringLiteral("versionText"));
    m_version->setFont(textFont(TextStyle::caption));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    useSecondaryColor(*m_version);
    column->addWidget(m_version, 0, Qt::AlignHCenter);

    QLabel* summary = plainLabel(tr("PDF and EPUB reading with on-device speech. Imported books stay in your library "
                                    "on this computer."),
                                 page);
    summary->setObjectName(QStringLiteral("aboutSummary"));
    summary->setFont(textFont(TextStyle::callout));
    summary->setWordWrap(true);
    summary->setAlignment(Qt::AlignHCenter);
    summary->setFixedWidth(390);
    // A wrapped label's height depends on its width, so the height needed at 390 is computed and
    // reserved to keep lines from being cut off. The font and wrapping must be set before this,
    // because both affect the result.
    summary->setMinimumHeight(summary->heightForWidth(390));
    useSecondaryColor(*summary);
    column->addWidget(summary, 0, Qt::AlignHCenter);

    auto* links = new QHBoxLayout;
    links->setSpacing(20);
    links->addStretch(1);
    m_privacy = linkButton(tr("Privacy policy"), page);
    m_privacy->setObjectName(QStringLiteral("privacyPolicyLink"));
    m_support = linkButton(tr("Contact support"), page);
    m_support->setObjectName(QStringLiteral("contactSupportLink"));
    m_notices = linkButton(tr("Licenses and notices"), page);
    m_notices->setObjectName(QStringLiteral("licensesLink"));
    links->addWidget(m_privacy);
    links->addWidget(m_support);
    links->addWidget(m_notices);
    links->addStretch(1);
    column->addLayout(links);
    column->addStretch(1);

    // A seam holding an empty URL is still a value and hides the link; only a seam with no value
    // falls back to the bundled address.
    const QUrl privacy = m_seams.privacyPolicy.value_or(DesktopBundledNotices::privacyPolicyURL());
    const QUrl support = m_seams.supportMail.value_or(DesktopBundledNotices::supportMailURL());
    // The buttons already have the page as parent, so making them visible does not open them as
    // separate windows.
    m_privacy->setVisible(!privacy.isEmpty());
    m_support->setVisible(!support.isEmpty());
    // The URL is captured by value because the local variable is gone by the time of a click.
    connect(m_privacy, &QPushButton::clicked, this, [this, privacy] { m_opener.open(privacy); });
    connect(m_support, &QPushButton::clicked, this, [this, support] { m_opener.open(support); });
    connect(m_notices, &QPushButton::clicked, this, &DesktopSettingsView::openNotices);
    return page;
}

// Shows the pane from the seam, or a centred label if the seam is unset or returns null. The
// margins are zero so that the pane fills the whole tab.
QWidget* DesktopSettingsView::makeUpdatesTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("settingsUpdates"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* pane = m_seams.makeUpdatesPane ? m_seams.makeUpdatesPane(page) : nullptr;
    if (pane != nullptr) {
        layout->addWidget(pane);
    } else {
        QLabel* note = plainLabel(tr("Updates"), page);
        useSecondaryColor(*note);
        layout->addWidget(note, 0, Qt::AlignCenter);
    }
    return page;
}

// Asks about the form row, which refreshLanguage switches, rather than about the picker widget.
bool DesktopSettingsView::showsLanguagePicker() const
{
    return m_listening->isRowVisible(m_language);
}

// Returns null for a value that has no button in the group.
QAbstractButton* DesktopSettingsView::themeButton(AppAppearance appearance) const
{
    return m_theme->button(int(appearance));
}

// findData gives -1 for an id that is not in the list, and setting index -1 leaves the picker
// blank instead of showing a voice the store did not choose.
void DesktopSettingsView::refreshVoice()
{
    const int index = m_voice->findData(m_store.preferredVoiceID());
    m_voice->setCurrentIndex(index);
}

// The selection is updated even while the row is hidden, so it is already right when a document
// becomes active.
void DesktopSettingsView::refreshLanguage()
{
    m_listening->setRowVisible(m_language, m_store.hasActiveDocument());
    m_language->setCurrentIndex(m_language->findData(m_store.readingLanguageChoice().rawValue()));
}

void DesktopSettingsView::refreshTheme()
{
    // Checking the current button is enough, since the exclusive group unchecks the previous one.
    if (QAbstractButton* current = m_theme->button(int(m_store.appearance())))
        current->setChecked(true);
    m_follow->setChecked(m_store.readerFollowsSpokenLine());
}

// Updates the count and buttons each time, and the restore text only while m_countBeforeRestore
// holds a value. An awaited restore shows progress during the import; the first call with no
// import running writes the result and ends the wait.
void DesktopSettingsView::refreshLibrary()
{
    m_bookCount->setText(QString::number(m_store.documentCount()));
    const bool importing = m_store.isImporting();
    m_restore->setEnabled(!importing);
    m_reset->setEnabled(!importing);
    // The restore answers under its button: a click that finds every book in place would
    // otherwise seem to do nothing.
    if (!m_countBeforeRestore)
        return;
    if (importing) {
        m_restoreStatus->setText(tr("Restoring the included books\u2026"));
    } else {
        // With 4 books before and 6 now, `added` is 2 and the plural text is used; 1 has its own
        // wording, and 0 selects the last text.
        const qsizetype added = m_store.documentCount() - *m_countBeforeRestore;
        m_restoreStatus->setText(added == 1      ? tr("Added 1 included book.")
                                     : added > 1 ? tr("Added %1 included books.").arg(added)
                                                 : tr("The included books are already in your library."));
        // Ends the wait, so later library changes leave the text as it is; it stays visible until
        // another restore replaces it.
        m_countBeforeRestore.reset();
    }
    m_libraryForm->setRowVisible(m_restoreStatus, true);
}

// Asks before resetting. The call returns as soon as the box is open, and the reset runs from the
// buttonClicked handler.
void DesktopSettingsView::openResetConfirmation()
{
    // A box is already open; the pointer turns null once that box has been deleted.
    if (m_confirmation)
        return;
    const QString title = tr("Clear caches and all reading history?");
    m_confirmation = makeBox(this, title, title,
                             tr("Playback will stop. All books will become unread and every saved reading position "
                                "will reset. Imported files, highlights, voices, and app settings are kept. This "
                                "cannot be undone."));
    m_confirmation->setObjectName(QStringLiteral("resetConfirmation"));
    QPushButton* destructive =
        m_confirmation->addButton(tr("Clear caches and reading history"), QMessageBox::DestructiveRole);
    destructive->setObjectName(QStringLiteral("confirmReset"));
    QPushButton* cancel = m_confirmation->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both lead to Cancel, so the irreversible choice has to be picked on
    // purpose.
    m_confirmation->setDefaultButton(cancel);
    m_confirmation->setEscapeButton(cancel);
    connect(m_confirmation, &QMessageBox::buttonClicked, this, [this, destructive](QAbstractButton* button) {
        if (button == destructive)
            confirmReset();
    });
    m_confirmation->open();
}

void DesktopSettingsView::confirmReset()
{
    m_store.resetReadingHistory();
    // The outcome is read after the reset and copied before the store's message is cleared,
    // because the alert works from this copy.
    m_maintenanceMessage = m_store.message();
    // The outcome is shown once, here, and not again by the library window.
    if (m_store.message())
        m_store.setMessage(std::nullopt);
    presentMaintenanceAlert();
}

// Brings the alert in line with m_maintenanceMessage: no message closes an open alert, a message
// with an alert open replaces its text, and a message without one opens a new box.
void DesktopSettingsView::presentMaintenanceAlert()
{
    if (!m_maintenanceMessage) {
        if (m_alert)
            m_alert->close();
        return;
    }
    // The alert's title heads its box, over the outcome, which wraps.
    const QString text = localizedAppString(*m_maintenanceMessage);
    if (m_alert) {
        m_alert->setInformativeText(text);
        return;
    }
    m_alert = makeBox(this, QStringLiteral("Lumavoce"), QStringLiteral("Lumavoce"), text);
    m_alert->setObjectName(QStringLiteral("maintenanceAlert"));
    m_alert->addButton(tr("OK"), QMessageBox::AcceptRole);
    // The stored outcome lasts only until the alert is dismissed, so maintenanceMessage() is empty
    // again afterwards.
    connect(m_alert, &QDialog::finished, this, [this] { m_maintenanceMessage.reset(); });
    m_alert->open();
}

// Opens at most one sheet at a time. The seam's sheet is preferred; if the seam is unset or
// returns null, the real view is created with the shared player.
void DesktopSettingsView::openReadingChecks()
{
    if (m_readingChecksSheet)
        return;
    QDialog* sheet = m_seams.makeReadingChecks ? m_seams.makeReadingChecks(this) : nullptr;
    if (sheet == nullptr)
        sheet = new DesktopReadingChecksView(m_player, this);
    // Set here rather than in the views, so a sheet from the seam is also deleted on close and
    // clears the pointer that blocks a second one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_readingChecksSheet = sheet;
    sheet->open();
}

// Follows the same pattern as openReadingChecks; the real view gets a loader for the resources
// folder and the screen's URL opener.
void DesktopSettingsView::openNotices()
{
    if (m_noticesSheet)
        return;
    QDialog* sheet = m_seams.makeNotices ? m_seams.makeNotices(this) : nullptr;
    if (sheet == nullptr)
        sheet = new DesktopNoticesView(std::nullopt, bundledNoticesLoader(resourcesFolder()), m_opener, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_noticesSheet = sheet;
    sheet->open();
}

} // namespace lumavoce
