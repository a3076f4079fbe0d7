#pragma once

// The in-app notifications the views post and observe, on one centre the application creates
// and hands to its views (no process-wide instance). Names are the fixed strings below;
// "LumavoceDesktop.ReaderInteraction" carries no user info or the single Boolean entry
// "textSelection", every other one carries nothing. Delivery is synchronous on the GUI thread.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace lumavoce {

namespace notificationNames {
inline const QString readerInteraction = QStringLiteral("LumavoceDesktop.ReaderInteraction");
inline const QString findInBook = QStringLiteral("LumavoceDesktop.FindInBook");
inline const QString playbackKeyboardIntent = QStringLiteral("LumavoceDesktop.PlaybackKeyboardIntent");
inline const QString showLibrary = QStringLiteral("LumavoceDesktop.ShowLibrary");
inline const QString searchLibrary = QStringLiteral("LumavoceDesktop.SearchLibrary");
inline const QString showReadingChecks = QStringLiteral("LumavoceDesktop.ShowReadingChecks");
} // namespace notificationNames

inline const QString textSelectionKey = QStringLiteral("textSelection");

class ViewNotifications : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void post(const QString& name, const QVariantMap& userInfo = {});
    // "LumavoceDesktop.ReaderInteraction", with "textSelection" when `textSelection` is given.
    void postReaderInteraction(std::optional<bool> textSelection = std::nullopt);

    // The "textSelection" entry of a reader interaction: none when absent or not a Boolean.
    static std::optional<bool> textSelectionOf(const QVariantMap& userInfo);

Q_SIGNALS:
    void posted(const QString& name, const QVariantMap& userInfo);
};

} // namespace lumavoce
