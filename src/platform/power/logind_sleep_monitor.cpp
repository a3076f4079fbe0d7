#include "platform/power/logind_sleep_monitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QPointer>

#include <fcntl.h>

namespace lumavoce {

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection bus, QObject* parent)
    : SleepMonitor(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(logindService, logindPath, logindManager, QStringLiteral("PrepareForSleep"), this,
                  SLOT(prepareForSleep(bool)));
    takeInhibitor();
}

void LogindSleepMonitor::prepareForSleep(bool sleeping)
{
    if (sleeping) {
        m_asleep = true;
        Q_EMIT willSleep();
        // Receivers queue their work; this runs after it.
        QPointer<LogindSleepMonitor> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->releaseInhibitor();
            },
            Qt::QueuedConnection);
        return;
    }
    // A wake without a sleep before it (a monitor started mid-suspend) is passed on: the player
    // ignores a wake it did not sleep through.
    m_asleep = false;
    Q_EMIT didWake();
    takeInhibitor();
}

void LogindSleepMonitor::takeInhibitor()
{
    if (m_asking || holdsInhibitor())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(logindService, logindPath, logindManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Lumavoce")
         << QStringLiteral("Pauses reading aloud before the computer sleeps") << QStringLiteral("delay");
    m_asking = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError() || !reply.value().isValid())
            return;
        // The reply's descriptor closes with it: keep a copy of our own.
        FileDescriptor descriptor(::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0));
        // Asleep meanwhile: holding it would only delay the sleep already under way.
        if (!m_asleep && descriptor.get() >= 0)
            m_inhibitor = std::move(descriptor);
    });
}

void LogindSleepMonitor::releaseInhibitor()
{
    m_inhibitor = FileDescriptor();
}

} // namespace lumavoce
