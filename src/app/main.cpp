// Lumavoce's program entry: one running application per data folder. Files named on the command
// line are imported, or handed to the application already running on the same data folder.

#include "app/desktop_application.h"
#include "app/single_instance.h"
#include "app/store_commands.h"
#include "app/termination_signals.h"
#include "library/store/store_services.h"
#include "playback/continuous_player.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>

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

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumavoce"));
    QApplication::setApplicationVersion(QStringLiteral(LUMAVOCE_APPLICATION_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumavoce"));

    const QStringList paths = fileArguments(QCoreApplication::arguments());

    DefaultStoreServices folderServices;
    const auto dataFolder = folderServices.defaultDataFolder();
    const QString socketPath = dataFolder ? SingleInstance::socketPath(*dataFolder) : QString();
    if (SingleInstance::forward(socketPath, paths))
        return 0;

    TerminationSignals terminationSignals;
    AppStoreCommands commands;
    DesktopApplicationOptions options;
    options.opensAtLaunch = true;
    options.portalBus = QDBusConnection::sessionBus();
    DesktopApplication desktop(std::move(options), commands);
    logSpeechBanner(desktop.session());
    QObject::connect(&desktop.session(), &DesktopSession::storeChanged, &desktop,
                     [&desktop] { logSpeechBanner(desktop.session()); });

    SingleInstance instance;
    if (!instance.listen(socketPath))
        qWarning("lumavoce: another launch cannot reach this window (no runtime folder or socket)");
    QObject::connect(&instance, &SingleInstance::pathsReceived, &desktop, &DesktopApplication::receiveForwardedPaths);

    desktop.showLibraryWindow();
    desktop.openFiles(paths);
    return QApplication::exec();
}
