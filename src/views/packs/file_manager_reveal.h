#pragma once

// Shows a file in the desktop's file manager: the freedesktop FileManager1 "ShowItems" call on
// the session bus with the file's URI, or, when no file manager answers, the file's folder
// opened through the URL opener. The path only ever travels as a URI argument, never through a
// shell.
//
// Threads: GUI thread; the bus call is asynchronous and `done` (when given) is told which way
// the file was shown.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace lumavoce {

class UrlOpener;

class FileManagerReveal final : public QObject {
    Q_OBJECT

public:
    enum class Outcome { fileManager, folderOpened, failed };

    FileManagerReveal(QDBusConnection bus, UrlOpener& opener, QObject* parent = nullptr);

    void reveal(const QString& path, std::function<void(Outcome)> done = {});

    static constexpr int callTimeoutMilliseconds = 5000;

private:
    QDBusConnection m_bus;
    UrlOpener& m_opener;
};

} // namespace lumavoce
