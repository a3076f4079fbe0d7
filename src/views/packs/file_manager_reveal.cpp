#include "views/packs/file_manager_reveal.h"

#include "views/toolkit/url_opener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace lumavoce {

FileManagerReveal::FileManagerReveal(QDBusConnection bus, UrlOpener& opener, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_opener(opener)
{
}

void FileManagerReveal::reveal(const QString& path, std::function<void(Outcome)> done)
{
    const QUrl file = QUrl::fromLocalFile(path);
    QPointer<FileManagerReveal> self(this);
    auto openFolder = [self, path, done] {
        Outcome outcome = Outcome::failed;
        if (self && self->m_opener.open(QUrl::fromLocalFile(QFileInfo(path).absolutePath())))
            outcome = Outcome::folderOpened;
        if (done)
            done(outcome);
    };
    if (!m_bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QString::fromUtf8(file.toEncoded())} << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, openFolder, done](QDBusPendingCallWatcher*) {
        watcher->deleteLater();
        if (watcher->isError()) {
            openFolder();
            return;
        }
        if (done)
            done(Outcome::fileManager);
    });
}

} // namespace lumavoce
