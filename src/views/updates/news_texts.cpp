#include "views/updates/news_texts.h"

#include "services/updates/desktop_updates.h"
#include "foundation/localized_text.h"

namespace lumavoce::newsText {

QString heading()
{
    return localizedAppString(QStringLiteral("Updates & News"));
}

QString automaticChecks()
{
    return localizedAppString(QStringLiteral("Automatically check for updates and Lumavoce news"));
}

QString privacy(const QString& host)
{
    // Looked up in its two halves, so a translation keeps the host where the sentence needs it.
    return localizedAppString(QStringLiteral("Once a day, Lumavoce checks ")) + host
        + localizedAppString(QStringLiteral(
            " for release information and announcements. No books, reading history, account or installation "
            "identifier are sent. The server receives normal connection information, including your IP address. "
            "Reading always works offline."));
}

QString noChannel()
{
    return localizedAppString(DesktopUpdates::noChannelText());
}

QString checkForUpdates()
{
    return localizedAppString(QStringLiteral("Check for Updates\u2026"));
}

QString refreshNews()
{
    return localizedAppString(QStringLiteral("Refresh News"));
}

QString reviewSignedUpdate()
{
    return localizedAppString(QStringLiteral("Review Signed Update\u2026"));
}

QString reviewUpdate()
{
    return localizedAppString(QStringLiteral("Review Update\u2026"));
}

QString versionLine(const QString& version, qint64 build)
{
    return formatAppString(localizedAppString(QStringLiteral("Version %@ (%lld)")), {version, build});
}

QString learnMore(const QString& host)
{
    return localizedAppString(QStringLiteral("Learn more on ")) + host;
}

QString footer()
{
    return localizedAppString(
        QStringLiteral("Desktop advertising is off. Announcements never interrupt reading or install software. You "
                       "choose whether to install an update; your library stays on this computer."));
}

QString controllerText(const QString& text)
{
    return text.isEmpty() ? text : localizedAppString(text);
}

QString dismissUpdateNotice()
{
    return localizedAppString(QStringLiteral("Dismiss update notice"));
}

QString dismissAnnouncement()
{
    return localizedAppString(QStringLiteral("Dismiss announcement"));
}

} // namespace lumavoce::newsText
