// Reading a release channel document and the rules that decide whether it is accepted.

#include "services/updates/desktop_channel.h"

#include <QSet>

namespace lumavoce {

namespace {

using ValidationError = DesktopChannel::ValidationError;
using DecodeError = DesktopChannel::DecodeError;
using Link = DesktopChannel::Link;

// The largest signed 32-bit value. It bounds the document's revision as well as build numbers.
constexpr qint64 maxBuildNumber = 2147483647;
constexpr qint64 maxDocumentSpanSeconds = 7776000; // 90 days
// Five minutes of tolerance for a publisher's clock that runs ahead. It applies to publishedAt
// only, not to the expiry.
constexpr qint64 allowedClockSkewSeconds = 300;
// The four limits count UTF-16 units, as isAllowedText does, so a character outside the basic
// plane uses two.
constexpr qsizetype titleLimit = 120;
constexpr qsizetype notesLimit = 4000;
constexpr qsizetype bodyLimit = 2000;
constexpr qsizetype idLimit = 100;

// Reads one JSON object's fields in order. The first failure (the JSON reader's error or a
// timestamp that breaks its rule) is kept in the shared slot and stops every later read, so the
// document is refused with what a reader going through it in order meets first.
class FieldReader {
public:
    // Readers of nested objects are given the same slot. An error already in it is left alone, so
    // building a reader after a failure does not replace the first cause.
    FieldReader(const QJsonValue& value, const JsonPath& path, std::optional<DecodeError>& failure)
        : m_json(value, path)
        , m_failure(failure)
    {
        if (!m_failure && !m_json)
            m_failure = m_json.error();
    }

    // Gives a default value once anything has failed, which lets the read functions run straight
    // through without a test after each field. Such values are never handed out, because
    // readDocument returns the failure instead.
    template<class T>
    T required(QStringView key)
    {
        if (m_failure)
            return T();
        T value = m_json.required<T>(key);
        keepError();
        return value;
    }

    // An empty result can mean an absent field or a failure, so a caller that must tell them apart
    // looks at the slot.
    template<class T>
    std::optional<T> optional(QStringView key)
    {
        if (m_failure)
            return std::nullopt;
        std::optional<T> value = m_json.optional<T>(key);
        keepError();
        return value;
    }

    QDateTime timestamp(QStringView key)
    {
        const QString text = required<QString>(key);
        if (m_failure)
            return {};
        // The two steps fail with different kinds of error: a missing or mistyped field gives the
        // JSON reader's error, a string of the wrong form gives ValidationError::invalid.
        auto instant = DesktopChannel::decodeStrictDate(text);
        if (!instant) {
            m_failure = instant.error();
            return {};
        }
        return *instant;
    }

    Link requiredLink(QStringView key)
    {
        const QString text = required<QString>(key);
        return m_failure ? Link() : parsedLink(key, text);
    }

    // Absence is fine, but a link that is present has to parse: an empty string is refused by
    // Link::parse and fails the document.
    std::optional<Link> optionalLink(QStringView key)
    {
        const std::optional<QString> text = optional<QString>(key);
        if (m_failure || !text)
            return std::nullopt;
        return parsedLink(key, *text);
    }

    // The value under `key` (undefined when missing) for a nested reader; nothing once failed.
    QJsonValue nested(QStringView key, bool mayBeAbsent)
    {
        if (m_failure)
            return {};
        const QJsonValue value = m_json.object().value(key);
        // A null counts as missing here. With mayBeAbsent set, the undefined or null value goes
        // back to the caller, which has to skip it itself.
        if (!mayBeAbsent && (value.isUndefined() || value.isNull()))
            m_failure = makeJsonError(JsonError::Kind::missingKey, m_json.path().key(key));
        return value;
    }

    const JsonPath& path() const { return m_json.path(); }
    bool failed() const { return m_failure.has_value(); }
    void refuse(JsonError error)
    {
        if (!m_failure)
            m_failure = std::move(error);
    }

private:
    // Runs right after each read, so an error reaches the shared slot before another reader can
    // record a later one.
    void keepError()
    {
        if (!m_json && !m_failure)
            m_failure = m_json.error();
    }

    Link parsedLink(QStringView key, const QString& text)
    {
        auto link = Link::parse(text);
        if (!link) {
            m_failure =
                makeJsonError(JsonError::Kind::invalidValue, m_json.path().key(key), QStringLiteral("expected a URL"));
            return Link();
        }
        return *link;
    }

    JsonObjectReader m_json;
    // A reference to the one slot in readDocument, which has to outlive each reader built on it.
    std::optional<DecodeError>& m_failure;
};

// The order of the reads decides which error is reported when several fields are wrong. After a
// failure the result is only partly filled, so the caller checks the slot before keeping it.
DesktopChannel::Release readRelease(const QJsonValue& value, const JsonPath& path, std::optional<DecodeError>& failure)
{
    FieldReader read(value, path, failure);
    DesktopChannel::Release release;
    release.version = read.required<QString>(u"version");
    release.build = read.required<qint64>(u"build");
    release.title = read.required<QString>(u"title");
    release.notes = read.required<QString>(u"notes");
    release.downloadURL = read.requiredLink(u"downloadURL");
    return release;
}

DesktopChannel::Releases readReleases(const QJsonValue& value, const JsonPath& path, const QStringList& platforms,
                                      std::optional<DecodeError>& failure)
{
    FieldReader read(value, path, failure);
    DesktopChannel::Releases releases;
    // Walks the known platforms and not the object's members, so a member with another name is
    // ignored, and a document listing "windows" before "macos" still gives macos first.
    for (const QString& platform : platforms) {
        const QJsonValue member = read.nested(platform, true);
        // A platform that is missing or null simply has no release, which is not an error.
        if (read.failed() || member.isUndefined() || member.isNull())
            continue;
        const JsonPath at = path.key(platform);
        DesktopChannel::Release release = readRelease(member, at, failure);
        // readRelease writes to the same slot, so this reader sees its failure too.
        if (!read.failed())
            releases.entries.append({platform, std::move(release)});
    }
    return releases;
}

DesktopChannel::Announcement readAnnouncement(const QJsonValue& value, const JsonPath& path,
                                              std::optional<DecodeError>& failure)
{
    FieldReader read(value, path, failure);
    DesktopChannel::Announcement announcement;
    announcement.id = read.required<QString>(u"id");
    announcement.platforms = read.required<QList<QString>>(u"platforms");
    announcement.title = read.required<QString>(u"title");
    announcement.body = read.required<QString>(u"body");
    announcement.url = read.optionalLink(u"url");
    announcement.startsAt = read.timestamp(u"startsAt");
    announcement.endsAt = read.timestamp(u"endsAt");
    announcement.minBuild = read.required<qint64>(u"minBuild");
    // Absent is kept distinct from 0, which obeysAnnouncementRule refuses when it is given.
    announcement.maxBuild = read.optional<qint64>(u"maxBuild");
    return announcement;
}

QList<DesktopChannel::Announcement> readAnnouncements(const QJsonValue& value, const JsonPath& path,
                                                      std::optional<DecodeError>& failure)
{
    QList<DesktopChannel::Announcement> announcements;
    // No reader guards this function, so it tests the slot itself. Otherwise the null that nested
    // gives after a failure would be reported as a wrong type, replacing the first error.
    if (failure)
        return announcements;
    if (!value.isArray()) {
        failure = makeJsonError(JsonError::Kind::wrongType, path, QStringLiteral("expected an array"));
        return announcements;
    }
    const QJsonArray array = value.toArray();
    // Stops after the first element that fails. That element is still appended, but the list is
    // dropped with the rest of the document.
    for (qsizetype index = 0; index < array.size() && !failure; ++index)
        announcements.append(readAnnouncement(array.at(index), path.index(index), failure));
    return announcements;
}

// Checks presence, types, timestamps and link syntax only; limits and relations between fields are
// left to obeysDocumentRules. Fields are read in a fixed order, so the same faulty document gives
// the same first error.
Result<DesktopChannel, DecodeError> readDocument(const QJsonValue& root, const DesktopChannelSettings& settings)
{
    std::optional<DecodeError> failure;
    const JsonPath path = JsonPath::root();
    FieldReader read(root, path, failure);
    DesktopChannel channel;
    channel.schemaVersion = read.required<qint64>(u"schemaVersion");
    channel.product = read.required<QString>(u"product");
    channel.revision = read.required<qint64>(u"revision");
    channel.publishedAt = read.timestamp(u"publishedAt");
    channel.expiresAt = read.timestamp(u"expiresAt");
    const QJsonValue releases = read.nested(u"releases", false);
    const JsonPath releasesPath = path.key(u"releases");
    channel.releases = read.failed() ? DesktopChannel::Releases()
                                     : readReleases(releases, releasesPath, settings.knownPlatforms(), failure);
    const QJsonValue announcements = read.nested(u"announcements", false);
    const JsonPath announcementsPath = path.key(u"announcements");
    channel.announcements = readAnnouncements(announcements, announcementsPath, failure);
    const QJsonValue advertising = read.nested(u"advertising", false);
    if (!read.failed()) {
        const JsonPath advertisingPath = path.key(u"advertising");
        FieldReader advertisingRead(advertising, advertisingPath, failure);
        channel.advertising.enabled = advertisingRead.required<bool>(u"enabled");
    }
    // One test is enough here, since after a failure the reads above do nothing and leave the slot
    // as it was.
    if (failure)
        return fail(std::move(*failure));
    return channel;
}

// Zero is refused, so an announcement's minBuild, which may be 0, has its own range test.
bool isBuildNumber(qint64 value)
{
    return value >= 1 && value <= maxBuildNumber;
}

// Accepts ASCII letters, digits, dot, underscore and hyphen: "spring-2.1" passes, "spring 2" fails
// at the space.
bool isAnnouncementID(const QString& id)
{
    for (QChar c : id) {
        const char16_t unit = c.unicode();
        const bool allowed = (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z')
            || (unit >= u'0' && unit <= u'9') || unit == u'.' || unit == u'_' || unit == u'-';
        if (!allowed)
            return false;
    }
    return !id.isEmpty();
}

bool obeysReleaseRule(const DesktopChannel::Release& release, const DesktopChannelSettings& settings)
{
    return DesktopChannel::parseReleaseVersion(release.version).has_value() && isBuildNumber(release.build)
        && DesktopChannel::isAllowedText(release.title, titleLimit)
        && DesktopChannel::isAllowedText(release.notes, notesLimit)
        && DesktopChannel::isAllowedURL(release.downloadURL, settings);
}

bool obeysPlatformsRule(const QStringList& platforms, const DesktopChannelSettings& settings)
{
    const QStringList known = settings.knownPlatforms();
    // A list longer than the known one must hold a repeat or an unknown name, so it is refused
    // early, which also keeps the loop below short.
    if (platforms.isEmpty() || platforms.size() > known.size())
        return false;
    for (qsizetype index = 0; index < platforms.size(); ++index) {
        // indexOf finds the first occurrence, so a repeat is caught at its second place: for
        // "macos", "macos" the entry at index 1 is found at 0.
        if (!known.contains(platforms.at(index)) || platforms.indexOf(platforms.at(index)) != index)
            return false;
    }
    return true;
}

// seenIDs is shared by the announcements of one document, so the call both tests an id and records
// it. Calling it twice for the same announcement with the same set would fail as a duplicate.
bool obeysAnnouncementRule(const DesktopChannel::Announcement& announcement, QSet<QString>& seenIDs,
                           const DesktopChannelSettings& settings)
{
    // The comparison is case-sensitive, so "News" and "news" are two ids.
    if (!DesktopChannel::isAllowedText(announcement.id, idLimit) || seenIDs.contains(announcement.id))
        return false;
    seenIDs.insert(announcement.id);
    if (!isAnnouncementID(announcement.id) || !obeysPlatformsRule(announcement.platforms, settings))
        return false;
    if (!DesktopChannel::isAllowedText(announcement.title, titleLimit)
        || !DesktopChannel::isAllowedText(announcement.body, bodyLimit))
        return false;
    if (announcement.url && !DesktopChannel::isAllowedURL(*announcement.url, settings))
        return false;
    // Strictly earlier, so a window of zero length is refused.
    if (!(announcement.startsAt < announcement.endsAt))
        return false;
    if (announcement.minBuild < 0 || announcement.minBuild > maxBuildNumber)
        return false;
    // A present maximum is a real build number (so 0 is refused even beside a minimum of 0).
    if (announcement.maxBuild
        && (*announcement.maxBuild < announcement.minBuild || !isBuildNumber(*announcement.maxBuild)))
        return false;
    return true;
}

bool obeysDocumentRules(const DesktopChannel& channel, const QDateTime& now, const DesktopChannelSettings& settings)
{
    if (channel.schemaVersion != 1 || channel.product != u"Lumavoce" || !isBuildNumber(channel.revision))
        return false;
    // With now at 12:00:00, a document published at 12:05:00 is accepted and one at 12:05:01 is
    // refused.
    if (channel.publishedAt > now.addSecs(allowedClockSkewSeconds))
        return false;
    if (!(channel.publishedAt < channel.expiresAt))
        return false;
    // Measured from publishedAt and not from now; a span of exactly 90 days passes.
    if (channel.expiresAt > channel.publishedAt.addSecs(maxDocumentSpanSeconds))
        return false;
    // A document that expires exactly at now is already refused, so the same bytes can pass at one
    // time and fail later.
    if (!(channel.expiresAt > now))
        return false;
    if (channel.announcements.size() > DesktopChannel::maxAnnouncements)
        return false;
    // Each release read is checked, not just the one for this build, so a bad entry for another
    // platform refuses the document here too.
    for (const DesktopChannel::PlatformRelease& entry : channel.releases.entries) {
        if (!obeysReleaseRule(entry.release, settings))
            return false;
    }
    QSet<QString> seenIDs;
    for (const DesktopChannel::Announcement& announcement : channel.announcements) {
        if (!obeysAnnouncementRule(announcement, seenIDs, settings))
            return false;
    }
    return true;
}

} // namespace

// Works in stages, each relying on the one before: size, JSON syntax, fields, then rules. The
// rules can therefore assume fields of the right type and timestamps that are valid.
Result<DesktopChannel, DecodeError> DesktopChannel::decodeValidated(QByteArrayView body, const QDateTime& now,
                                                                    const DesktopChannelSettings& settings)
{
    // A body of exactly maxBodyBytes is still accepted.
    if (body.isEmpty() || body.size() > maxBodyBytes)
        return fail(DecodeError(ValidationError::invalid));
    auto parsed = parseJson(body);
    if (!parsed)
        return fail(DecodeError(parsed.error()));
    auto channel = readDocument(*parsed, settings);
    // Passed on unchanged, so the caller learns which field failed. A broken rule below gives only
    // ValidationError::invalid, without saying which rule.
    if (!channel)
        return channel;
    if (!obeysDocumentRules(*channel, now, settings))
        return fail(DecodeError(ValidationError::invalid));
    return channel;
}

} // namespace lumavoce
