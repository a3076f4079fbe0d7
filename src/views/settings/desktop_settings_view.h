#pragma once

// The settings window's screen: four tabs in a fixed 590 × 490 area. "Reading" sets the voice,
// the open book's language, the theme and the spoken-line highlight, restores the starter books
// and clears the reading history after a confirmation; "Languages" lists the optional language
// packs; "About" shows the version, the links and the notices; "Updates" holds the updates pane.
//
// Every value shown is the store's, and pickers show the store's value again after each choice,
// so a write the store ignores puts the picker back. The screen keeps only its transient state:
// the tab (a new screen opens on "Reading"), the open dialogs and the last reset's outcome.
//
// The language pack rows and the updates pane come from the seams; without them a plain
// placeholder stands in. GUI thread only.

#include "library/appearance/app_appearance.h"
#include "views/settings/settings_version.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace lumavoce {

class PlayerModel;
class SettingsStore;
class UrlOpener;
struct OptionalLanguagePackDefinition;

struct SettingsSeams {
    // The "Updates" tab's pane.
    std::function<QWidget*(QWidget* parent)> makeUpdatesPane;
    // One row of the "Languages" tab for a pack.
    std::function<QWidget*(const OptionalLanguagePackDefinition& definition, QWidget* parent)> makePackRow;
    // The reading checks and notices sheets; empty: the real ones.
    std::function<QDialog*(QWidget* parent)> makeReadingChecks;
    std::function<QDialog*(QWidget* parent)> makeNotices;
    // The about page's version entries; none: the build's.
    std::optional<SettingsVersionEntries> version;
    // The about page's privacy-policy and support links; none: the build's. An empty link is not
    // shown.
    std::optional<QUrl> privacyPolicy;
    std::optional<QUrl> supportMail;
};

class DesktopSettingsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int screenWidth = 590;
    static constexpr int screenHeight = 490;

    enum Tab { reading = 0, languages = 1, about = 2, updates = 3 };

    // `store`, `player` and `opener` must outlive the screen.
    DesktopSettingsView(SettingsStore& store, PlayerModel& player, UrlOpener& opener, SettingsSeams seams = {},
                        QWidget* parent = nullptr);
    ~DesktopSettingsView() override;

    // The destructive action of the confirmation: resets, then shows the store's outcome once.
    void confirmReset();
    const std::optional<QString>& maintenanceMessage() const { return m_maintenanceMessage; }

    // Parts, for tests and screenshots.
    QTabWidget* tabs() const { return m_tabs; }
    QComboBox* voicePicker() const { return m_voice; }
    QComboBox* languagePicker() const { return m_language; }
    bool showsLanguagePicker() const;
    QAbstractButton* themeButton(AppAppearance appearance) const;
    QCheckBox* followToggle() const { return m_follow; }
    QLabel* bookCount() const { return m_bookCount; }
    QPushButton* restoreButton() const { return m_restore; }
    // What the last "Restore included books" did, under the button; hidden before any.
    QLabel* restoreStatus() const { return m_restoreStatus; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* readingChecksButton() const { return m_readingChecks; }
    QPushButton* privacyLink() const { return m_privacy; }
    QPushButton* supportLink() const { return m_support; }
    QPushButton* noticesLink() const { return m_notices; }
    QLabel* versionLabel() const { return m_version; }
    QWidget* packList() const { return m_packList; }
    QMessageBox* resetConfirmation() const { return m_confirmation; }
    QMessageBox* maintenanceAlert() const { return m_alert; }
    QDialog* readingChecksSheet() const { return m_readingChecksSheet; }
    QDialog* noticesSheet() const { return m_noticesSheet; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshSymbols();
    QWidget* makeReadingTab();
    QWidget* makeLanguagesTab();
    QWidget* makeAboutTab();
    QWidget* makeUpdatesTab();
    void buildPackRows();

    void refreshVoice();
    void refreshLanguage();
    void refreshTheme();
    void refreshLibrary();
    void openResetConfirmation();
    void presentMaintenanceAlert();
    void openReadingChecks();
    void openNotices();

    SettingsStore& m_store;
    PlayerModel& m_player;
    UrlOpener& m_opener;
    SettingsSeams m_seams;
    std::optional<QString> m_maintenanceMessage;
    bool m_packRowsBuilt = false;

    QTabWidget* m_tabs = nullptr;
    QFormLayout* m_listening = nullptr;
    QComboBox* m_voice = nullptr;
    QComboBox* m_language = nullptr;
    QButtonGroup* m_theme = nullptr;
    QCheckBox* m_follow = nullptr;
    QLabel* m_bookCount = nullptr;
    QPushButton* m_restore = nullptr;
    QLabel* m_restoreStatus = nullptr;
    QFormLayout* m_libraryForm = nullptr;
    // The book count when a restore was asked for; none while no restore is awaited.
    std::optional<qsizetype> m_countBeforeRestore;
    QPushButton* m_reset = nullptr;
    QPushButton* m_readingChecks = nullptr;
    QPushButton* m_privacy = nullptr;
    QPushButton* m_support = nullptr;
    QPushButton* m_notices = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_icon = nullptr;
    QWidget* m_packList = nullptr;
    QVBoxLayout* m_packRows = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QMessageBox> m_alert;
    QPointer<QDialog> m_readingChecksSheet;
    QPointer<QDialog> m_noticesSheet;
};

} // namespace lumavoce
