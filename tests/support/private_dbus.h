#pragma once

// A private D-Bus daemon for a test: started in its own temporary folder, reached through its
// own connection, stopped by its pid when the object goes (the kernel also stops it should the
// test program die first). `error` names the daemon's failure when it could not start.

#include <QDBusConnection>
#include <QDBusError>
#include <QString>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumavoce {

class PrivateDBus {
public:
    PrivateDBus()
    {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            error = QStringLiteral("no pipe");
            return;
        }
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            ::dup2(pipeEnds[1], 1);
            const int devNull = ::open("/dev/null", O_WRONLY);
            if (devNull >= 0)
                ::dup2(devNull, 2);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        if (m_pid < 0) {
            ::close(pipeEnds[0]);
            error =
                QStringLiteral("dbus-daemon could not be run: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        std::string address;
        pollfd wait{pipeEnds[0], POLLIN, 0};
        while (address.find('\n') == std::string::npos && ::poll(&wait, 1, 10000) > 0) {
            char buffer[256];
            const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            address.append(buffer, std::size_t(got));
        }
        ::close(pipeEnds[0]);
        const auto end = address.find('\n');
        if (end == std::string::npos) {
            error = QStringLiteral("dbus-daemon printed no address");
            return;
        }
        this->address = QString::fromStdString(address.substr(0, end));
        m_name = QUuid::createUuid().toString(QUuid::Id128);
        QDBusConnection connection = QDBusConnection::connectToBus(this->address, m_name);
        if (!connection.isConnected())
            error = QStringLiteral("no connection to the private bus: %1").arg(connection.lastError().message());
    }

    ~PrivateDBus()
    {
        for (const QString& name : m_extraNames)
            QDBusConnection::disconnectFromBus(name);
        if (!m_name.isEmpty())
            QDBusConnection::disconnectFromBus(m_name);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    bool running() const { return error.isEmpty(); }
    QDBusConnection connection() const { return QDBusConnection(m_name); }
    // A second client on the same bus (a fake service or a remote control).
    QDBusConnection newConnection()
    {
        const QString name = QUuid::createUuid().toString(QUuid::Id128);
        m_extraNames.append(name);
        return QDBusConnection::connectToBus(address, name);
    }

    QString address;
    QString error;

private:
    pid_t m_pid = -1;
    QString m_name;
    QStringList m_extraNames;
};

} // namespace lumavoce
