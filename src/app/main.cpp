// Lumavoce's program entry: one running application per data folder. Files named on the command
// line are imported, or handed to the application already running on the same data folder.

#include "app/desktop_application.h"
#include "app/single_instance.h"
#include "app/store_commands.h"
#include "app/termination_signals.h"
#include "library/store/store_services.h"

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
    options.appliesApplicationLook = true;
    DesktopApplication desktop(std::move(options), commands);

    SingleInstance instance;
    if (!instance.listen(socketPath))
        qWarning("lumavoce: another launch cannot reach this window (no runtime folder or socket)");
    QObject::connect(&instance, &SingleInstance::pathsReceived, &desktop, &DesktopApplication::receiveForwardedPaths);

    desktop.showLibraryWindow();
    desktop.openFiles(paths);
    return QApplication::exec();
}
