#pragma once

// Records the PropertiesChanged and Seeked signals an MPRIS service sends.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace lumavoce {

class PropertiesListener final : public QObject {
    Q_OBJECT

public:
    bool listen(QDBusConnection bus, const QString& service, const QString& path)
    {
        return bus.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), this,
                           SLOT(propertiesChanged(QString, QVariantMap, QStringList)))
            && bus.connect(service, path, QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seeked"),
                           this, SLOT(seeked(qlonglong)));
    }

    QList<QVariantMap> changes;
    QList<qlonglong> seeks;

public Q_SLOTS:
    void propertiesChanged(const QString&, const QVariantMap& changed, const QStringList&) { changes.append(changed); }
    void seeked(qlonglong position) { seeks.append(position); }
};

} // namespace lumavoce
