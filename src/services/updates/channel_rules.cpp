// The field rules of the release channel: texts, links, versions and the channel's address.

#include "services/updates/desktop_channel.h"

#include "platform/text/percent_decoding.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <limits>

namespace lumavoce {

namespace {

constexpr qsizetype maxLinkLength = 2048;
constexpr qsizetype maxVersionLength = 32;

// The range from U+007F to U+009F is refused before the flag is looked at, so U+0085 is forbidden
// either way, while a tab (U+0009) passes only when the flag is set.
bool isForbiddenControl(char32_t scalar, bool allowTabAndLineBreaks)
{
    if (scalar >= 0x7F && scalar <= 0x9F)
        return true;
    if (scalar >= 0x20)
        return false;
    return !(allowTabAndLineBreaks && (scalar == u'\t' || scalar == u'\n' || scalar == u'\r'));
}

// Advances by the scalar's UTF-16 length, so a surrogate pair is tested once as a single scalar
// and not as two halves. Empty text matches nothing.
template<class Predicate>
bool anyScalar(const QString& text, Predicate matches)
{
    for (qsizetype index = 0; index < text.size();) {
        const char32_t scalar = scalarAt(text, index);
        if (matches(scalar))
            return true;
        index += utf16Length(scalar);
    }
    return false;
}

bool holdsLoneSurrogate(const QString& text)
{
    // A proper pair combines to a scalar above U+FFFF, so a value in this range can only be an
    // unpaired half.
    return anyScalar(text, [](char32_t scalar) { return scalar >= 0xD800 && scalar <= 0xDFFF; });
}

bool isHexDigit(QChar c)
{
    const char16_t unit = c.unicode();
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
}

// A "%" that is not followed by two hexadecimal digits.
bool holdsStrayPercent(const QString& text)
{
    for (qsizetype index = text.indexOf(u'%'); index >= 0; index = text.indexOf(u'%', index + 1)) {
        // The bounds test comes first so that the two reads stay inside the text: for "%4", index
        // 0 + 2 reaches the size 2 and the percent counts as stray.
        if (index + 2 >= text.size() || !isHexDigit(text.at(index + 1)) || !isHexDigit(text.at(index + 2)))
            return true;
    }
    return false;
}

// Narrower than QChar::isDigit, which also accepts the decimal digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

const DesktopChannelSettings& DesktopChannelSettings::build()
{
    // The host is lowered once here because isAllowedURL compares it exactly with a lowered link
    // host.
    static const DesktopChannelSettings settings{QStringLiteral(LUMAVOCE_CHANNEL_HOST).toLower(),
                                                 QStringLiteral(LUMAVOCE_PLATFORM_KEY)};
    return settings;
}

QStringList DesktopChannelSettings::knownPlatforms() const
{
    // The order matters to readReleases, which lists releases in it, and the length caps an
    // announcement's platform list. A build keyed "windows" gets two names; one with another key
    // gets three.
    QStringList platforms{QStringLiteral("macos"), QStringLiteral("windows")};
    if (!platforms.contains(platformKey))
        platforms.append(platformKey);
    return platforms;
}

std::optional<DesktopChannel::Link> DesktopChannel::Link::parse(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return Link{text, std::move(url)};
}

const DesktopChannel::Release* DesktopChannel::Releases::find(QStringView platform) const
{
    for (const PlatformRelease& entry : entries) {
        // The pointer leads into the entries list, so it holds only while this Releases object
        // lives and its list is unchanged.
        if (entry.platform == platform)
            return &entry.release;
    }
    return nullptr;
}

bool DesktopChannel::containsDisallowedControlCharacter(const QString& text)
{
    return anyScalar(text, [](char32_t scalar) { return isForbiddenControl(scalar, true); });
}

bool DesktopChannel::containsWhitespaceOrNewline(const QString& text)
{
    // Passing false makes tabs and line breaks count as well, unlike in
    // containsDisallowedControlCharacter.
    return anyScalar(text, [](char32_t scalar) { return isWhitespace(scalar) || isForbiddenControl(scalar, false); });
}

bool DesktopChannel::isAllowedText(const QString& text, qsizetype limit)
{
    // A lone surrogate cannot be shown as a character; the text is malformed, whatever else holds.
    return !isBlank(text) && text.size() <= limit && !text.contains(u'<') && !text.contains(u'>')
        && !containsDisallowedControlCharacter(text) && !holdsLoneSurrogate(text);
}

bool DesktopChannel::isAllowedURL(const QString& text, const DesktopChannelSettings& settings)
{
    const auto link = Link::parse(text);
    return link && isAllowedURL(*link, settings);
}

bool DesktopChannel::isAllowedURL(const Link& link, const DesktopChannelSettings& settings)
{
    const QString& text = link.text;
    // What the link says once decoded must not hide anything the plain text would show.
    const std::optional<QString> decoded = percentDecoded(text);
    // "%20" is refused because it decodes to a space, and "%25zz" because it decodes to "%zz",
    // which holds a stray percent.
    if (!decoded || holdsStrayPercent(*decoded) || containsWhitespaceOrNewline(*decoded))
        return false;
    // The backslash is looked for in both forms, since "%5C" shows one only after decoding.
    if (text.size() > maxLinkLength || text.contains(u'\\') || decoded->contains(u'\\'))
        return false;

    const QUrl& url = link.url;
    if (!url.isValid() || url.scheme().toLower() != u"https")
        return false;
    // The fully encoded form is ASCII, so an internationalised name is compared in its encoded
    // spelling with the configured host. The comparison is for equality: a subdomain of the host
    // is refused.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty() || host != settings.host)
        return false;
    // QUrl gives -1 when the link names no port.
    if (url.port() != -1 && url.port() != 443)
        return false;
    // hasQuery and hasFragment are also true for a bare "?" or "#" with nothing after it, so those
    // links are refused too.
    return url.userName().isEmpty() && url.password().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

std::optional<std::array<qint64, 3>> DesktopChannel::parseReleaseVersion(QStringView text)
{
    // Bounds the work before splitting. The longest version that can pass, "65535.65535.65535",
    // has 17 characters.
    if (text.size() > maxVersionLength)
        return std::nullopt;
    // Three dot-separated decimal numbers, each "0" or without a leading zero.
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    std::array<qint64, 3> version{};
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const QStringView part = parts.at(index);
        // Splitting keeps empty parts, so "1..2" yields three parts and is stopped here by the
        // empty middle one. "0" passes, "01" does not.
        if (part.isEmpty() || (part.size() > 1 && part.front() == u'0'))
            return std::nullopt;
        for (QChar c : part) {
            if (!isAsciiDigit(c))
                return std::nullopt;
        }
        // The length limit still leaves room for a part too long for 64 bits, so the conversion's
        // own result is checked before the range.
        bool fits = false;
        const qint64 value = part.toLongLong(&fits);
        if (!fits || value >= 65536)
            return std::nullopt;
        version[std::size_t(index)] = value;
    }
    return version;
}

const QUrl& DesktopChannel::defaultFeedURL()
{
    static const QUrl address = [] {
        QUrl url;
        // Returned before the scheme is set, so that the address stays truly empty.
        if (!DesktopChannelSettings::build().hasHost())
            return url;
        url.setScheme(QStringLiteral("https"));
        url.setHost(DesktopChannelSettings::build().host);
        url.setPath(QStringLiteral("/desktop/channel-v1.json"));
        return url;
    }();
    return address;
}

} // namespace lumavoce
