#include "views/toolkit/view_notifications.h"

namespace lumavoce {

void ViewNotifications::post(const QString& name, const QVariantMap& userInfo)
{
    Q_EMIT posted(name, userInfo);
}

void ViewNotifications::postReaderInteraction(std::optional<bool> textSelection)
{
    QVariantMap userInfo;
    if (textSelection)
        userInfo.insert(textSelectionKey, *textSelection);
    post(notificationNames::readerInteraction, userInfo);
}

std::optional<bool> ViewNotifications::textSelectionOf(const QVariantMap& userInfo)
{
    const auto found = userInfo.constFind(textSelectionKey);
    if (found == userInfo.constEnd() || found->typeId() != QMetaType::Bool)
        return std::nullopt;
    return found->toBool();
}

} // namespace lumavoce
