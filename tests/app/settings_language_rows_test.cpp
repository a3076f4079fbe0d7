#include "app/desktop_application.h"
#include "app/settings_window.h"
#include "app/wiring/default_store_services.h"
#include "library/store/app_store.h"
#include "packs/controller/optional_pack_install_controller.h"
#include "views/packs/desktop_language_pack_row.h"
#include "views/settings/desktop_settings_view.h"
#include "shell_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// The settings screen's "Languages" tab on a store whose packs come from the application's own
// factory: one real row per catalogue pack, in catalogue order, each over its pack's real
// controller. No pack folder ships beside the test, so an install ends with the fixed failure
// text and the pack stays uninstalled.
TEST(SettingsLanguageRows, EveryCataloguePackHasARowOverItsRealController)
{
    StoreFolder folder;
    DefaultStoreServices factory;
    for (const SelectedLanguagePack& entry : SelectedLanguagePack::catalog())
        folder.record->packIDs << entry.id;
    folder.record->makeController = [&](const OptionalLanguagePackDefinition& definition) {
        auto made = factory.packInstallController(definition, folder.dir.path() + QStringLiteral("/LanguagePacks"));
        EXPECT_TRUE(made);
        return made ? std::move(*made) : nullptr;
    };
    RecordingCommands commands;
    DesktopApplication application(testOptions(folder, true), commands);
    AppStore* store = application.session().store();
    ASSERT_NE(store, nullptr);
    SettingsWindow& window = application.settingsWindow();
    window.show();
    auto* screen = window.content()->findChild<DesktopSettingsView*>();
    ASSERT_NE(screen, nullptr);
    screen->tabs()->setCurrentIndex(DesktopSettingsView::languages);

    const QList<DesktopLanguagePackRow*> rows = screen->findChildren<DesktopLanguagePackRow*>();
    ASSERT_EQ(rows.size(), SelectedLanguagePack::catalog().size());
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const SelectedLanguagePack& entry = SelectedLanguagePack::catalog()[index];
        EXPECT_TRUE(rows[index]->titleLabel()->text().contains(entry.languageName))
            << rows[index]->titleLabel()->text().toStdString();
    }
    // Each row's refresh reaches its pack's store: none is installed.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(rows.cbegin(), rows.cend(),
                           [](DesktopLanguagePackRow* row) { return row->installButton()->isVisibleTo(row); });
    }));

    OptionalPackInstallController* spanish = nullptr;
    for (const auto& service : store->languagePacks().controllers())
        if (service->packID() == u"kokoro-es")
            spanish = service->controller();
    ASSERT_NE(spanish, nullptr);
    DesktopLanguagePackRow* row =
        rows[SelectedLanguagePack::catalog().indexOf(*SelectedLanguagePack::catalogEntry(QStringLiteral("kokoro-es")))];
    const qint64 revision = store->optionalPackRevision();
    row->installButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spanish->hasOperation() && spanish->failureMessage().has_value(); }));
    // The row follows the controller's changes from the event loop.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return row->failureLabel()->isVisible() && row->installButton()->isVisibleTo(row); }));
    EXPECT_EQ(row->failureLabel()->text(), OptionalPackInstallController::installFailureMessage());
    EXPECT_FALSE(spanish->manager().isInstalled());
    EXPECT_GT(store->optionalPackRevision(), revision);
}

} // namespace
} // namespace lumavoce
