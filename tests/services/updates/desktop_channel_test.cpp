#include "services/updates/desktop_channel.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

using namespace lumavoce;

namespace {

const DesktopChannelSettings linuxBuild{QStringLiteral("channel.example.org"), QStringLiteral("linux")};
const DesktopChannelSettings macBuild{QStringLiteral("channel.example.org"), QStringLiteral("macos")};

const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

QString stamp(const QDateTime& instant)
{
    return instant.toString(Qt::ISODate);
}

QJsonObject release(qint64 build = 42)
{
    return QJsonObject{{"version", "1.4.0"},
                       {"build", build},
                       {"title", "Lumavoce 1.4"},
                       {"notes", "Faster start.\n\tBetter voices."},
                       {"downloadURL", "https://channel.example.org/download/1.4.0"}};
}

QJsonObject announcement(const QString& id = QStringLiteral("spring-2026"))
{
    return QJsonObject{{"id", id},
                       {"platforms", QJsonArray{"macos", "windows"}},
                       {"title", "New voices"},
                       {"body", "Two new voices are ready."},
                       {"url", "https://channel.example.org/news/voices"},
                       {"startsAt", stamp(now.addDays(-1))},
                       {"endsAt", stamp(now.addDays(10))},
                       {"minBuild", 0},
                       {"maxBuild", 100}};
}

QJsonObject document()
{
    return QJsonObject{{"schemaVersion", 1},
                       {"product", "Lumavoce"},
                       {"revision", 7},
                       {"publishedAt", stamp(now.addSecs(-3600))},
                       {"expiresAt", stamp(now.addDays(30))},
                       {"releases", QJsonObject{{"macos", release()}, {"windows", release()}}},
                       {"announcements", QJsonArray{announcement()}},
                       {"advertising", QJsonObject{{"enabled", true}}}};
}

QByteArray bytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

enum class Outcome { accepted, invalid, jsonError };

std::ostream& operator<<(std::ostream& out, Outcome outcome)
{
    const char* names[] = {"accepted", "invalid", "jsonError"};
    return out << names[int(outcome)];
}

Outcome outcomeOf(const QByteArray& body, const DesktopChannelSettings& settings = linuxBuild)
{
    const auto result = DesktopChannel::decodeValidated(body, now, settings);
    if (result)
        return Outcome::accepted;
    return std::holds_alternative<JsonError>(result.error()) ? Outcome::jsonError : Outcome::invalid;
}

Outcome outcomeOf(const QJsonObject& object, const DesktopChannelSettings& settings = linuxBuild)
{
    return outcomeOf(bytes(object), settings);
}

using Edit = std::function<void(QJsonObject&)>;

// Applies `edit` to the document's first announcement.
Edit onAnnouncement(std::function<void(QJsonObject&)> edit)
{
    return [edit](QJsonObject& doc) {
        QJsonArray list = doc["announcements"].toArray();
        QJsonObject first = list.at(0).toObject();
        edit(first);
        list[0] = first;
        doc["announcements"] = list;
    };
}

Edit onMacRelease(std::function<void(QJsonObject&)> edit)
{
    return [edit](QJsonObject& doc) {
        QJsonObject releases = doc["releases"].toObject();
        QJsonObject mac = releases["macos"].toObject();
        edit(mac);
        releases["macos"] = mac;
        doc["releases"] = releases;
    };
}

struct EditCase {
    const char* name;
    Edit edit;
    Outcome expected;
};

void expectEdits(const std::vector<EditCase>& cases, const DesktopChannelSettings& settings = linuxBuild)
{
    for (const EditCase& c : cases) {
        QJsonObject doc = document();
        c.edit(doc);
        EXPECT_EQ(outcomeOf(doc, settings), c.expected) << c.name;
    }
}

} // namespace

TEST(DesktopChannelDocument, ValidDocumentReadsEveryField)
{
    const auto result = DesktopChannel::decodeValidated(bytes(document()), now, linuxBuild);
    ASSERT_TRUE(result);
    const DesktopChannel& channel = *result;
    EXPECT_EQ(channel.revision, 7);
    EXPECT_EQ(channel.publishedAt, now.addSecs(-3600));
    ASSERT_EQ(channel.releases.entries.size(), 2);
    EXPECT_EQ(channel.releases.entries[0].platform, u"macos");
    ASSERT_NE(channel.releases.find(u"windows"), nullptr);
    EXPECT_EQ(channel.releases.find(u"linux"), nullptr);
    EXPECT_EQ(channel.releases.find(u"macos")->downloadURL.text, u"https://channel.example.org/download/1.4.0");
    ASSERT_EQ(channel.announcements.size(), 1);
    EXPECT_EQ(channel.announcements[0].maxBuild, 100);
    EXPECT_EQ(channel.announcements[0].platforms, QStringList({"macos", "windows"}));
    EXPECT_TRUE(channel.advertising.enabled);
}

TEST(DesktopChannelDocument, BodySizeIsCheckedBeforeParsing)
{
    EXPECT_EQ(outcomeOf(QByteArray()), Outcome::invalid);
    // Not JSON at all, yet refused by its size and not by the reader.
    EXPECT_EQ(outcomeOf(QByteArray(65537, 'x')), Outcome::invalid);
    EXPECT_EQ(outcomeOf(QByteArray(100, 'x')), Outcome::jsonError);

    // A valid document padded with an unknown key to exactly the cap, then one byte over it.
    QJsonObject doc = document();
    doc["padding"] = QString();
    const qsizetype missing = DesktopChannel::maxBodyBytes - bytes(doc).size();
    doc["padding"] = QString(missing, u'p');
    ASSERT_EQ(bytes(doc).size(), DesktopChannel::maxBodyBytes);
    EXPECT_EQ(outcomeOf(doc), Outcome::accepted);
    doc["padding"] = QString(missing + 1, u'p');
    EXPECT_EQ(outcomeOf(doc), Outcome::invalid);
}

TEST(DesktopChannelDocument, DocumentRules)
{
    const auto set = [](const char* key, QJsonValue value) { return [=](QJsonObject& d) { d[key] = value; }; };
    const auto drop = [](const char* key) { return [=](QJsonObject& d) { d.remove(key); }; };
    const auto releases = [](QJsonObject value) { return [=](QJsonObject& d) { d["releases"] = value; }; };
    expectEdits({
        {"schema 2", set("schemaVersion", 2), Outcome::invalid},
        {"product case", set("product", "lumavoce"), Outcome::invalid},
        {"revision 0", set("revision", 0), Outcome::invalid},
        {"revision 2^31", set("revision", qint64(2147483648)), Outcome::invalid},
        {"revision 2^31-1", set("revision", qint64(2147483647)), Outcome::accepted},
        {"revision as text", set("revision", "7"), Outcome::jsonError},
        {"revision 3.5", set("revision", 3.5), Outcome::jsonError},
        {"revision 2^64", [](QJsonObject& d) { d["revision"] = 18446744073709551616.0; }, Outcome::jsonError},
        {"no releases key", drop("releases"), Outcome::jsonError},
        {"no advertising key", drop("advertising"), Outcome::jsonError},
        {"advertising off", set("advertising", QJsonObject{{"enabled", false}}), Outcome::accepted},
        {"advertising as text", set("advertising", QJsonObject{{"enabled", "no"}}), Outcome::jsonError},
        {"empty releases", releases({}), Outcome::accepted},
        {"null release", releases({{"macos", QJsonValue::Null}}), Outcome::accepted},
        {"bad windows beside good macos", releases({{"macos", release()}, {"windows", release(0)}}), Outcome::invalid},
        {"bad linux release", releases({{"linux", release(0)}}), Outcome::invalid},
        {"release without notes", releases({{"macos", QJsonObject{{"version", "1.0.0"}}}}), Outcome::jsonError},
        {"20 announcements",
         [](QJsonObject& d) {
             QJsonArray list;
             for (int i = 0; i < 20; ++i)
                 list.append(announcement(QStringLiteral("a%1").arg(i)));
             d["announcements"] = list;
         },
         Outcome::accepted},
        {"21 announcements",
         [](QJsonObject& d) {
             QJsonArray list;
             for (int i = 0; i < 21; ++i)
                 list.append(announcement(QStringLiteral("a%1").arg(i)));
             d["announcements"] = list;
         },
         Outcome::invalid},
        {"no announcements", set("announcements", QJsonArray()), Outcome::accepted},
        {"unknown keys everywhere",
         [](QJsonObject& d) {
             d["extra"] = QJsonArray{1, 2};
             onMacRelease([](QJsonObject& r) { r["extra"] = "x"; })(d);
             onAnnouncement([](QJsonObject& a) { a["extra"] = QJsonObject{{"y", 1}}; })(d);
             QJsonObject ad = d["advertising"].toObject();
             ad["extra"] = true;
             d["advertising"] = ad;
             QJsonObject releases = d["releases"].toObject();
             releases["beos"] = release(0);
             d["releases"] = releases;
         },
         Outcome::accepted},
    });
}

TEST(DesktopChannelDocument, IntegralNumberWithFractionReadsAsInteger)
{
    QByteArray body = bytes(document());
    body.replace("\"revision\":7", "\"revision\":7.0");
    ASSERT_TRUE(body.contains("7.0"));
    const auto result = DesktopChannel::decodeValidated(body, now, linuxBuild);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->revision, 7);
}

TEST(DesktopChannelDocument, TimeWindowAgainstNow)
{
    const auto times = [](QDateTime published, QDateTime expires) {
        return [=](QJsonObject& d) {
            d["publishedAt"] = stamp(published);
            d["expiresAt"] = stamp(expires);
        };
    };
    expectEdits({
        {"published 300 s ahead", times(now.addSecs(300), now.addDays(1)), Outcome::accepted},
        {"published 301 s ahead", times(now.addSecs(301), now.addDays(1)), Outcome::invalid},
        {"expires now", times(now.addDays(-1), now), Outcome::invalid},
        {"expires a second later", times(now.addDays(-1), now.addSecs(1)), Outcome::accepted},
        {"span of 90 days", times(now.addSecs(-3600), now.addSecs(-3600 + 7776000)), Outcome::accepted},
        {"span a second longer", times(now.addSecs(-3600), now.addSecs(-3600 + 7776001)), Outcome::invalid},
        {"published equals expires", times(now.addSecs(60), now.addSecs(60)), Outcome::invalid},
        {"timestamp as number", [](QJsonObject& d) { d["publishedAt"] = 1700000000; }, Outcome::jsonError},
        {"rolled-over timestamp", [](QJsonObject& d) { d["publishedAt"] = "2026-02-29T00:00:00Z"; }, Outcome::invalid},
    });
}

TEST(DesktopChannelDocument, StrictTimestamps)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"2024-02-29T00:00:00Z", true},
        {"2026-01-02T03:04:05.123Z", true},
        {"2026-01-02T03:04:05.1Z", true},
        {"2026-01-02T03:04:05.123456789Z", true},
        {"2025-02-29T00:00:00Z", false},
        {"2026-04-31T00:00:00Z", false},
        {"2026-13-01T00:00:00Z", false},
        {"2026-01-01T24:00:00Z", false},
        {"2026-01-01T23:60:00Z", false},
        {"2026-01-01T23:59:60Z", false},
        {"2026-01-01t00:00:00Z", false},
        {"2026-01-01T00:00:00z", false},
        {"2026-01-01T00:00:00+00:00", false},
        {"2026-01-01 00:00:00Z", false},
        {"2026-01-01T00:00:00.1234567890Z", false},
        {"2026-01-01T00:00:00.Z", false},
        {"2026-1-01T00:00:00Z", false},
        {"0000-01-01T00:00:00Z", false},
        {"2026-01-01T00:00:00Z ", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopChannel::decodeStrictDate(QString::fromLatin1(c.text)).hasValue(), c.accepted) << c.text;

    const auto fraction = DesktopChannel::decodeStrictDate(QStringLiteral("2026-01-02T03:04:05.987654321Z"));
    ASSERT_TRUE(fraction);
    EXPECT_EQ(*fraction, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 987), Qt::UTC));
}

TEST(DesktopChannelDocument, ReleaseVersions)
{
    using Version = std::array<qint64, 3>;
    EXPECT_EQ(DesktopChannel::parseReleaseVersion(u"0.0.0"), Version({0, 0, 0}));
    EXPECT_EQ(DesktopChannel::parseReleaseVersion(u"65535.65535.65535"), Version({65535, 65535, 65535}));
    EXPECT_EQ(DesktopChannel::parseReleaseVersion(u"10.2.31"), Version({10, 2, 31}));
    const char* refused[] = {"65536.0.0",
                             "1.02.3",
                             "1.2",
                             "1.2.3.4",
                             "v1.2.3",
                             "1.2.3 ",
                             "1..3",
                             "1.2.-3",
                             "1.2.+3",
                             "1.2.３",
                             "99999999999999999999.0.0",
                             ""};
    for (const char* text : refused)
        EXPECT_FALSE(DesktopChannel::parseReleaseVersion(QString::fromUtf8(text))) << text;
    // 33 characters, made of what would otherwise be a valid version.
    const QString tooLong = QStringLiteral("1.2.") + QString(29, u'0').replace(0, 1, u'1');
    ASSERT_EQ(tooLong.size(), 33);
    EXPECT_FALSE(DesktopChannel::parseReleaseVersion(tooLong));
    expectEdits({{"leading zero in a release", onMacRelease([](QJsonObject& r) { r["version"] = "1.02.3"; }),
                  Outcome::invalid}});
}

TEST(DesktopChannelDocument, TextRule)
{
    const QString astral = QString::fromUcs4(U"\U0001F600");
    struct Case {
        QString text;
        qsizetype limit;
        bool allowed;
    };
    const Case cases[] = {
        {QStringLiteral("   "), 120, false},
        {QStringLiteral("\u3000\u00A0"), 120, false},
        {QStringLiteral("a < b"), 120, false},
        {QStringLiteral("a > b"), 120, false},
        {QStringLiteral("bell\u0007"), 120, false},
        {QStringLiteral("next\u0085line"), 120, false},
        {QStringLiteral("delete\u007F"), 120, false},
        {QStringLiteral("line\none\r\n\ttab"), 2000, true},
        {QString(120, u'x'), 120, true},
        {QString(121, u'x'), 120, false},
        // 120 characters, 121 UTF-16 units.
        {QString(119, u'x') + astral, 120, false},
        {QString(118, u'x') + astral, 120, true},
        {QString(1, QChar(0xD800)) + QStringLiteral("x"), 120, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopChannel::isAllowedText(c.text, c.limit), c.allowed) << c.text.toStdString();

    EXPECT_TRUE(DesktopChannel::containsWhitespaceOrNewline(QStringLiteral("a\tb")));
    EXPECT_TRUE(DesktopChannel::containsWhitespaceOrNewline(QStringLiteral("a\u3000b")));
    EXPECT_TRUE(DesktopChannel::containsWhitespaceOrNewline(QStringLiteral("a\u0090b")));
    EXPECT_FALSE(DesktopChannel::containsWhitespaceOrNewline(QStringLiteral("a\u200Bb")));
    EXPECT_FALSE(DesktopChannel::containsDisallowedControlCharacter(QStringLiteral("a\tb\r\n")));
    EXPECT_TRUE(DesktopChannel::containsDisallowedControlCharacter(QStringLiteral("a\u009Fb")));

    expectEdits({
        {"title of spaces", onMacRelease([](QJsonObject& r) { r["title"] = "   "; }), Outcome::invalid},
        {"notes of 4001 units", onMacRelease([](QJsonObject& r) { r["notes"] = QString(4001, u'n'); }),
         Outcome::invalid},
        {"notes of 4000 units", onMacRelease([](QJsonObject& r) { r["notes"] = QString(4000, u'n'); }),
         Outcome::accepted},
    });
}

TEST(DesktopChannelDocument, LinkRule)
{
    struct Case {
        const char* text;
        bool allowed;
    };
    const Case cases[] = {
        {"https://channel.example.org/download/1.4.0", true},
        {"HTTPS://CHANNEL.EXAMPLE.ORG/download", true},
        {"https://channel.example.org:443/download", true},
        {"https://channel.example.org", true},
        {"https://channel.example.org/caf%C3%A9", true},
        {"http://channel.example.org/download", false},
        {"https://other.example.org/download", false},
        {"https://www.channel.example.org/download", false},
        {"https://channel.example.org.evil.test/download", false},
        {"https://channel.example.org:8443/download", false},
        {"https://channel.example.org/download?", false},
        {"https://channel.example.org/download?a=1", false},
        {"https://channel.example.org/download#part", false},
        {"https://user@channel.example.org/download", false},
        {"https://user:secret@channel.example.org/download", false},
        {"https://channel.example.org/a%20b", false},
        {"https://channel.example.org/a%0Ab", false},
        {"https://channel.example.org/a%E2%80%83b", false},
        {"https://channel.example.org/download%25", false},
        {"https://channel.example.org/%25zz", false},
        {"https://channel.example.org/%FF", false},
        {"https://channel.example.org/a%5Cb", false},
        {"https://channel.example.org/a\\b", false},
        {"https://channel.example.org/a b", false},
        {"//channel.example.org/download", false},
        {"/download", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopChannel::isAllowedURL(QString::fromUtf8(c.text), linuxBuild), c.allowed) << c.text;

    const QString base = QStringLiteral("https://channel.example.org/");
    EXPECT_TRUE(DesktopChannel::isAllowedURL(base + QString(2048 - base.size(), u'a'), linuxBuild));
    EXPECT_FALSE(DesktopChannel::isAllowedURL(base + QString(2049 - base.size(), u'a'), linuxBuild));

    expectEdits({
        {"announcement link to another host", onAnnouncement([](QJsonObject& a) { a["url"] = "https://example.net/"; }),
         Outcome::invalid},
        {"download link that is no URL", onMacRelease([](QJsonObject& r) { r["downloadURL"] = "https://a b/%zz"; }),
         Outcome::jsonError},
    });
}

TEST(DesktopChannelDocument, AnnouncementRules)
{
    const auto field = [](const char* key, QJsonValue value) {
        return onAnnouncement([=](QJsonObject& a) { a[key] = value; });
    };
    const auto remove = [](const char* key) { return onAnnouncement([=](QJsonObject& a) { a.remove(key); }); };
    const auto twice = [](QJsonObject& d) {
        d["announcements"] = QJsonArray{announcement(QStringLiteral("same")), announcement(QStringLiteral("same"))};
    };
    const auto caseApart = [](QJsonObject& d) {
        d["announcements"] = QJsonArray{announcement(QStringLiteral("Same")), announcement(QStringLiteral("same"))};
    };
    expectEdits({
        {"repeated id", twice, Outcome::invalid},
        {"ids apart by case", caseApart, Outcome::accepted},
        {"id of every allowed kind", field("id", "Spring_2026.v-1"), Outcome::accepted},
        {"id with a space", field("id", "spring 2026"), Outcome::invalid},
        {"id of 100", field("id", QString(100, u'i')), Outcome::accepted},
        {"id of 101", field("id", QString(101, u'i')), Outcome::invalid},
        {"no platforms", field("platforms", QJsonArray()), Outcome::invalid},
        {"macos twice", field("platforms", QJsonArray{"macos", "macos"}), Outcome::invalid},
        {"capitalised", field("platforms", QJsonArray{"macOS"}), Outcome::invalid},
        {"unknown platform", field("platforms", QJsonArray{"beos"}), Outcome::invalid},
        {"windows only", field("platforms", QJsonArray{"windows"}), Outcome::accepted},
        {"linux", field("platforms", QJsonArray{"linux"}), Outcome::accepted},
        {"linux twice", field("platforms", QJsonArray{"linux", "linux"}), Outcome::invalid},
        {"all three", field("platforms", QJsonArray{"linux", "windows", "macos"}), Outcome::accepted},
        {"platform as number", field("platforms", QJsonArray{1}), Outcome::jsonError},
        {"starts at end", field("startsAt", stamp(now.addDays(10))), Outcome::invalid},
        {"minBuild -1", field("minBuild", -1), Outcome::invalid},
        {"maxBuild 0 beside minBuild 0", field("maxBuild", 0), Outcome::invalid},
        {"maxBuild below minBuild", onAnnouncement([](QJsonObject& a) {
             a["minBuild"] = 6;
             a["maxBuild"] = 5;
         }),
         Outcome::invalid},
        {"maxBuild equals minBuild", onAnnouncement([](QJsonObject& a) {
             a["minBuild"] = 5;
             a["maxBuild"] = 5;
         }),
         Outcome::accepted},
        {"maxBuild 2^31", field("maxBuild", qint64(2147483648)), Outcome::invalid},
        {"no maxBuild", remove("maxBuild"), Outcome::accepted},
        {"null maxBuild", field("maxBuild", QJsonValue::Null), Outcome::accepted},
        {"no url", remove("url"), Outcome::accepted},
        {"null url", field("url", QJsonValue::Null), Outcome::accepted},
        {"body with markup", field("body", "<b>bold</b>"), Outcome::invalid},
        {"no body", remove("body"), Outcome::jsonError},
    });
}

TEST(DesktopChannelDocument, PlatformKeyDecidesTheKnownPlatforms)
{
    QJsonObject doc = document();
    doc["releases"] = QJsonObject{{"linux", release(9)}};
    const auto onLinux = DesktopChannel::decodeValidated(bytes(doc), now, linuxBuild);
    ASSERT_TRUE(onLinux);
    ASSERT_NE(onLinux->releases.find(u"linux"), nullptr);
    EXPECT_EQ(onLinux->releases.find(u"linux")->build, 9);

    // With the key "macos" the platforms are exactly macos and windows: a "linux" member is an
    // unknown key, and "linux" is no platform of an announcement.
    doc["releases"] = QJsonObject{{"linux", release(0)}};
    const auto onMac = DesktopChannel::decodeValidated(bytes(doc), now, macBuild);
    ASSERT_TRUE(onMac);
    EXPECT_TRUE(onMac->releases.entries.isEmpty());
    expectEdits({{"linux on a mac build", onAnnouncement([](QJsonObject& a) { a["platforms"] = QJsonArray{"linux"}; }),
                  Outcome::invalid}},
                macBuild);
}

// A build that names no channel host (the default) has no address at all.
TEST(DesktopChannelDocument, DefaultFeedAddress)
{
    const QUrl& url = DesktopChannel::defaultFeedURL();
    if (!DesktopChannelSettings::build().hasHost()) {
        EXPECT_TRUE(url.isEmpty());
        return;
    }
    EXPECT_EQ(url.scheme(), u"https");
    EXPECT_EQ(url.host(), DesktopChannelSettings::build().host);
    EXPECT_EQ(url.path(), u"/desktop/channel-v1.json");
    EXPECT_EQ(url.port(), -1);
    EXPECT_FALSE(url.hasQuery());
    EXPECT_TRUE(DesktopChannel::isAllowedURL(url.toString()));
}
