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
    DesktopSession session(folder.opener(), commands, false);
    QSignalSpy failureChanged(&session, &DesktopSession::failureChanged);
    session.openStore();
    session.openStore();
    EXPECT_EQ(failureChanged.count(), 1);
    EXPECT_EQ(session.store(), nullptr);
}

} // namespace
} // namespace lumavoce
