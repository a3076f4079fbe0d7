#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace lumavoce {

namespace {

constexpr qint64 headerBytes = 4;

QByteArray framed(const QStringList& paths)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("paths"), QJsonArray::fromStringList(paths)}})
                                .toJson(QJsonDocument::Compact);
    QByteArray message(headerBytes, '\0');
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

// Whether the connected peer runs as this user.
bool peerIsSameUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return length == sizeof credentials && credentials.uid == getuid();
}

// The absolute paths a message body holds; none when it is malformed or names a relative path.
std::optional<QStringList> pathsIn(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QStringLiteral("paths"));
    if (!list.isArray())
        return std::nullopt;
    QStringList paths;
    for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isString() || entry.toString().isEmpty() || !QDir::isAbsolutePath(entry.toString()))
            return std::nullopt;
        paths.append(entry.toString());
    }
    return paths;
}

} // namespace

QString SingleInstance::socketPath(const QString& dataFolder)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    const QFileInfo folder(dataFolder);
    const QString canonical = folder.exists() ? folder.canonicalFilePath() : QDir::cleanPath(folder.absoluteFilePath());
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return runtime + QStringLiteral("/lumavoce-") + QString::fromLatin1(digest.left(16)) + QStringLiteral(".socket");
}

QList<QByteArray> SingleInstance::messagesFor(const QStringList& paths)
{
    QList<QByteArray> messages;
    QStringList batch;
    for (const QString& path : paths) {
        QStringList grown = batch;
        grown.append(path);
        if (framed(grown).size() - headerBytes > maximumMessageBytes && !batch.isEmpty()) {
            messages.append(framed(batch));
            grown = QStringList{path};
        }
        // A single path too long for a message is left out: nothing that long names a file.
        if (framed(grown).size() - headerBytes > maximumMessageBytes)
            continue;
        batch = grown;
    }
    if (!batch.isEmpty() || messages.isEmpty())
        messages.append(framed(batch));
    return messages;
}

bool SingleInstance::forward(const QString& socketPath, const QStringList& paths, int timeoutMs, int connectWithinMs)
{
    if (socketPath.isEmpty())
        return false;
    QDeadlineTimer connecting(connectWithinMs);
    for (const QByteArray& message : messagesFor(paths)) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        while (!socket.waitForConnected(timeoutMs)) {
            if (connecting.hasExpired())
                return false;
            QThread::msleep(100);
            socket.abort();
            socket.connectToServer(socketPath);
        }
        socket.write(message);
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
        while (socket.bytesAvailable() < 1)
            if (!socket.waitForReadyRead(timeoutMs))
                return false;
        if (socket.read(1) != "1")
            return false;
        socket.disconnectFromServer();
    }
    return true;
}

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen(const QString& socketPath)
{
    if (socketPath.isEmpty())
        return false;
    if (!m_server->listen(socketPath)) {
        if (m_server->serverError() != QAbstractSocket::AddressInUseError)
            return false;
        // Someone answers there: not ours to take. Nobody: a stale file from a crash.
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(500))
            return false;
        QLocalServer::removeServer(socketPath);
        if (!m_server->listen(socketPath))
            return false;
    }
    QFile::setPermissions(socketPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    if (socket->state() != QLocalSocket::ConnectedState || socket->bytesAvailable() < headerBytes)
        return;
    char header[headerBytes];
    socket->peek(header, headerBytes);
    const qint64 length = qFromBigEndian<quint32>(header);
    const auto refuse = [socket] {
        socket->write("0");
        socket->flush();
        socket->disconnectFromServer();
    };
    if (length > maximumMessageBytes) {
        refuse();
        return;
    }
    if (socket->bytesAvailable() < headerBytes + length)
        return;
    socket->read(headerBytes);
    const std::optional<QStringList> paths = pathsIn(socket->read(length));
    if (!paths) {
        refuse();
        return;
    }
    socket->write("1");
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT pathsReceived(*paths);
}

} // namespace lumavoce
