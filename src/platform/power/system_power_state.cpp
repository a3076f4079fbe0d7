#include "platform/power/system_power_state.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

#include <array>

namespace lumavoce {

namespace {

struct ProfilesService {
    const char* name;
    const char* path;
};

// The current name first, then the one older daemons use.
constexpr std::array<ProfilesService, 2> profileServices{{
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
}};

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfile = QStringLiteral("ActiveProfile");
const QString powerSaver = QStringLiteral("power-saver");
constexpr qint64 thermalReadIntervalMilliseconds = 5000;

std::optional<qint64> readNumber(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 value = file.read(64).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString readWord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(64).trimmed());
}

} // namespace

ThermalState readThermalState(const QString& root)
{
    ThermalState heat = ThermalState::nominal;
    const QDir folder(root);
    const QStringList zones = folder.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : zones) {
        const QDir zone(folder.filePath(name));
        const std::optional<qint64> temperature = readNumber(zone.filePath(QStringLiteral("temp")));
        if (!temperature)
            continue;
        const QStringList trips = zone.entryList({QStringLiteral("trip_point_*_type")}, QDir::Files);
        for (const QString& tripType : trips) {
            const QString type = readWord(zone.filePath(tripType));
            if (type != QLatin1String("passive") && type != QLatin1String("hot") && type != QLatin1String("critical"))
                continue;
            QString tempFile = tripType;
            tempFile.replace(QLatin1String("_type"), QLatin1String("_temp"));
            const std::optional<qint64> trip = readNumber(zone.filePath(tempFile));
            // A trip at 0 or below is a placeholder, not a limit.
            if (!trip || *trip <= 0 || *temperature < *trip)
                continue;
            const ThermalState reached =
                type == QLatin1String("critical") ? ThermalState::critical : ThermalState::serious;
            heat = std::max(heat, reached);
        }
    }
    return heat;
}

SystemPowerState::SystemPowerState(QDBusConnection bus, QString thermalRoot, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_thermalRoot(std::move(thermalRoot))
{
    if (!m_bus.isConnected())
        return;
    for (const ProfilesService& service : profileServices)
        m_bus.connect(QString::fromLatin1(service.name), QString::fromLatin1(service.path), propertiesInterface,
                      QStringLiteral("PropertiesChanged"), this,
                      SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    ask(0);
}

void SystemPowerState::ask(int candidate)
{
    if (candidate >= int(profileServices.size()))
        return;
    const ProfilesService& service = profileServices[std::size_t(candidate)];
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(service.name), QString::fromLatin1(service.path),
                                       propertiesInterface, QStringLiteral("Get"));
    call << QString::fromLatin1(service.name) << activeProfile;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, candidate](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (reply.isError()) {
            ask(candidate + 1);
            return;
        }
        m_lowPower = reply.value().variant().toString() == powerSaver;
    });
}

void SystemPowerState::propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    bool known = false;
    for (const ProfilesService& service : profileServices)
        known = known || interface == QLatin1String(service.name);
    if (known && changed.contains(activeProfile))
        m_lowPower = changed.value(activeProfile).toString() == powerSaver;
}

ThermalState SystemPowerState::thermalState() const
{
    // Asked on every tick and segment: answered from the last reading while it is fresh.
    if (!m_heat || !m_sinceRead.isValid() || m_sinceRead.elapsed() >= thermalReadIntervalMilliseconds) {
        m_heat = m_thermalRoot.isEmpty() ? ThermalState::nominal : readThermalState(m_thermalRoot);
        m_sinceRead.start();
    }
    return *m_heat;
}

} // namespace lumavoce
