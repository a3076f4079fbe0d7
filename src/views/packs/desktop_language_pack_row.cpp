#include "views/packs/desktop_language_pack_row.h"

#include "foundation/localized_text.h"
#include "speech/engine/voice_pack_catalogue.h"
#include "views/packs/pack_row_texts.h"
#include "views/toolkit/busy_spinner.h"
#include "views/toolkit/plain_label.h"
#include "views/toolkit/text_styles.h"
#include "views/toolkit/url_opener.h"
#include "views/view_symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumavoce {

namespace {

const QColor failureRed(0xd7, 0x2c, 0x20);
const QColor installedGreen(0x28, 0xa7, 0x45);

QWidget* page(QWidget* first, QWidget* second)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    if (first)
        layout->addWidget(first, 0, Qt::AlignVCenter);
    layout->addWidget(second, 0, Qt::AlignVCenter);
    return widget;
}

void setTextColor(QLabel& label, const QColor& color)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

// A removal confirmed by the user runs on its own; only a row still there hears how it ended.
QCoro::Task<void> runRemoval(std::weak_ptr<bool> alive, DesktopLanguagePackRow* row,
                             QPointer<LanguagePackRowSource> source,
                             std::function<void(const PackRemovalFailure&)> report)
{
    if (!source)
        co_return;
    auto removal = source->remove();
    const std::optional<PackRemovalFailure> failure = co_await std::move(removal);
    const auto living = alive.lock();
    if (!living || !*living || !row)
        co_return;
    if (failure && !failure->cancelled)
        report(*failure);
}

} // namespace

DesktopLanguagePackRow::DesktopLanguagePackRow(LanguagePackRowSource& source, Services services, QWidget* parent)
    : RoundedPanel(12, 0.35, parent)
    , m_source(source)
    , m_services(std::move(services))
    , m_refreshTask(
          [source = QPointer<LanguagePackRowSource>(&source)](
              const quint64&, CancellationToken token) -> QCoro::Task<Result<bool, CancellationError>> {
              if (!source)
                  co_return fail(CancellationError{});
              auto refresh = source->refreshStatus(token);
              co_await std::move(refresh);
              if (token.isCancelled() || !source)
                  co_return fail(CancellationError{});
              source->notifyInstallationChanged();
              co_return true;
          },
          {})
    , m_exportTask([this](const bool& wanted, CancellationToken token) { return runExport(wanted, token); },
                   [this](const ExportResult& result) { applyExport(result); })
{
    setObjectName(QStringLiteral("languagePackRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(13, 13, 13, 13);
    layout->setSpacing(8);

    // Header: title and subtitle, then the status control and the options menu.
    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    m_title = plainLabel(QString());
    m_title->setFont(textFont(TextStyle::headline));
    names->addWidget(m_title);
    m_subtitle = plainLabel(QString());
    m_subtitle->setFont(textFont(TextStyle::caption));
    names->addWidget(m_subtitle);
    header->addLayout(names, 1);

    m_status = new QStackedWidget;
    m_status->setObjectName(QStringLiteral("packStatus"));
    m_spinner = new BusySpinner;
    m_cancel = new QPushButton(packRowText::cancel());
    m_cancel->setObjectName(QStringLiteral("cancelPack"));
    m_busyPage = page(m_spinner, m_cancel);
    m_status->addWidget(m_busyPage);
    m_installedIcon = new QLabel;
    m_installed = plainLabel(packRowText::installed());
    m_installed->setFont(textFont(TextStyle::caption));
    auto* installedMark = page(m_installedIcon, m_installed);
    installedMark->layout()->setSpacing(4);
    m_remove = new QPushButton(packRowText::remove());
    m_remove->setObjectName(QStringLiteral("removePack"));
    m_installedPage = page(installedMark, m_remove);
    m_status->addWidget(m_installedPage);
    m_install = new QPushButton(packRowText::install());
    m_install->setObjectName(QStringLiteral("installPack"));
    m_status->addWidget(page(nullptr, m_install));
    header->addWidget(m_status, 0, Qt::AlignVCenter);

    m_options = new QToolButton;
    m_options->setObjectName(QStringLiteral("packOptions"));
    m_options->setAccessibleName(packRowText::options());
    m_options->setToolTip(packRowText::options());
    m_options->setAutoRaise(true);
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_options->setIconSize(QSize(18, 18));
    m_options->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* menu = new QMenu(m_options);
    m_noticesAction = menu->addAction(packRowText::licensesAndNotices());
    m_exportAction = menu->addAction(packRowText::exportPack());
    m_options->setMenu(menu);
    header->addWidget(m_options, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    m_progress = new QProgressBar;
    m_progress->setRange(0, progressMaximum);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setAccessibleName(packRowText::installingAccessibleName());
    layout->addWidget(m_progress);

    m_preparing = new QWidget;
    auto* preparing = new QHBoxLayout(m_preparing);
    preparing->setContentsMargins(0, 0, 0, 0);
    preparing->setSpacing(4);
    m_preparingIcon = new QLabel;
    preparing->addWidget(m_preparingIcon);
    m_preparingText = plainLabel(packRowText::preparingCopy());
    m_preparingText->setFont(textFont(TextStyle::caption));
    preparing->addWidget(m_preparingText, 1);
    layout->addWidget(m_preparing);

    m_failureLabel = plainLabel(QString());
    m_failureLabel->setObjectName(QStringLiteral("packFailure"));
    m_failureLabel->setFont(textFont(TextStyle::caption));
    m_failureLabel->setWordWrap(true);
    layout->addWidget(m_failureLabel);

    connect(m_install, &QPushButton::clicked, this, [this] { m_source.install(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_source.cancel(); });
    connect(m_remove, &QPushButton::clicked, this, &DesktopLanguagePackRow::confirmRemoval);
    connect(m_noticesAction, &QAction::triggered, this, [this] {
        if (m_services.showNotices)
            m_services.showNotices();
    });
    connect(m_exportAction, &QAction::triggered, this, &DesktopLanguagePackRow::chooseExport);
    connect(&m_source, &LanguagePackRowSource::changed, this, &DesktopLanguagePackRow::refresh);

    m_wasInstalled = m_source.isInstalled();
    refreshColors();
    refresh();
}

DesktopLanguagePackRow::~DesktopLanguagePackRow()
{
    *m_alive = false;
    m_refreshTask.cancel();
    m_exportTask.cancel();
    delete m_confirmation;
    delete m_exportSheet;
}

bool DesktopLanguagePackRow::isBusy() const
{
    return m_source.hasOperation() || m_source.isDownloading() || m_source.isBusy();
}

void DesktopLanguagePackRow::refresh()
{
    const OptionalLanguagePackDefinition& definition = m_source.definition();
    const std::optional<SelectedLanguagePack> entry = definition.selectedLanguagePack();
    m_title->setText(localizedAppString(entry ? entry->languageName : definition.languageCode));
    m_subtitle->setText(localizedAppString(entry ? entry->voiceName : definition.voiceID));

    const bool installed = m_source.isInstalled();
    if (m_wasInstalled && !installed)
        m_exportURL.reset(); // a reinstalled pack is exported anew
    m_wasInstalled = installed;

    const bool busy = isBusy();
    if (busy)
        m_status->setCurrentIndex(0);
    else if (installed)
        m_status->setCurrentIndex(1);
    else
        m_status->setCurrentIndex(2);
    m_remove->setEnabled(!m_exportInProgress);
    m_exportAction->setVisible(installed);
    m_exportAction->setEnabled(!(busy || m_exportInProgress));

    m_progress->setVisible(m_source.isDownloading());
    m_progress->setValue(qRound(qBound(0.0, m_source.downloadFraction(), 1.0) * progressMaximum));
    m_preparing->setVisible(m_exportInProgress);

    // The controller's text wins over the row's own.
    const std::optional<QString> controllerText = m_source.failureMessage();
    const std::optional<QString> text = controllerText ? controllerText : m_failure;
    m_failureLabel->setText(text ? localizedAppString(*text) : QString());
    m_failureLabel->setVisible(text.has_value());
}

void DesktopLanguagePackRow::chooseExport()
{
    if (m_exportURL) {
        openExportSheet();
        return;
    }
    if (isBusy() || m_exportInProgress)
        return;
    m_exportRequested = true;
    m_exportTask.setKey(true);
}

QCoro::Task<DesktopLanguagePackRow::ExportResult> DesktopLanguagePackRow::runExport(bool wanted,
                                                                                    CancellationToken token)
{
    if (!wanted)
        co_return std::optional<QString>();
    m_exportInProgress = true;
    m_failure.reset();
    refresh();
    auto run = m_source.exportForReuse(token);
    const std::optional<QString> archive = co_await std::move(run);
    // Nothing of this row is touched once the run was cancelled: the row may be gone.
    if (token.isCancelled())
        co_return fail(PackExportFailure::cancelled);
    if (!archive)
        co_return fail(PackExportFailure::failed);
    co_return archive;
}

void DesktopLanguagePackRow::applyExport(const ExportResult& result)
{
    if (result && !*result)
        return; // the run of an export no longer wanted
    if (result) {
        m_exportURL = **result;
        finishExport();
        openExportSheet();
        return;
    }
    m_failure = packRowText::exportFailed();
    finishExport();
}

void DesktopLanguagePackRow::finishExport()
{
    m_exportInProgress = false;
    m_exportRequested = false;
    m_exportTask.setKey(false);
    refresh();
}

void DesktopLanguagePackRow::openExportSheet()
{
    if (!m_exportURL)
        return;
    if (m_exportSheet) {
        m_exportSheet->raise();
        return;
    }
    UrlOpener& opener = m_services.opener ? *m_services.opener : UrlOpener::desktop();
    m_exportSheet = new PackExportSheet(*m_exportURL, m_services.chooseSaveLocation, m_services.bus, opener, this);
    m_exportSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_exportSheet->open();
}

void DesktopLanguagePackRow::confirmRemoval()
{
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("packRemovalConfirmation"));
    box->setWindowTitle(packRowText::removeQuestion());
    box->setTextFormat(Qt::PlainText);
    box->setText(packRowText::removeQuestion());
    box->setInformativeText(packRowText::removeMessage());
    box->setIcon(QMessageBox::NoIcon);
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: 600; min-width: 320px; }"
                                      "QLabel#qt_msgbox_informativelabel { min-width: 320px; }"));
    QPushButton* remove = box->addButton(packRowText::removeAction(), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* button) {
        if (button == remove)
            removePack();
    });
    m_confirmation = box;
    box->open();
}

void DesktopLanguagePackRow::removePack()
{
    QPointer<DesktopLanguagePackRow> self(this);
    [[maybe_unused]] auto detached = runRemoval(m_alive, this, QPointer<LanguagePackRowSource>(&m_source),
                                                [self](const PackRemovalFailure& failure) {
                                                    if (!self)
                                                        return;
                                                    self->m_failure = failure.description;
                                                    self->refresh();
                                                });
}

void DesktopLanguagePackRow::showEvent(QShowEvent* event)
{
    RoundedPanel::showEvent(event);
    m_refreshTask.restart(++m_appearances);
    m_exportTask.setKey(m_exportRequested);
}

void DesktopLanguagePackRow::hideEvent(QHideEvent* event)
{
    RoundedPanel::hideEvent(event);
    m_refreshTask.cancel();
    // A cancelled export stores, opens and reports nothing.
    const bool wasExporting = m_exportInProgress || m_exportRequested;
    m_exportTask.cancel();
    m_exportInProgress = false;
    m_exportRequested = false;
    if (wasExporting)
        refresh();
}

void DesktopLanguagePackRow::changeEvent(QEvent* event)
{
    RoundedPanel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

void DesktopLanguagePackRow::refreshColors()
{
    const QPalette& own = palette();
    const QColor secondary = secondaryTextColor(own);
    setTextColor(*m_subtitle, secondary);
    setTextColor(*m_preparingText, secondary);
    setTextColor(*m_installed, installedGreen);
    setTextColor(*m_failureLabel, failureRed);
    const qreal ratio = devicePixelRatioF();
    m_installedIcon->setPixmap(symbolPixmap(QStringLiteral("checkmark-circle-fill"), 12, installedGreen, ratio));
    m_preparingIcon->setPixmap(symbolPixmap(QStringLiteral("archivebox"), 12, secondary, ratio));
    m_options->setIcon(symbolIcon(QStringLiteral("ellipsis-circle"), own.color(QPalette::ButtonText),
                                  own.color(QPalette::Disabled, QPalette::ButtonText), 18));
}

} // namespace lumavoce
