// Runs arbitrary bytes through the release channel's validator at a fixed moment, and the first
// line of the input through each field rule. An accepted document must satisfy the rules again
// field by field; anything else is a fault.

#include "services/updates/desktop_channel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace lumavoce;

const DesktopChannelSettings settings{QStringLiteral("channel.example.org"), QStringLiteral("linux")};

void require(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    const auto channel = DesktopChannel::decodeValidated(bytes, now, settings);
    if (channel) {
        require(channel->announcements.size() <= DesktopChannel::maxAnnouncements);
        require(channel->expiresAt > now && channel->publishedAt < channel->expiresAt);
        for (const auto& entry : channel->releases.entries) {
            require(DesktopChannel::isAllowedURL(entry.release.downloadURL.text, settings));
            require(DesktopChannel::parseReleaseVersion(entry.release.version).has_value());
        }
        for (const auto& announcement : channel->announcements) {
            require(!announcement.url || DesktopChannel::isAllowedURL(announcement.url->text, settings));
            require(DesktopChannel::isAllowedText(announcement.title, 120));
        }
    }
    const QString firstLine = QString::fromUtf8(bytes.left(bytes.indexOf('\n')));
    (void)DesktopChannel::isAllowedURL(firstLine, settings);
    (void)DesktopChannel::isAllowedText(firstLine, 120);
    (void)DesktopChannel::parseReleaseVersion(firstLine);
    if (const auto instant = DesktopChannel::decodeStrictDate(firstLine))
        require(instant->isValid());
    return 0;
}
