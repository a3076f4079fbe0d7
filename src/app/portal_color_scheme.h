#pragma once

// The desktop's light or dark preference, read from the desktop portal's settings
// ("org.freedesktop.appearance" "color-scheme": 1 dark, 2 light, 0 no preference) and followed
// through its change signal. Without a portal, or with no preference, it knows nothing and the
// caller falls back to the platform palette.
//
// Threads: GUI thread only.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace lumavoce {

class PortalColorScheme final : public QObject {
    Q_OBJECT

public:
    inline static const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    inline static const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    inline static const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
    inline static const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    inline static const QString colorSchemeKey = QStringLiteral("color-scheme");

    // Reads the setting once (a short blocking call) and subscribes to its changes.
    explicit PortalColorScheme(QDBusConnection connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~PortalColorScheme() override;

    // Whether the desktop asks for dark; none without a portal or a preference.
    std::optional<bool> prefersDark() const { return m_prefersDark; }

    // The preference a portal value gives (1 dark, 2 light, anything else none).
    static std::optional<bool> preferenceFrom(const QVariant& value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void read();
    void setPrefersDark(std::optional<bool> value);

    QDBusConnection m_connection;
    std::optional<bool> m_prefersDark;
};

} // namespace lumavoce
