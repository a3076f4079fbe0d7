#pragma once

// The settings row of one optional language pack: its language and voice, the status control
// (a spinner with "Cancel" while anything runs, "Installed" with "Remove…", or "Install"), the
// options menu ("Licenses and notices", and for an installed pack "Export pack and licenses…"),
// the install progress, "Preparing reusable copy…" during an export, and a failure text.
//
// The row keeps only view state: whether an export is wanted or running, the prepared archive
// and its own failure text. Each time it comes on screen it refreshes the pack's status and then
// tells the store (the source's installation callback); leaving the screen cancels that refresh
// and a running export (which then stores, opens and shows nothing). A removal the user confirmed
// runs to its end even when the row goes. A removal ended by cancellation leaves no failure text:
// the status the refresh shows is the answer.
//
// Threads: GUI thread only.

#include "views/packs/language_pack_row_source.h"
#include "views/packs/pack_export_sheet.h"
#include "views/toolkit/keyed_task.h"
#include "views/toolkit/rounded_panel.h"

#include <QDBusConnection>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QLabel;

class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace lumavoce {

class BusySpinner;
class UrlOpener;

enum class PackExportFailure { cancelled, failed };

class DesktopLanguagePackRow final : public RoundedPanel {
    Q_OBJECT

public:
    struct Services {
        // Opens the archive's folder when no file manager answers on the bus.
        UrlOpener* opener = nullptr;
        QDBusConnection bus = QDBusConnection::sessionBus();
        SaveLocationChooser chooseSaveLocation = platformSaveLocationChooser();
        // Opens this pack's "Licenses and notices" (the settings screen connects its notices sheet,
        // given the pack's definition).
        std::function<void()> showNotices;
    };

    static constexpr int progressMaximum = 1000;

    DesktopLanguagePackRow(LanguagePackRowSource& source, Services services, QWidget* parent = nullptr);
    ~DesktopLanguagePackRow() override;

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QStackedWidget* statusControl() const { return m_status; }
    BusySpinner* spinner() const { return m_spinner; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* installedLabel() const { return m_installed; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* installButton() const { return m_install; }
    QToolButton* optionsButton() const { return m_options; }
    QAction* noticesAction() const { return m_noticesAction; }
    QAction* exportAction() const { return m_exportAction; }
    QProgressBar* progressBar() const { return m_progress; }
    QWidget* preparingLine() const { return m_preparing; }
    QLabel* failureLabel() const { return m_failureLabel; }
    QMessageBox* removalConfirmation() const { return m_confirmation; }
    PackExportSheet* exportSheet() const { return m_exportSheet; }

    bool exportRequested() const { return m_exportRequested; }
    bool exportInProgress() const { return m_exportInProgress; }
    const std::optional<QString>& exportURL() const { return m_exportURL; }
    const std::optional<QString>& failure() const { return m_failure; }
    // Runs started by coming on screen, for tests.
    quint64 refreshRuns() const { return m_refreshTask.runs(); }

    // The options menu's export item: shows the prepared archive, or starts an export.
    void chooseExport();
    // "Remove…": asks first.
    void confirmRemoval();
    // The confirmation's "Remove pack".
    void removePack();

    bool isBusy() const;

public Q_SLOTS:
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    using ExportResult = Result<std::optional<QString>, PackExportFailure>;
    QCoro::Task<ExportResult> runExport(bool wanted, CancellationToken token);
    void applyExport(const ExportResult& result);
    void finishExport();
    void openExportSheet();
    void refreshColors();

    LanguagePackRowSource& m_source;
    Services m_services;
    QLabel* m_title;
    QLabel* m_subtitle;
    QStackedWidget* m_status;
    QWidget* m_busyPage;
    QWidget* m_installedPage;
    BusySpinner* m_spinner;
    QPushButton* m_cancel;
    QLabel* m_installedIcon;
    QLabel* m_installed;
    QPushButton* m_remove;
    QPushButton* m_install;
    QToolButton* m_options;
    QAction* m_noticesAction;
    QAction* m_exportAction;
    QProgressBar* m_progress;
    QWidget* m_preparing;
    QLabel* m_preparingIcon;
    QLabel* m_preparingText;
    QLabel* m_failureLabel;
    QPointer<QMessageBox> m_confirmation;
    QPointer<PackExportSheet> m_exportSheet;

    std::optional<QString> m_failure;
    bool m_exportRequested = false;
    bool m_exportInProgress = false;
    std::optional<QString> m_exportURL;
    bool m_wasInstalled = false;
    quint64 m_appearances = 0;
    KeyedTask<quint64, bool, CancellationError> m_refreshTask;
    KeyedTask<bool, std::optional<QString>, PackExportFailure> m_exportTask;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace lumavoce
