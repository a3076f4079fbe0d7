#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit: the handler only writes one byte into a
// pipe, and the event loop, woken by it, quits the application, so `aboutToQuit` runs and the
// position is saved.
//
// Signal handlers are process-wide: one instance at a time may be installed; destroying it
// restores the default dispositions.

#include <QObject>

class QSocketNotifier;

namespace lumavoce {

class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Whether the handlers are in place.
    bool isInstalled() const { return m_notifier != nullptr; }

private:
    void drain();

    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace lumavoce
