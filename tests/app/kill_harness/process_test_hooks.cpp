#include "process_test_hooks.h"

#include "app/desktop_application.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

namespace lumavoce {

namespace {

constexpr int pollMs = 50;

void removeNextBook(QPointer<AppStore> store)
{
    if (!store)
        return;
    if (!store->isImporting() && !store->operation().isValid()) {
        if (store->documents().isEmpty())
            return;
        store->removeDocument(store->documents().constFirst());
    }
    QTimer::singleShot(pollMs, store, [store] { removeNextBook(store); });
}

void clearCachesWhenIdle(QPointer<AppStore> store)
{
    if (!store)
        return;
    if (!store->isImporting() && !store->operation().isValid()) {
        store->resetReadingHistory();
        return;
    }
    QTimer::singleShot(pollMs, store, [store] { clearCachesWhenIdle(store); });
}

} // namespace

void installProcessTestHooks(DesktopApplication& desktop)
{
    AppStore* store = desktop.session().store();
    if (!store)
        return;
    const QPointer<AppStore> weak(store);
    if (qEnvironmentVariableIntValue("LUMAVOCE_TEST_REMOVE_BOOKS") == 1)
        QTimer::singleShot(0, store, [weak] { removeNextBook(weak); });
    if (const QString ready = qEnvironmentVariable("LUMAVOCE_TEST_READY_FILE"); !ready.isEmpty()) {
        QFile file(ready);
        [[maybe_unused]] const bool made = file.open(QIODevice::WriteOnly);
    }
    if (qEnvironmentVariableIntValue("LUMAVOCE_TEST_CLEAR_CACHES") == 1)
        QTimer::singleShot(0, store, [weak] { clearCachesWhenIdle(weak); });
    if (qEnvironmentVariableIntValue("LUMAVOCE_TEST_PLAY") == 1)
        QTimer::singleShot(0, store, [weak] {
            if (weak)
                weak->reading().openRecentForRemotePlay();
        });
}

} // namespace lumavoce
