#include "app/desktop_session.h"
#include "app/library_unavailable_view.h"
#include "app/library_window.h"
#include "shell_fixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(DesktopSessionTest, WithoutOpeningAtLaunchTheWindowSaysTheLibraryIsOpening)
{
    StoreFolder folder;
    RecordingCommands commands;
    DesktopApplication application(testOptions(folder, false), commands);

    EXPECT_EQ(application.session().store(), nullptr);
    EXPECT_EQ(folder.openings, 0);
    auto* unavailable = qobject_cast<LibraryUnavailableView*>(application.libraryWindow().content());
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->description(), QStringLiteral("Opening your library…"));
    EXPECT_EQ(application.libraryWindow().windowTitle(), QStringLiteral("Lumavoce"));
}

TEST(DesktopSessionTest, TryAgainAfterAFailedOpeningClearsTheFailureAndProcessesPendingImportsOnce)
{
    StoreFolder folder;
    folder.failures = 1;
    RecordingCommands commands;
    DesktopApplication application(testOptions(folder, true), commands);
    DesktopSession& session = application.session();

    ASSERT_EQ(session.store(), nullptr);
    EXPECT_EQ(session.failure(), DesktopSession::openingFailure);
    auto* unavailable = qobject_cast<LibraryUnavailableView*>(application.libraryWindow().content());
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->description(), DesktopSession::openingFailure);
    EXPECT_TRUE(commands.calls.isEmpty());

    QSignalSpy failureChanged(&session, &DesktopSession::failureChanged);
    unavailable->retryButton()->click();
    ASSERT_NE(session.store(), nullptr);
    EXPECT_EQ(session.failure(), std::nullopt);
    EXPECT_EQ(failureChanged.count(), 1);
    EXPECT_EQ(commands.calls, QStringList{"processPendingImports"});
    // The library screen replaced the unavailable one.
    EXPECT_EQ(qobject_cast<LibraryUnavailableView*>(application.libraryWindow().content()), nullptr);

    session.openStore();
    EXPECT_EQ(folder.openings, 2);
    EXPECT_EQ(commands.calls, QStringList{"processPendingImports"});
}

TEST(DesktopSessionTest, AFailureRepeatedWithTheSameTextNotifiesOnce)
{
    StoreFolder folder;
    folder.failures = 2;
    RecordingCommands commands;
    DesktopSession session(folder.opener(), folder.updates.factory(), commands, false);
    QSignalSpy failureChanged(&session, &DesktopSession::failureChanged);
    session.openStore();
    session.openStore();
    EXPECT_EQ(failureChanged.count(), 1);
    EXPECT_EQ(session.store(), nullptr);
    EXPECT_EQ(session.updates(), nullptr);
}

// The application's update controller comes with the open store, before anyone hears of the
// store, and shares the store's preferences; the build has no updater key, so no updater.
TEST(DesktopSessionTest, TheUpdateControllerIsMadeAsTheStoreOpensOverItsPreferences)
{
    StoreFolder folder;
    auto preferences = std::make_shared<InMemoryPreferenceStore>();
    preferences->setValue(DesktopUpdates::automaticKey, false);
    folder.preferences = preferences;
    RecordingCommands commands;
    DesktopSession session(folder.opener(), DesktopSession::defaultUpdates(), commands, false);
    EXPECT_EQ(session.updates(), nullptr);
    bool madeBeforeStoreChanged = false;
    QObject::connect(&session, &DesktopSession::storeChanged,
                     [&] { madeBeforeStoreChanged = session.updates() != nullptr; });

    session.openStore();
    ASSERT_NE(session.store(), nullptr);
    EXPECT_TRUE(madeBeforeStoreChanged);
    DesktopUpdates* updates = session.updates();
    ASSERT_NE(updates, nullptr);
    EXPECT_FALSE(updates->automaticallyChecks());
    EXPECT_EQ(updates->updater(), nullptr);
    updates->runUpdaterEntry();
    EXPECT_EQ(updates->status(), DesktopUpdates::notConfiguredStatus());

    // The default opener always runs on the default data folder, where the updater is allowed.
    const DesktopUpdatesOptions options = DesktopSession::updatesOptions(*session.store());
    EXPECT_TRUE(options.updater.frameworkAllowed);
    EXPECT_EQ(options.updater.publicKey, DesktopUpdaterSetup::buildPublicKey());
    EXPECT_EQ(options.defaults, preferences);
}

} // namespace
} // namespace lumavoce
