#include "views/settings/desktop_settings_view.h"

#include "support/speech/definition_fixture.h"

#include "services/notices/desktop_bundled_notices.h"
#include "support/views/fake_settings_store.h"
#include "views/sheets/desktop_notices_view.h"
#include "views/sheets/desktop_reading_checks_view.h"
#include "support/views/fake_player_model.h"
#include "views/toolkit/url_opener.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace lumavoce {
namespace {

const ReadingLanguageChoice automatic;
const ReadingLanguageChoice french(ReadingLanguageChoice::Case::french);
const ReadingLanguageChoice japanese(ReadingLanguageChoice::Case::japanese);

class SettingsScreen : public ::testing::Test {
protected:
    std::unique_ptr<DesktopSettingsView> make(SettingsSeams seams = {})
    {
        auto view = std::make_unique<DesktopSettingsView>(m_store, m_player, m_opener, std::move(seams));
        view->show();
        return view;
    }

    void choose(QComboBox& picker, const QString& text)
    {
        const int index = picker.findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        picker.setCurrentIndex(index);
        Q_EMIT picker.activated(index);
    }

    static QAbstractButton* buttonOf(QMessageBox& box, const QString& text)
    {
        for (QAbstractButton* button : box.buttons())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    FakeSettingsStore m_store;
    FakePlayerModel m_player;
    RecordingUrlOpener m_opener;
};

TEST_F(SettingsScreen, ListeningRowsFollowTheOpenBook)
{
    auto view = make();
    EXPECT_EQ(view->size(), QSize(590, 490));
    EXPECT_EQ(view->tabs()->currentIndex(), 0);
    EXPECT_EQ(view->tabs()->tabText(0), QStringLiteral("Reading"));
    EXPECT_EQ(view->tabs()->tabText(3), QStringLiteral("Updates"));
    EXPECT_FALSE(view->showsLanguagePicker());
    EXPECT_TRUE(view->readingChecksButton()->isVisible());
    EXPECT_EQ(view->voicePicker()->count(), 1);
    EXPECT_EQ(view->voicePicker()->currentText(), QStringLiteral("Emma"));

    m_store.setActiveDocument(true);
    EXPECT_TRUE(view->showsLanguagePicker());
    EXPECT_EQ(view->languagePicker()->currentText(), QStringLiteral("Automatic"));
    EXPECT_EQ(view->languagePicker()->count(), 12);
    EXPECT_EQ(view->languagePicker()->itemText(2), QStringLiteral("Mandarin Chinese"));

    m_store.setActiveDocument(true, japanese);
    EXPECT_EQ(view->languagePicker()->currentText(), QStringLiteral("Japanese"));
    m_store.setActiveDocument(false);
    EXPECT_FALSE(view->showsLanguagePicker());

    // Another voice is ignored by the store, and the picker stays on the stored one.
    view->voicePicker()->addItem(QStringLiteral("Other"), QStringLiteral("af_other"));
    choose(*view->voicePicker(), QStringLiteral("Other"));
    EXPECT_EQ(m_store.calls.last(), QStringLiteral("voice af_other"));
    EXPECT_EQ(view->voicePicker()->currentText(), QStringLiteral("Emma"));
}

TEST_F(SettingsScreen, BookLanguageWritesGoThroughTheStoreAndIgnoredOnesSnapBack)
{
    struct Case {
        const char* name;
        std::optional<ReadingLanguageChoice> stored;
        bool importing;
        QString chosen;
        std::optional<ReadingLanguageChoice> after;
        bool reloads;
    };
    const QList<Case> cases{
        {"automatic removes the override", french, false, QStringLiteral("Automatic"), std::nullopt, true},
        {"the current choice changes nothing", french, false, QStringLiteral("French"), french, false},
        {"a new choice is stored", std::nullopt, false, QStringLiteral("Japanese"), japanese, true},
        {"ignored while importing", french, true, QStringLiteral("Japanese"), french, false},
    };
    for (const Case& entry : cases) {
        m_store.setIsImporting(entry.importing);
        m_store.setActiveDocument(true, entry.stored);
        m_store.calls.clear();
        auto view = make();
        choose(*view->languagePicker(), entry.chosen);
        EXPECT_EQ(m_store.languageOverride, entry.after) << entry.name;
        EXPECT_EQ(m_store.calls.contains(QStringLiteral("reload")), entry.reloads) << entry.name;
        EXPECT_EQ(view->languagePicker()->currentText(),
                  entry.after ? entry.after->displayName() : QStringLiteral("Automatic"))
            << entry.name;
    }
}

TEST_F(SettingsScreen, LibraryButtonsFollowTheDeliveryAndTheCount)
{
    auto view = make();
    EXPECT_EQ(view->bookCount()->text(), QStringLiteral("0"));
    EXPECT_TRUE(view->restoreButton()->isEnabled());
    view->restoreButton()->click();
    EXPECT_EQ(m_store.calls, QStringList{QStringLiteral("deliver")});
    EXPECT_FALSE(view->restoreButton()->isEnabled());
    EXPECT_FALSE(view->resetButton()->isEnabled());
    m_store.finishDelivery(3);
    EXPECT_TRUE(view->restoreButton()->isEnabled());
    EXPECT_TRUE(view->resetButton()->isEnabled());
    EXPECT_EQ(view->bookCount()->text(), QStringLiteral("3"));
    EXPECT_FALSE(view->maintenanceMessage().has_value());
}

// The restore says what it did under its button, in real singular and plural, also when every
// book was there already and nothing changed.
TEST_F(SettingsScreen, RestoringTheIncludedBooksSaysWhatItDid)
{
    auto view = make();
    view->show();
    EXPECT_FALSE(view->restoreStatus()->isVisible());
    struct Case {
        qsizetype added;
        QString status;
    };
    const Case cases[] = {{2, QStringLiteral("Added 2 included books.")},
                          {1, QStringLiteral("Added 1 included book.")},
                          {0, QStringLiteral("The included books are already in your library.")}};
    for (const Case& c : cases) {
        view->restoreButton()->click();
        EXPECT_EQ(view->restoreStatus()->text(), QStringLiteral("Restoring the included books\u2026"));
        m_store.finishDelivery(c.added);
        EXPECT_TRUE(view->restoreStatus()->isVisible()) << c.added;
        EXPECT_EQ(view->restoreStatus()->text(), c.status);
    }
}

TEST_F(SettingsScreen, VersionTextFallsBackPerEntry)
{
    const QList<std::pair<SettingsVersionEntries, const char*>> cases{
        {{std::nullopt, std::nullopt}, "0.1 (1)"},
        {{QStringLiteral("2.4"), QStringLiteral("31")}, "2.4 (31)"},
        {{QString(), QStringLiteral(" ")}, "0.1 (1)"},
        {{QStringLiteral("3.0"), std::nullopt}, "3.0 (1)"},
    };
    for (const auto& [entries, text] : cases)
        EXPECT_EQ(settingsVersionText(entries), QLatin1String(text));
    SettingsSeams seams;
    seams.version = SettingsVersionEntries{QStringLiteral("2.4"), QStringLiteral("31")};
    auto view = make(std::move(seams));
    EXPECT_EQ(view->versionLabel()->text(), QStringLiteral("2.4 (31)"));
    EXPECT_FALSE(settingsVersionText(SettingsVersionEntries::current()).isEmpty());
}

TEST_F(SettingsScreen, ResetAsksFirstAndShowsEachOutcomeOnce)
{
    auto view = make();
    m_store.setActiveDocument(true);

    view->resetButton()->click();
    ASSERT_NE(view->resetConfirmation(), nullptr);
    EXPECT_EQ(view->resetConfirmation()->text(), QStringLiteral("Clear caches and all reading history?"));
    buttonOf(*view->resetConfirmation(), QStringLiteral("Cancel"))->click();
    EXPECT_TRUE(m_store.calls.isEmpty());
    EXPECT_EQ(view->maintenanceAlert(), nullptr);

    const QStringList outcomes{
        m_store.resetOutcome,
        QStringLiteral("Reading history and caches were not reset. Your documents and saved positions are "
                       "unchanged. Free some storage and try again."),
    };
    for (const QString& outcome : outcomes) {
        m_store.resetOutcome = outcome;
        view->resetButton()->click();
        ASSERT_NE(view->resetConfirmation(), nullptr);
        QAbstractButton* destructive =
            buttonOf(*view->resetConfirmation(), QStringLiteral("Clear caches and reading history"));
        ASSERT_NE(destructive, nullptr);
        EXPECT_EQ(view->resetConfirmation()->buttonRole(destructive), QMessageBox::DestructiveRole);
        destructive->click();
        EXPECT_EQ(m_store.calls.count(QStringLiteral("reset")), outcomes.indexOf(outcome) + 1);
        EXPECT_FALSE(m_store.message().has_value());
        EXPECT_FALSE(view->showsLanguagePicker());
        ASSERT_NE(view->maintenanceAlert(), nullptr);
        EXPECT_EQ(view->maintenanceAlert()->windowTitle(), QStringLiteral("Lumavoce"));
        EXPECT_EQ(view->maintenanceAlert()->informativeText(), outcome);
        buttonOf(*view->maintenanceAlert(), QStringLiteral("OK"))->click();
        EXPECT_FALSE(view->maintenanceMessage().has_value());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->maintenanceAlert() == nullptr; }, 2000));
    }
}

TEST_F(SettingsScreen, ThemeToggleLinksAndSheets)
{
    // A packager's build names both links.
    SettingsSeams seams;
    seams.privacyPolicy = QUrl(QStringLiteral("https://books.example.org/privacy"));
    seams.supportMail = QUrl(QStringLiteral("mailto:help@example.org"));
    auto view = make(seams);
    EXPECT_TRUE(view->themeButton(AppAppearance::system)->isChecked());
    EXPECT_EQ(view->themeButton(AppAppearance::dark)->text(), QStringLiteral("Dark"));
    view->themeButton(AppAppearance::dark)->click();
    EXPECT_EQ(m_store.appearance(), AppAppearance::dark);
    m_store.setAppearance(AppAppearance::light);
    EXPECT_TRUE(view->themeButton(AppAppearance::light)->isChecked());

    EXPECT_TRUE(view->followToggle()->isChecked());
    view->followToggle()->click();
    EXPECT_FALSE(m_store.readerFollowsSpokenLine());
    m_store.setReaderFollowsSpokenLine(true);
    EXPECT_TRUE(view->followToggle()->isChecked());

    view->privacyLink()->click();
    view->supportLink()->click();
    EXPECT_EQ(m_opener.opened, (QList<QUrl>{*seams.privacyPolicy, *seams.supportMail}));
    EXPECT_FALSE(view->privacyLink()->isHidden());
    EXPECT_FALSE(view->supportLink()->isHidden());
    // An empty link, as a build that names none has, is not offered.
    SettingsSeams withoutPrivacy;
    withoutPrivacy.privacyPolicy = QUrl();
    withoutPrivacy.supportMail = *seams.supportMail;
    const auto plain = make(std::move(withoutPrivacy));
    EXPECT_TRUE(plain->privacyLink()->isHidden());
    EXPECT_FALSE(plain->supportLink()->isHidden());

    view->readingChecksButton()->click();
    EXPECT_NE(qobject_cast<DesktopReadingChecksView*>(view->readingChecksSheet()), nullptr);
    view->readingChecksSheet()->reject();
    view->tabs()->setCurrentIndex(DesktopSettingsView::about);
    view->noticesLink()->click();
    auto* notices = qobject_cast<DesktopNoticesView*>(view->noticesSheet());
    ASSERT_NE(notices, nullptr);
    EXPECT_FALSE(notices->definition().has_value());
    EXPECT_EQ(notices->group(), DesktopBundledNotices::Group::neuralEnglish);
    notices->reject();

    // A new screen opens on "Reading" whatever tab the last one showed.
    auto next = make();
    EXPECT_EQ(next->tabs()->currentIndex(), DesktopSettingsView::reading);
}

TEST_F(SettingsScreen, LanguagesListOneRowPerPackFromTheSeamWhenShown)
{
    for (const SelectedLanguagePack& entry : SelectedLanguagePack::catalog().mid(0, 3))
        m_store.packs << testing::definitionFor(entry.id);
    QStringList made;
    SettingsSeams seams;
    seams.makePackRow = [&made](const OptionalLanguagePackDefinition& definition, QWidget* parent) -> QWidget* {
        made << definition.id();
        auto* row = new QLabel(definition.id(), parent);
        row->setObjectName(QStringLiteral("fixtureRow"));
        return row;
    };
    seams.makeUpdatesPane = [](QWidget* parent) -> QWidget* {
        auto* pane = new QLabel(QStringLiteral("Updates pane"), parent);
        pane->setObjectName(QStringLiteral("fixturePane"));
        return pane;
    };
    auto view = make(std::move(seams));
    EXPECT_TRUE(made.isEmpty());
    view->tabs()->setCurrentIndex(DesktopSettingsView::languages);
    QStringList expected;
    for (const OptionalLanguagePackDefinition& definition : m_store.packs)
        expected << definition.id();
    EXPECT_EQ(made, expected);
    EXPECT_EQ(view->packList()->findChildren<QLabel*>(QStringLiteral("fixtureRow")).size(), 3);
    view->tabs()->setCurrentIndex(DesktopSettingsView::reading);
    view->tabs()->setCurrentIndex(DesktopSettingsView::languages);
    EXPECT_EQ(made.size(), 3);
    EXPECT_NE(view->tabs()->widget(DesktopSettingsView::updates)->findChild<QLabel*>(QStringLiteral("fixturePane")),
              nullptr);
}

TEST_F(SettingsScreen, LanguagesSayWhenTheBuildHasNoPacks)
{
    auto empty = make();
    empty->tabs()->setCurrentIndex(DesktopSettingsView::languages);
    EXPECT_NE(empty->packList()->findChild<QLabel*>(QStringLiteral("noLanguagePacks")), nullptr);
    // Nothing that asks to install a pack the build does not have.
    EXPECT_TRUE(empty->findChild<QLabel*>(QStringLiteral("languagePacksNote"))->isHidden());

    m_store.packs << testing::definitionFor(SelectedLanguagePack::catalog().first().id);
    auto withPack = make();
    withPack->tabs()->setCurrentIndex(DesktopSettingsView::languages);
    EXPECT_EQ(withPack->packList()->findChild<QLabel*>(QStringLiteral("noLanguagePacks")), nullptr);
    EXPECT_FALSE(withPack->findChild<QLabel*>(QStringLiteral("languagePacksNote"))->isHidden());
}

} // namespace
} // namespace lumavoce
