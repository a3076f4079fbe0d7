/*
 * Gates the update framework twice: setUpUpdater() returns a started updater only when the
 * framework is allowed, the key is well formed and a factory delivers one, and the policy handed
 * to that factory refuses checks the user did not start.
 */
#include "services/updates/desktop_updater.h"

#include <QByteArray>

namespace lumavoce {

bool DesktopUpdaterPolicy::mayPerformUpdateCheck(UpdateCheckKind kind, UpdatePolicyError* error) const
{
    if (kind == UpdateCheckKind::userInitiated)
        return true;
    if (error)
        *error = UpdatePolicyError{QStringLiteral("Lumavoce.DesktopUpdates"), 1,
                                   QStringLiteral("Use Check for Updates to review a signed update.")};
    return false;
}

QString DesktopUpdaterSetup::buildPublicKey()
{
    return QStringLiteral(LUMAVOCE_UPDATER_PUBLIC_KEY);
}

bool isValidUpdaterPublicKey(const QString& text)
{
    // A 32-byte key is 44 characters long, the last one '='. A text of 40 characters passes this
    // test but decodes to at most 30 bytes and fails the size test below.
    if (text.isEmpty() || text.size() % 4 != 0)
        return false;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        const bool alphabet = (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z')
            || (unit >= u'0' && unit <= u'9') || unit == u'+' || unit == u'/' || unit == u'=';
        if (!alphabet)
            return false;
    }
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok && decoded.decoded.size() == 32;
}

std::unique_ptr<Updater> setUpUpdater(const DesktopUpdaterSetup& setup, DesktopUpdaterPolicy& policy)
{
    if (!setup.frameworkAllowed || !isValidUpdaterPublicKey(setup.publicKey) || !setup.makeUpdater)
        return nullptr;
    std::unique_ptr<Updater> updater = setup.makeUpdater(policy);
    if (!updater)
        return nullptr;
    // These settings come before startUpdater(), so the updater does not start with its own
    // defaults for automatic checks, downloads or the system profile.
    updater->setAutomaticallyChecksForUpdates(false);
    updater->setAutomaticallyDownloadsUpdates(false);
    updater->setSendsSystemProfile(false);
    updater->setUserAgentString(QStringLiteral("Lumavoce-Desktop-Updates/1"));
    updater->startUpdater();
    return updater;
}

} // namespace lumavoce
