#pragma once

// Fake logind and power-profiles-daemon objects for a private bus.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QVariantMap>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

namespace lumavoce {

// Hands out the write end of a pipe for every Inhibit call and watches the read ends: a closed
// inhibitor shows as a hang-up on its read end.
class FakeLogind final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit FakeLogind(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots);
        m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~FakeLogind() override
    {
        for (int fd : readEnds)
            ::close(fd);
    }

    void prepareForSleep(bool sleeping)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        m_bus.send(signal);
    }

    // True while the inhibitor handed out `index`-th is still open somewhere.
    bool inhibitorOpen(std::size_t index) const
    {
        pollfd p{readEnds.at(index), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

    std::vector<int> readEnds;
    QStringList requests;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        requests.append(QStringList{what, who, why, mode}.join(QLatin1Char('|')));
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        readEnds.push_back(ends[0]);
        QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        return handed;
    }

private:
    QDBusConnection m_bus;
};

// The daemon's object under either of its names; D-Bus matches the interface by class info, so
// each name has its own class.
class FakePowerProfiles : public QObject {
public:
    QString activeProfile() const { return m_profile; }
    void setProfile(const QString& profile)
    {
        m_profile = profile;
        QDBusMessage signal = QDBusMessage::createSignal(m_path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << m_service << QVariantMap{{QStringLiteral("ActiveProfile"), profile}} << QStringList();
        m_bus.send(signal);
    }

protected:
    FakePowerProfiles(QDBusConnection bus, QString service, QString path)
        : m_bus(std::move(bus))
        , m_service(std::move(service))
        , m_path(std::move(path))
    {
    }
    void publish()
    {
        m_bus.registerObject(m_path, this, QDBusConnection::ExportAllProperties);
        m_bus.registerService(m_service);
    }

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    QString m_profile = QStringLiteral("balanced");
};

class FakeUPowerProfiles final : public FakePowerProfiles {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)

public:
    explicit FakeUPowerProfiles(QDBusConnection bus)
        : FakePowerProfiles(std::move(bus), QStringLiteral("org.freedesktop.UPower.PowerProfiles"),
                            QStringLiteral("/org/freedesktop/UPower/PowerProfiles"))
    {
        publish();
    }
};

class FakeHadessProfiles final : public FakePowerProfiles {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)

public:
    explicit FakeHadessProfiles(QDBusConnection bus)
        : FakePowerProfiles(std::move(bus), QStringLiteral("net.hadess.PowerProfiles"),
                            QStringLiteral("/net/hadess/PowerProfiles"))
    {
        publish();
    }
};

} // namespace lumavoce
