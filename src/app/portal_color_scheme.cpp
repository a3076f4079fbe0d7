#include "app/portal_color_scheme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QMetaObject>

namespace lumavoce {

namespace {

// Portals answer with the value in one or (older "Read") two variant layers.
QVariant unwrapped(QVariant value)
{
    for (int layer = 0; layer < 3; ++layer) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto argument = value.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType)
                break;
            value = qdbus_cast<QDBusVariant>(argument).variant();
        } else
            break;
    }
    return value;
}

constexpr int callTimeout = 1000; // ms; a portal that does not answer in time counts as none

} // namespace

PortalColorScheme::PortalColorScheme(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    if (!m_connection.isConnected())
        return;
    // The bus finds the slot by its normalised signature and its parameter types by name: the
    // variant type must be known by name before any message has made it so.
    qRegisterMetaType<QDBusVariant>();
    const QByteArray slot = QByteArray::number(QSLOT_CODE)
        + QMetaObject::normalizedSignature("settingChanged(QString, QString, QDBusVariant)");
    m_connection.connect(service, path, settingsInterface, QStringLiteral("SettingChanged"), this, slot.constData());
    read();
}

PortalColorScheme::~PortalColorScheme() = default;

std::optional<bool> PortalColorScheme::preferenceFrom(const QVariant& value)
{
    bool ok = false;
    const uint scheme = unwrapped(value).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    return std::nullopt;
}

void PortalColorScheme::read()
{
    const QVariantList arguments{appearanceNamespace, colorSchemeKey};
    for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, settingsInterface, method);
        call.setArguments(arguments);
        const QDBusMessage reply = m_connection.call(call, QDBus::Block, callTimeout);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            setPrefersDark(preferenceFrom(reply.arguments().constFirst()));
            return;
        }
    }
}

void PortalColorScheme::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    if (nameSpace == appearanceNamespace && key == colorSchemeKey)
        setPrefersDark(preferenceFrom(value.variant()));
}

void PortalColorScheme::setPrefersDark(std::optional<bool> value)
{
    if (m_prefersDark == value)
        return;
    m_prefersDark = value;
    Q_EMIT changed();
}

} // namespace lumavoce
