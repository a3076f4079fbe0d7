#pragma once

// One running application per data folder. The first launch listens on a local socket named
// after the canonical data folder in the user's runtime folder ($XDG_RUNTIME_DIR), readable and
// writable by the user only; a later launch hands its files to it (or, with none, asks it to
// raise its window) and exits.
//
// A message is a 4-byte big-endian length and that many bytes of UTF-8 JSON, {"paths": [...]},
// at most 64 KiB. The listener answers one byte, 1 taken or 0 refused. It refuses a peer that is
// not the same user, an oversized or malformed message, and any relative path.
//
// Threads: GUI thread only.

#include <QObject>
#include <QPointer>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace lumavoce {

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maximumMessageBytes = 65536;

    // The socket path for a data folder; empty when the runtime folder is unavailable.
    static QString socketPath(const QString& dataFolder);
    // The messages that carry `paths`, each within the size limit (one empty message for none).
    static QList<QByteArray> messagesFor(const QStringList& paths);
    // Hands the paths to the instance listening at `socketPath`; true when it took them all. With
    // `connectWithinMs`, a socket that nobody listens on yet is tried again until then (an owner
    // that is still starting listens shortly); `timeoutMs` bounds each wait once connected.
    static bool forward(const QString& socketPath, const QStringList& paths, int timeoutMs = 3000,
                        int connectWithinMs = 0);

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Listens at `socketPath`, replacing a stale socket file that nobody answers on.
    bool listen(const QString& socketPath);

Q_SIGNALS:
    // A later launch handed in these absolute paths (empty: it only asks to be shown).
    void pathsReceived(const QStringList& paths);

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
};

} // namespace lumavoce
