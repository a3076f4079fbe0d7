#include "app/desktop_application.h"
#include "app/desktop_menus.h"
#include "app/store_commands.h"
#include "services/updates/desktop_updates.h"
#include "app/library_window.h"
#include "app/settings_window.h"
#include "app/termination_signals.h"
#include "foundation/localized_text.h"
#include "library/store/app_store.h"
#include "views/settings/desktop_settings_view.h"
#include "views/updates/desktop_updates_pane.h"
#include "shell_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QWindow>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace lumavoce {
namespace {

TEST(DesktopApplicationTest, BecomingActiveChecksInOrderAndLeavingSaves)
{
    StoreFolder folder;
    RecordingCommands commands;
    DesktopApplication application(testOptions(folder, true), commands);
    application.applicationStateChanged(Qt::ApplicationSuspended);
    commands.calls.clear();

    application.applicationStateChanged(Qt::ApplicationInactive);
    application.applicationStateChanged(Qt::ApplicationActive);
    application.applicationStateChanged(Qt::ApplicationActive); // no change: nothing
    application.applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(commands.calls,
              (QStringList{"saveLatestPosition", "checkSleepTimer", "processPendingImports", "checkUpdatesIfDue",
                           "saveLatestPosition"}));
}

TEST(DesktopApplicationTest, StateChangesWithoutAStoreDoNothing)
{
    StoreFolder folder;
    RecordingCommands commands;
    DesktopApplication application(testOptions(folder, false), commands);
    application.applicationStateChanged(Qt::ApplicationSuspended);
    application.applicationStateChanged(Qt::ApplicationActive);
    application.openFiles({QStringLiteral("/books/a.pdf")});
    EXPECT_TRUE(commands.calls.isEmpty());
}

TEST(DesktopApplicationTest, EachFileHandedInIsImportedOnItsOwn)
{
    StoreFolder folder;
    RecordingCommands commands;
    DesktopApplication application(testOptions(folder, true), commands);
    commands.calls.clear();
    application.openFiles(
        {QStringLiteral("/books/a.pdf"), QStringLiteral("/books/b.epub"), QStringLiteral("/books/c.pdf")});
    EXPECT_EQ(commands.calls,
              (QStringList{"importFiles /books/a.pdf", "importFiles /books/b.epub", "importFiles /books/c.pdf"}));
}

TEST(DesktopApplicationTest, SigtermQuitsTheEventLoopThroughAboutToQuitWhichSaves)
{
    StoreFolder folder;
    RecordingCommands commands;
    DesktopApplication application(testOptions(folder, true), commands);
    commands.calls.clear();
    TerminationSignals handlers;
    ASSERT_TRUE(handlers.isInstalled());

    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    // A guard against a handler that never quits: the test then fails on the missing save.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    guard.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(commands.calls, QStringList{"saveLatestPosition"});
}

TEST(DesktopApplicationTest, TheLibraryWindowOpensAt1180By790AndNeverShrinksBelow860By580)
{
    StoreFolder folder;
    RecordingCommands commands;
    DesktopApplication application(testOptions(folder, false), commands);
    LibraryWindow& window = application.libraryWindow();
    EXPECT_EQ(window.size(), QSize(1180, 790));
    window.show();
    window.resize(400, 300);
    EXPECT_GE(window.width(), 860);
    EXPECT_GE(window.height(), 580);
    EXPECT_EQ(window.locale(), appLocale());
}

TEST(DesktopApplicationTest, ForcedAppearanceDarkensBothWindows)
{
    StoreFolder folder;
    RecordingCommands commands;
    DesktopApplication application(testOptions(folder, true), commands);
    AppStore* store = application.session().store();
    ASSERT_NE(store, nullptr);
    store->setAppearance(AppAppearance::dark);
    EXPECT_TRUE(application.libraryWindow().isDark());
    EXPECT_TRUE(application.settingsWindow().isDark());
    store->setAppearance(AppAppearance::light);
    EXPECT_FALSE(application.libraryWindow().isDark());
    EXPECT_FALSE(application.settingsWindow().isDark());
}

TEST(DesktopApplicationTest, SettingsWindowShowsTheSettingsScreenOfTheOpenStore)
{
    StoreFolder folder;
    RecordingCommands commands;
    DesktopApplication application(testOptions(folder, true), commands);
    AppStore* store = application.session().store();
    ASSERT_NE(store, nullptr);
    SettingsWindow& window = application.settingsWindow();
    ASSERT_NE(window.content(), nullptr);
    auto* screen = window.content()->findChild<DesktopSettingsView*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(window.size(), QSize(590, 490));
    EXPECT_EQ(screen->tabs()->currentIndex(), DesktopSettingsView::reading);
    EXPECT_EQ(screen->bookCount()->text(), QString::number(store->documents().size()));
    // The updates tab holds the real pane over the session's update controller.
    if (application.session().updates() != nullptr) {
        EXPECT_NE(screen->tabs()->widget(DesktopSettingsView::updates)->findChild<DesktopUpdatesPane*>(), nullptr);
    }
    screen->themeButton(AppAppearance::dark)->click();
    EXPECT_EQ(store->appearance(), AppAppearance::dark);
    EXPECT_TRUE(window.isDark());
}

// The build names no release channel, privacy page or support address (the default): nothing is
// ever fetched, whatever becomes due or is pressed, and the settings say so instead of offering
// the daily check.
TEST(DesktopApplicationTest, ABuildWithoutAChannelSendsNoRequestAndSaysSo)
{
    StoreFolder folder;
    AppStoreCommands commands;
    DesktopApplication application(testOptions(folder, true), commands);
    AppStore* store = application.session().store();
    ASSERT_NE(store, nullptr);
    DesktopUpdates* updates = application.session().updates();
    ASSERT_NE(updates, nullptr);
    EXPECT_FALSE(updates->hasChannel());
    EXPECT_TRUE(updates->automaticallyChecks());

    application.showLibraryWindow();
    application.applicationStateChanged(Qt::ApplicationActive);
    // A day and more passes; the application becomes active again.
    folder.record->wallClockOffsetSeconds += 2 * DesktopUpdates::checkInterval;
    application.applicationStateChanged(Qt::ApplicationInactive);
    application.applicationStateChanged(Qt::ApplicationActive);
    application.menus().checkForUpdates->trigger();

    SettingsWindow& window = application.settingsWindow();
    auto* screen = window.content()->findChild<DesktopSettingsView*>();
    ASSERT_NE(screen, nullptr);
    auto* pane = screen->tabs()->widget(DesktopSettingsView::updates)->findChild<DesktopUpdatesPane*>();
    ASSERT_NE(pane, nullptr);
    screen->tabs()->setCurrentIndex(DesktopSettingsView::updates);
    window.show();
    auto* checkForUpdates = pane->findChild<QAbstractButton*>(QStringLiteral("checkForUpdates"));
    auto* refresh = pane->findChild<QAbstractButton*>(QStringLiteral("refreshNews"));
    auto* automatic = pane->findChild<QAbstractButton*>(QStringLiteral("automaticChecks"));
    auto* explanation = pane->findChild<QLabel*>(QStringLiteral("updatesPrivacy"));
    ASSERT_TRUE(checkForUpdates && refresh && automatic && explanation);
    EXPECT_TRUE(checkForUpdates->isVisible());
    checkForUpdates->click();
    // Neither the switch nor "Refresh News" is offered; pressed all the same, they send nothing.
    EXPECT_FALSE(refresh->isVisible());
    EXPECT_FALSE(automatic->isVisible());
    refresh->click();
    updates->check(true);
    QTest::qWait(50);

    EXPECT_EQ(folder.updates.fetches, 0);
    EXPECT_FALSE(updates->isChecking());
    EXPECT_EQ(explanation->text(), DesktopUpdates::noChannelText());
    auto* status = pane->findChild<QLabel*>(QStringLiteral("updatesStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), DesktopUpdates::notConfiguredStatus());
    // No privacy page or support address to link to.
    screen->tabs()->setCurrentIndex(DesktopSettingsView::about);
    EXPECT_FALSE(screen->privacyLink()->isVisible());
    EXPECT_FALSE(screen->supportLink()->isVisible());
}

TEST(DesktopApplicationTest, SettingsAndDialogsBelongToTheLibraryWindow)
{
    StoreFolder folder;
    RecordingCommands commands;
    DesktopApplication application(testOptions(folder, true), commands);
    application.showLibraryWindow();
    QWidget& library = application.libraryWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&library));

    // Settings: transient for the library window, over it, no maximising it cannot honour.
    application.showSettingsWindow();
    SettingsWindow& settings = application.settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    EXPECT_EQ(settings.windowHandle()->transientParent(), library.windowHandle());
    EXPECT_FALSE(settings.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(library.frameGeometry().contains(settings.frameGeometry().center()));
    // Escape and Ctrl+W close it.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        application.showSettingsWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
        QTest::keySequence(&settings, keys);
        EXPECT_FALSE(settings.isVisible()) << keys.toString().toStdString();
    }

    // Help → About: the settings window on its About tab.
    application.menus().about->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    auto* screen = settings.content()->findChild<DesktopSettingsView*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->tabs()->currentIndex(), DesktopSettingsView::about);
    settings.close();

    // A dialog without a parent still belongs to the library window.
    QMessageBox box;
    box.setText(QStringLiteral("x"));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.windowHandle()->transientParent(), library.windowHandle());
}

TEST(DesktopApplicationTest, SystemAppearanceWithoutAPortalFollowsThePlatformPalette)
{
    StoreFolder folder;
    RecordingCommands commands;
    DesktopApplication application(testOptions(folder, true), commands);
    ASSERT_EQ(application.session().store()->appearance(), AppAppearance::system);
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(20, 20, 24));
    QApplication::setPalette(dark);
    EXPECT_TRUE(application.isDark());
    QApplication::setPalette(original);
    EXPECT_FALSE(application.isDark());
}

// The real executable, on a temporary data folder and runtime folder.
struct ExecutableFolders {
    QTemporaryDir data;
    QTemporaryDir config;
    QTemporaryDir runtime;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUMAVOCE_DATA_DIR"), data.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No desktop session bus: the portal is not asked.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        return environment;
    }
};

TEST(DesktopExecutableTest, ExitsZeroOnSigtermWithTheLibraryIntact)
{
    ExecutableFolders folders;
    QProcess process;
    process.setProcessEnvironment(folders.environment());
    process.start(QStringLiteral(LUMAVOCE_DESKTOP_EXECUTABLE), QStringList{});
    ASSERT_TRUE(process.waitForStarted());
    const QString library = folders.data.filePath(QStringLiteral("Library.store"));
    const auto listening = [&] {
        return QFile::exists(library)
            && !QDir(folders.runtime.path()).entryList({QStringLiteral("lumavoce-*")}, QDir::System).isEmpty();
    };
    ASSERT_TRUE(QTest::qWaitFor(listening, 20000));

    // A second launch hands its files to the first one and ends.
    QProcess second;
    second.setProcessEnvironment(folders.environment());
    second.start(QStringLiteral(LUMAVOCE_DESKTOP_EXECUTABLE),
                 {folders.data.filePath(QStringLiteral("a.pdf")), folders.data.filePath(QStringLiteral("b.epub"))});
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    process.terminate();
    ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    QFile store(library);
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_TRUE(store.read(16).startsWith("SQLite format 3"));
}

} // namespace
} // namespace lumavoce
