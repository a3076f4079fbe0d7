#include "views/toolkit/application_activity.h"

#include <QGuiApplication>
#include <QWindow>

namespace lumavoce {

QtApplicationActivity::QtApplicationActivity(QObject* parent)
    : ApplicationActivity(parent)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            Q_EMIT resignedActive();
    });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { Q_EMIT keyWindowResigned(); });
}

bool QtApplicationActivity::isActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

} // namespace lumavoce
