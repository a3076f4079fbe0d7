#pragma once

// The release channel document: the maker's small JSON file that names the current release of
// each desktop platform and carries short, time-boxed announcements.
//
// A document is only ever read through DesktopChannel::decodeValidated, which accepts it when
// every rule holds and otherwise refuses it whole: nothing of a refused document is used or
// shown. The rule functions are public because the update controller compares versions and the
// announcement card checks a link again before it opens it.
//
// Thread contract: every function here is pure (it depends only on its arguments and the
// settings) and safe on any thread.

#include "foundation/json.h"
#include "foundation/result.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <optional>
#include <variant>

namespace lumavoce {

// Where the channel lives and which platform this build is. The build's own values come from
// the build settings; tests validate with others.
struct DesktopChannelSettings {
    QString host;        // lower case; every link must name exactly this host
    QString platformKey; // this build's member of "releases" and name in "platforms"

    static const DesktopChannelSettings& build();

    // A build without a host (the default) has no channel: it checks for nothing.
    bool hasHost() const { return !host.isEmpty(); }

    // "macos", "windows", then the platform key unless it is one of those two.
    QStringList knownPlatforms() const;
};

struct DesktopChannel {
    enum class ValidationError { invalid };
    // What decodeValidated refuses a document with: a broken rule, or the JSON reader's own
    // error (not JSON, a missing key, a wrong type, a link that does not parse).
    using DecodeError = std::variant<ValidationError, JsonError>;

    // A link as written in the document, with the URL it parses as. The link rule reads the
    // text as written, since QUrl normalises what it parses.
    struct Link {
        QString text;
        QUrl url;

        // Absent when the text is empty or is not a URL in QUrl's strict mode.
        static std::optional<Link> parse(const QString& text);
        bool operator==(const Link&) const = default;
    };

    struct Release {
        QString version;
        qint64 build = 0;
        QString title;
        QString notes;
        Link downloadURL;
        bool operator==(const Release&) const = default;
    };

    struct PlatformRelease {
        QString platform;
        Release release;
        bool operator==(const PlatformRelease&) const = default;
    };

    // The releases present, in the order of DesktopChannelSettings::knownPlatforms.
    struct Releases {
        QList<PlatformRelease> entries;

        const Release* find(QStringView platform) const;
        bool operator==(const Releases&) const = default;
    };

    struct Announcement {
        QString id;
        QStringList platforms;
        QString title;
        QString body;
        std::optional<Link> url;
        QDateTime startsAt;
        QDateTime endsAt;
        qint64 minBuild = 0;
        std::optional<qint64> maxBuild;
        bool operator==(const Announcement&) const = default;
    };

    struct Advertising {
        bool enabled = false;
        bool operator==(const Advertising&) const = default;
    };

    qint64 schemaVersion = 0;
    QString product;
    qint64 revision = 0;
    QDateTime publishedAt;
    QDateTime expiresAt;
    Releases releases;
    QList<Announcement> announcements;
    Advertising advertising;

    bool operator==(const DesktopChannel&) const = default;

    static constexpr qint64 maxBodyBytes = 65536;
    static constexpr qsizetype maxAnnouncements = 20;

    // Reads and validates a document against `now`. An empty or oversized body is refused
    // before it is parsed.
    static Result<DesktopChannel, DecodeError> decodeValidated(
        QByteArrayView body, const QDateTime& now,
        const DesktopChannelSettings& settings = DesktopChannelSettings::build());

    // The strict timestamp: "YYYY-MM-DDTHH:MM:SS" with an optional fraction of one to nine digits
    // and "Z", a real calendar date and clock time (no rollover). The fraction is kept to
    // milliseconds. The instant is in UTC.
    static Result<QDateTime, ValidationError> decodeStrictDate(const QString& text);

    // [major, minor, patch] of "M.m.p" (no leading zeros, each below 65536), else nothing.
    static std::optional<std::array<qint64, 3>> parseReleaseVersion(QStringView text);

    // True when the link is one the application may show and open: https on the channel host,
    // port 443 or none, no user, password, query or fragment, nothing hidden by encoding.
    static bool isAllowedURL(const Link& link,
                             const DesktopChannelSettings& settings = DesktopChannelSettings::build());
    static bool isAllowedURL(const QString& text,
                             const DesktopChannelSettings& settings = DesktopChannelSettings::build());

    // True when the text is not blank, holds at most `limit` UTF-16 units, no "<" or ">" and no
    // forbidden control character.
    static bool isAllowedText(const QString& text, qsizetype limit);
    // A control character other than tab, line feed and carriage return, or one of U+007F to U+009F.
    static bool containsDisallowedControlCharacter(const QString& text);
    // White space (as the text services define it), a line break or any control character.
    static bool containsWhitespaceOrNewline(const QString& text);

    // https://<channel host>/desktop/channel-v1.json, made once; empty when the build names no host.
    static const QUrl& defaultFeedURL();
};

} // namespace lumavoce
