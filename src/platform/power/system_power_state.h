#pragma once

// SystemPowerState: low-power mode from power-profiles-daemon's active profile ("power-saver"),
// kept current from its property changes, and heat from the thermal zones under a sysfs folder
// (hot: a zone at or above one of its "passive", "hot" or "critical" trip points), read at most
// every 5 s. A missing bus, service or folder reads as normal.

#include "platform/power/power_state.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace lumavoce {

// The machine's heat from the thermal zones under `root` (normally "/sys/class/thermal").
ThermalState readThermalState(const QString& root);

class SystemPowerState final : public QObject, public PowerState {
    Q_OBJECT

public:
    SystemPowerState(QDBusConnection bus, QString thermalRoot, QObject* parent = nullptr);

    bool isLowPowerModeEnabled() const override { return m_lowPower; }
    ThermalState thermalState() const override;

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void ask(int candidate);

    QDBusConnection m_bus;
    QString m_thermalRoot;
    bool m_lowPower = false;
    mutable std::optional<ThermalState> m_heat;
    mutable QElapsedTimer m_sinceRead;
};

} // namespace lumavoce
