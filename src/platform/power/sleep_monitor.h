#pragma once

// SleepMonitor: tells the player that the machine is about to sleep and that it woke. Signals are
// emitted on the GUI thread.

#include <QObject>

namespace lumavoce {

class SleepMonitor : public QObject {
    Q_OBJECT

public:
    ~SleepMonitor() override = default;

Q_SIGNALS:
    void willSleep();
    void didWake();

protected:
    explicit SleepMonitor(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
};

// Never reports anything: what a machine without a sleep service gives.
class SilentSleepMonitor final : public SleepMonitor {
    Q_OBJECT

public:
    explicit SilentSleepMonitor(QObject* parent = nullptr)
        : SleepMonitor(parent)
    {
    }
};

// Tests emit the signals through these.
class FakeSleepMonitor final : public SleepMonitor {
    Q_OBJECT

public:
    explicit FakeSleepMonitor(QObject* parent = nullptr)
        : SleepMonitor(parent)
    {
    }

    void sleep() { Q_EMIT willSleep(); }
    void wake() { Q_EMIT didWake(); }
};

} // namespace lumavoce
