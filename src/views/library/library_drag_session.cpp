#include "views/library/library_drag_session.h"

#include "foundation/uuid_text.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lumavoce {

namespace {

// A canonical 36-character hyphenated UUID text, in either case.
std::optional<QUuid> parseUUID(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

} // namespace

QByteArray DesktopLibraryDragSession::payload() const
{
    QJsonObject object;
    object.insert(QStringLiteral("documentID"), uuidText(documentID));
    object.insert(QStringLiteral("token"), uuidText(token));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<DesktopLibraryDragSession> DesktopLibraryDragSession::decode(const QByteArray& bytes)
{
    if (bytes.size() > maximumPayloadBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto documentID = parseUUID(object.value(QStringLiteral("documentID")));
    const auto token = parseUUID(object.value(QStringLiteral("token")));
    if (!documentID || !token)
        return std::nullopt;
    return DesktopLibraryDragSession{*documentID, *token};
}

std::optional<DesktopLibraryDragSession> DesktopLibraryDragSession::decodeMatchingPayload(
    const std::optional<QByteArray>& bytes, const std::optional<DesktopLibraryDragSession>& expected)
{
    if (!expected || !bytes)
        return std::nullopt;
    const auto decoded = decode(*bytes);
    if (!decoded || *decoded != *expected)
        return std::nullopt;
    return decoded;
}

bool DesktopLibraryReorderDropDelegate::validateDrop(const LibraryDropDescription& drop) const
{
    if (!enabled)
        return false;
    const auto current = session ? session() : std::nullopt;
    if (!current || current->documentID == documentID)
        return false;
    // Only a drag of this process carries a payload we may trust.
    return drop.hasReorderItem && drop.fromThisProcess;
}

void DesktopLibraryReorderDropDelegate::dropEntered(const LibraryDropDescription& drop) const
{
    if (validateDrop(drop) && targeted)
        targeted(true);
}

bool DesktopLibraryReorderDropDelegate::dropUpdated(const LibraryDropDescription& drop) const
{
    return validateDrop(drop);
}

void DesktopLibraryReorderDropDelegate::dropExited() const
{
    if (targeted)
        targeted(false);
}

bool DesktopLibraryReorderDropDelegate::performDrop(const LibraryDropDescription& drop) const
{
    if (targeted)
        targeted(false);
    if (!validateDrop(drop))
        return false;
    const auto expected = session ? session() : std::nullopt;
    if (!expected || !drop.payload)
        return false;
    if (const auto decoded = DesktopLibraryDragSession::decodeMatchingPayload(drop.payload, expected);
        decoded && dropped)
        dropped(*decoded);
    return true;
}

} // namespace lumavoce
