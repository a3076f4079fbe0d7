// Lumavoce's program entry: one running application per data folder. The first launch takes the
// data folder's lock before anything reads the library and keeps it until it exits; files named
// on the command line are imported, or handed to the application that holds the lock. A launch
// that can neither take the lock nor reach its holder says the library is in use and exits
// without touching the folder.

#include "app/desktop_application.h"
#include "app/single_instance.h"
#include "app/store_commands.h"
#include "app/termination_signals.h"
#include "library/covers/desktop_cover_loader.h"
#include "library/storage/data_folder_lock.h"
#include "app/wiring/default_store_services.h"
#include "platform/audio/sound_client_exit.h"
#include "platform/crypto/crypto_exit.h"
#include "playback/continuous_player.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include <cstdio>
#include <optional>

// The program the kill trials run carries their automation; the application does not.
#ifdef LUMAVOCE_PROCESS_TEST_HOOKS
#include "process_test_hooks.h"
#endif

using namespace lumavoce;

namespace {

// The command line's file arguments, made absolute against the working folder.
QStringList fileArguments(const QStringList& arguments)
{
    QStringList paths;
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(u'-'))
            continue;
        QString path = argument;
        if (path.startsWith(QStringLiteral("file://")))
            path = QUrl(path).toLocalFile();
        if (!path.isEmpty())
            paths.append(QFileInfo(path).absoluteFilePath());
    }
    return paths;
}

// What the reader's speech banner says (a fallback notice, a playback failure) is also written to
// standard error, once each time it changes, for a listener who started Lumavoce from a terminal.
void logSpeechBanner(const DesktopSession& session)
{
    AppStore* store = session.store();
    if (!store)
        return;
    ContinuousPlayer* player = &store->player();
    QObject::connect(player, &ContinuousPlayer::fallbackNoticeChanged, player, [player] {
        if (const auto notice = player->fallbackNotice())
            qInfo("lumavoce: notice: %s", qPrintable(*notice));
    });
    QObject::connect(player, &ContinuousPlayer::errorMessageChanged, player, [player] {
        if (const auto message = player->errorMessage())
            qInfo("lumavoce: playback failed: %s", qPrintable(*message));
    });
}

// How long a launch that finds the library locked keeps trying to reach its owner. The owner
// listens right after it takes the lock, so only a launch that meets it in between needs a second
// try; any longer and a library held where this launch cannot reach (another session, another
// runtime folder) would keep the user waiting in silence.
constexpr int ownerReachableWithinMs = 500;
constexpr int ownerAnswerTimeoutMs = 30000;
// The exit status of a launch that left a library in use alone.
constexpr int libraryInUseStatus = 3;

const QString libraryInUseText =
    QStringLiteral("This library is already open in Lumavoce, in another session or window that this one cannot "
                   "reach. Close Lumavoce there and try again. Nothing in the library was changed.");

void reportLibraryInUse(const QString& folder)
{
    std::fprintf(stderr, "lumavoce: %s (%s)\n", qPrintable(libraryInUseText), qPrintable(folder));
    // Without a screen to show it on, the line above is the whole report.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::warning(nullptr, QStringLiteral("Lumavoce"), libraryInUseText);
}

// The application from its start to the end of its objects; the exit status.
int runApplication(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumavoce"));
    QApplication::setApplicationVersion(QStringLiteral(LUMAVOCE_APPLICATION_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumavoce"));

    const QStringList paths = fileArguments(QCoreApplication::arguments());

    DefaultStoreServices folderServices;
    const auto dataFolder = folderServices.defaultDataFolder();
    // Held until the process ends. A folder that cannot be made or locked at all is left to the
    // store's own opening, which reports it.
    std::optional<DataFolderLock> libraryLock;
    QString socketPath;
    if (dataFolder) {
        auto locked = DataFolderLock::tryAcquire(*dataFolder);
        // Named after the folder as it now exists, the same for every launch that names it.
        socketPath = SingleInstance::socketPath(*dataFolder);
        if (locked) {
            libraryLock.emplace(std::move(*locked));
        } else if (locked.error().kind == DataFolderLockError::Kind::heldElsewhere) {
            if (SingleInstance::forward(socketPath, paths, ownerAnswerTimeoutMs, ownerReachableWithinMs))
                return 0;
            reportLibraryInUse(*dataFolder);
            return libraryInUseStatus;
        }
    }

    // Listening before the store opens lets a launch that comes meanwhile connect at once; its
    // files are taken once the event loop runs.
    SingleInstance instance;
    if (!instance.listen(socketPath))
        qWarning("lumavoce: another launch cannot reach this window (no runtime folder or socket)");

    int status = 0;
    {
        TerminationSignals terminationSignals;
        AppStoreCommands commands;
        DesktopApplicationOptions options;
        options.opensAtLaunch = true;
        options.portalBus = QDBusConnection::sessionBus();
        options.appliesApplicationLook = true;
        DesktopApplication desktop(std::move(options), commands);
        logSpeechBanner(desktop.session());
        QObject::connect(&desktop.session(), &DesktopSession::storeChanged, &desktop,
                         [&desktop] { logSpeechBanner(desktop.session()); });

        QObject::connect(&instance, &SingleInstance::pathsReceived, &desktop,
                         &DesktopApplication::receiveForwardedPaths);

        desktop.showLibraryWindow();
        desktop.openFiles(paths);
#ifdef LUMAVOCE_PROCESS_TEST_HOOKS
        installProcessTestHooks(desktop);
#endif
        status = QApplication::exec();
        // Covers belong to the application: the page being drawn is abandoned and the loader's
        // threads joined now, while the waits they end can still be finished below.
        DesktopCoverLoader::shutDownShared();
    }
    // Closing the session cancels its pending waits; their endings are posted events, so run
    // them before leaving, or the waits stay suspended past the end of the process.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    leaveCryptoStateToProcessEnd();
    // Everything of ours has ended with the application object, its thread pool's work included.
    exitLeavingSoundClientToTheSystem(runApplication(argc, argv));
}
