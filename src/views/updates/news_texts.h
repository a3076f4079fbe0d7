#pragma once

// The news views' texts, looked up with localizedAppString; those naming the channel's host or a
// release's version are filled after the lookup.

#include <QString>

namespace lumavoce {

namespace newsText {

QString heading();
QString automaticChecks();
// The privacy paragraph, naming the host the daily check goes to.
QString privacy(const QString& host);
// In place of the switch and the privacy paragraph when the build has no channel.
QString noChannel();
QString checkForUpdates();
QString refreshNews();
QString reviewSignedUpdate();
QString reviewUpdate();
// "Version 1.4.0 (212)".
QString versionLine(const QString& version, qint64 build);
QString learnMore(const QString& host);
QString footer();
// A status or other text of the update controller, in the interface language where translated.
QString controllerText(const QString& text);

// Accessible names of the symbol-only buttons.
QString dismissUpdateNotice();
QString dismissAnnouncement();

} // namespace newsText

} // namespace lumavoce
