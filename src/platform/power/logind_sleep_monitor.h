#pragma once

// LogindSleepMonitor: will-sleep and did-wake from logind's PrepareForSleep signal on the system
// bus. While awake it holds a "delay" inhibitor for sleep, so the machine waits for the player:
// on will-sleep the signal is emitted first and the inhibitor is released from a queued call,
// after the player's own queued pause has run; on wake a new one is taken. A missing bus or
// service means the machine is simply never reported asleep.

#include "foundation/file_descriptor.h"
#include "platform/power/sleep_monitor.h"

#include <QDBusConnection>

namespace lumavoce {

class LogindSleepMonitor final : public SleepMonitor {
    Q_OBJECT

public:
    explicit LogindSleepMonitor(QDBusConnection bus, QObject* parent = nullptr);

    // True while an inhibitor is held (for tests and diagnostics).
    bool holdsInhibitor() const { return m_inhibitor.get() >= 0; }

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    void takeInhibitor();
    void releaseInhibitor();

    QDBusConnection m_bus;
    FileDescriptor m_inhibitor;
    bool m_asking = false;
    bool m_asleep = false;
};

} // namespace lumavoce
