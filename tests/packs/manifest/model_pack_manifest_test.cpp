/*
 * Checks the rules for pack manifests, their JSON form, the receipts derived from them, and the
 * small progress, state and error values. Many tests start from validManifest() and change one
 * thing, so a refusal can be traced to that change. Validation results are compared as whole
 * message texts through failureMessage(), which means that rewording an error breaks these tests.
 * Receipts are tested in memory first and then through real files in a temporary folder.
 */
#include "packs/manifest/model_pack_manifest.h"
#include "packs/manifest/model_pack_receipt.h"
#include "packs/manifest/model_pack_state.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdint>
#include <limits>

using namespace lumavoce;

namespace {

// Both digests are 64 lower-case hexadecimal characters, the form validation accepts; the second
// is 16 characters repeated four times. They differ, so the two sample assets do too.
const QString digestA = QString(64, u'a');
const QString digestB = QStringLiteral("0123456789abcdef").repeated(4);

ModelPackAsset asset(const QString& path, qint64 bytes = 10, const QString& digest = digestA)
{
    return {path, bytes, digest, std::nullopt};
}

// The baseline has to pass validate() itself, or the cases that change one field would report the
// wrong error. It needs at least two different assets, because later tests index and swap the
// first two.
ModelPackManifest validManifest()
{
    ModelPackManifest manifest;
    manifest.id = QStringLiteral("kokoro-fr-FR");
    manifest.displayName = QStringLiteral("French");
    manifest.version = QStringLiteral("1.0.2");
    manifest.runtime = QStringLiteral("onnx-cpu");
    manifest.sourceRepository = QUrl(QStringLiteral("https://example.org/repo"));
    manifest.sourceRevision = QStringLiteral("0d1e2f");
    manifest.rightsStatus = ModelPackRightsStatus::approvedForDistribution;
    manifest.assets = {asset(QStringLiteral("Models/ff_siwis.bin")),
                       asset(QStringLiteral("Notices/LICENSE.txt"), 3, digestB)};
    manifest.licenses = {
        {QStringLiteral("Kokoro"), QStringLiteral("Apache-2.0"), QUrl(QStringLiteral("https://example.org/l")), true}};
    manifest.notes = QString();
    return manifest;
}

// Success becomes the text "ok", so a table can hold accepted and refused cases in the same
// expected column.
QString failureMessage(const ModelPackManifest& manifest)
{
    const auto status = manifest.validate();
    return status ? QStringLiteral("ok") : status.error().message();
}

// These prefixes separate the two kinds of refusal: a general manifest fault and an unsafe asset
// path. Each is followed by the detail, for example the path itself.
const QString invalid = QStringLiteral("The model pack manifest is invalid: ");
const QString unsafe = QStringLiteral("The model pack contains an unsafe path: ");

} // namespace

TEST(ModelPackManifestValidation, IdentifierVersionAndRevisionRules)
{
    struct Case {
        QString id, version, revision, expected;
    };
    const QString pathSafe = invalid + QStringLiteral("identifier and version must be path-safe");
    const QString revision = invalid + QStringLiteral("source revision is missing or unsafe");
    // Letters of any script shown here pass, and so does a combining accent after a letter, as in
    // "Cafe" plus U+0301. The same accent after a hyphen is refused, so a mark counts only
    // together with its base character. The revision cases cover ordinary, tab, newline and
    // ideographic (U+3000) spaces as well as both slashes.
    const Case cases[] = {
        {QStringLiteral("pack_1.A-b"), QStringLiteral("1.0"), QStringLiteral("abc123"), QStringLiteral("ok")},
        {QStringLiteral("日本語パック"), QStringLiteral(".."), QStringLiteral("abc"), QStringLiteral("ok")},
        {QStringLiteral("Голос"), QStringLiteral("v2"), QStringLiteral("abc"), QStringLiteral("ok")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("1"), QStringLiteral("abc"), QStringLiteral("ok")},
        {QStringLiteral("a b"), QStringLiteral("1"), QStringLiteral("abc"), pathSafe},
        {QStringLiteral("a/b"), QStringLiteral("1"), QStringLiteral("abc"), pathSafe},
        {QStringLiteral("a:b"), QStringLiteral("1"), QStringLiteral("abc"), pathSafe},
        {QStringLiteral("-\u0301"), QStringLiteral("1"), QStringLiteral("abc"), pathSafe},
        {QStringLiteral("pack"), QString(), QStringLiteral("abc"), pathSafe},
        {QStringLiteral("pack"), QStringLiteral("1"), QString(), revision},
        {QStringLiteral("pack"), QStringLiteral("1"), QStringLiteral("ab c"), revision},
        {QStringLiteral("pack"), QStringLiteral("1"), QStringLiteral("ab\tc"), revision},
        {QStringLiteral("pack"), QStringLiteral("1"), QStringLiteral("ab\nc"), revision},
        {QStringLiteral("pack"), QStringLiteral("1"), QStringLiteral("ab\u3000c"), revision},
        {QStringLiteral("pack"), QStringLiteral("1"), QStringLiteral("ab/c"), revision},
        {QStringLiteral("pack"), QStringLiteral("1"), QStringLiteral("ab\\c"), revision},
    };
    for (const Case& c : cases) {
        ModelPackManifest manifest = validManifest();
        manifest.id = c.id;
        manifest.version = c.version;
        manifest.sourceRevision = c.revision;
        EXPECT_EQ(failureMessage(manifest), c.expected) << c.id.toStdString() << " " << c.revision.toStdString();
    }
}

TEST(ModelPackManifestValidation, RelativePathRule)
{
    // Only the exact segments "." and ".." are special. A leading dot, as in ".hidden", or three
    // dots are ordinary names, and an accepted path has to come back unchanged.
    const QString accepted[] = {QStringLiteral("a"), QStringLiteral("Models/x.bin"), QStringLiteral(".hidden/.x"),
                                QStringLiteral("a/.../b"), QStringLiteral("Models/Japanese/UniDic/sys.dic")};
    for (const QString& path : accepted) {
        auto result = validatedRelativePath(path);
        ASSERT_TRUE(result) << path.toStdString();
        EXPECT_EQ(*result, path);
    }
    // The refusals cover empty segments (leading, doubled or trailing slash), dot segments,
    // backslashes and control characters, including NUL and DEL. "a/../b" is refused even though
    // it would resolve to a place inside the folder.
    const QString refused[] = {QString(),
                               QStringLiteral("/a"),
                               QStringLiteral("a//b"),
                               QStringLiteral("a/"),
                               QStringLiteral("."),
                               QStringLiteral(".."),
                               QStringLiteral("a/./b"),
                               QStringLiteral("a/../b"),
                               QStringLiteral("a\\b"),
                               QStringLiteral("a\\"),
                               QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"),
                               QStringLiteral("a\nb"),
                               QStringLiteral("a\x7f")};
    for (const QString& path : refused) {
        auto result = validatedRelativePath(path);
        ASSERT_FALSE(result) << path.toStdString();
        EXPECT_EQ(result.error(), ModelPackError::unsafeRelativePath(path));
        // The same path is tried again inside a manifest, to show that validate() applies this
        // rule too and reports it as an unsafe path, not as a general manifest fault.
        ModelPackManifest manifest = validManifest();
        manifest.assets[0].relativePath = path;
        EXPECT_EQ(failureMessage(manifest), unsafe + path);
    }
}

TEST(ModelPackManifestValidation, AssetChecksRunInOrderPerAsset)
{
    struct Case {
        const char* name;
        QList<ModelPackAsset> assets;
        QString expected;
    };
    // The largest byte count is valid alone, but adding a second asset of 1 byte takes the total
    // past the qint64 range. The sum therefore has to be checked before it is added up, since
    // signed overflow is undefined in C++.
    constexpr qint64 maximum = std::numeric_limits<qint64>::max();
    // Several cases contain two faults, and the expected text shows which is found first. In
    // "duplicate before negative" the second "a" also has size -1, yet the duplicate is reported.
    // In the last case the bad digest of "a" wins over the unsafe "/b", so one asset is checked
    // completely before the next one starts.
    const Case cases[] = {
        {"empty list", {}, invalid + QStringLiteral("no checksum-pinned assets are declared")},
        {"duplicate before negative", {asset("a"), asset("a", -1)}, invalid + QStringLiteral("duplicate asset path a")},
        {"unsafe before negative", {asset("a/../b", -1)}, unsafe + QStringLiteral("a/../b")},
        {"negative", {asset("a", -1)}, invalid + QStringLiteral("negative size for a")},
        {"overflow pair",
         {asset("a", maximum), asset("b", 1)},
         invalid + QStringLiteral("declared asset sizes overflow")},
        {"maximum alone", {asset("a", maximum)}, QStringLiteral("ok")},
        {"zero bytes", {asset("a", 0)}, QStringLiteral("ok")},
        {"digest 63", {asset("a", 1, QString(63, u'a'))}, invalid + QStringLiteral("invalid SHA-256 for a")},
        {"digest 65", {asset("a", 1, QString(65, u'a'))}, invalid + QStringLiteral("invalid SHA-256 for a")},
        {"digest upper",
         {asset("a", 1, QStringLiteral("A") + QString(63, u'a'))},
         invalid + QStringLiteral("invalid SHA-256 for a")},
        {"digest before later path",
         {asset("a", 1, QStringLiteral("xyz")), asset("/b")},
         invalid + QStringLiteral("invalid SHA-256 for a")},
    };
    for (const Case& c : cases) {
        ModelPackManifest manifest = validManifest();
        manifest.assets = c.assets;
        EXPECT_EQ(failureMessage(manifest), c.expected) << c.name;
    }
}

// A manifest that validates is not thereby allowed to be used. Rights are a separate question
// answered by allowsUse(), which accepts evaluationOnly and approvedForDistribution and refuses
// underReview and rejected.
TEST(ModelPackManifestValidation, RightsLicencesAndUrlsAreNotExamined)
{
    ModelPackManifest manifest = validManifest();
    manifest.rightsStatus = ModelPackRightsStatus::rejected;
    manifest.licenses.clear();
    manifest.sourceRepository = QUrl(QStringLiteral("ftp://user@host/x"));
    manifest.assets[0].remoteUrl = QUrl(QStringLiteral("http://plain.example/x"));
    EXPECT_TRUE(manifest.validate());
    EXPECT_FALSE(allowsUse(ModelPackRightsStatus::underReview));
    EXPECT_TRUE(allowsUse(ModelPackRightsStatus::evaluationOnly));
    EXPECT_TRUE(allowsUse(ModelPackRightsStatus::approvedForDistribution));
    EXPECT_FALSE(allowsUse(ModelPackRightsStatus::rejected));
}

TEST(ModelPackManifestJson, RoundTripAndOptionalRemoteUrl)
{
    ModelPackManifest manifest = validManifest();
    // Only the second asset gets a remote URL, so one round trip covers both the present and the
    // absent form.
    manifest.assets[1].remoteUrl = QUrl(QStringLiteral("https://example.org/a/b.txt"));
    const QByteArray json = QJsonDocument(toJson(manifest).toObject()).toJson();
    auto read = decodeJson<ModelPackManifest>(json);
    ASSERT_TRUE(read) << read.error().message().toStdString();
    EXPECT_EQ(*read, manifest);
    // An absent URL is written by leaving the key out, not as null.
    EXPECT_FALSE(toJson(read->assets[0]).toObject().contains(QStringLiteral("remoteURL")));
    EXPECT_EQ(toJson(read->assets[1]).toObject().value(QStringLiteral("remoteURL")).toString(),
              QStringLiteral("https://example.org/a/b.txt"));

    // An explicit null reads the same as a missing key, and writing the asset again drops it. The
    // digest "x" also shows that decoding checks only the shape of the data; the digest rule
    // belongs to validate().
    const QByteArray nullRemote = R"({"relativePath":"a","byteCount":1,"sha256":"x","remoteURL":null})";
    auto nullAsset = decodeJson<ModelPackAsset>(nullRemote);
    ASSERT_TRUE(nullAsset);
    EXPECT_FALSE(nullAsset->remoteUrl.has_value());
    EXPECT_FALSE(toJson(*nullAsset).toObject().contains(QStringLiteral("remoteURL")));
}

TEST(ModelPackManifestJson, ReadingRefusesMissingKeysWrongTypesAndUnknownStatus)
{
    const QJsonObject base = toJson(validManifest()).toObject();
    struct Case {
        const char* name;
        QString key;
        QJsonValue value; // undefined removes the key
        bool reads;
    };
    // Each case changes one key of a valid object. Status names must match exactly, including
    // case, and null is not accepted for notes, unlike for remoteURL. Unknown keys are ignored, so
    // a manifest with additional fields still reads.
    const Case cases[] = {
        {"no notes", QStringLiteral("notes"), QJsonValue(QJsonValue::Undefined), false},
        {"unknown status", QStringLiteral("rightsStatus"), QStringLiteral("approved"), false},
        {"status case", QStringLiteral("rightsStatus"), QStringLiteral("Rejected"), false},
        {"id not text", QStringLiteral("id"), 3, false},
        {"bad url", QStringLiteral("sourceRepository"), QStringLiteral("http://exa mple.org"), false},
        {"empty url", QStringLiteral("sourceRepository"), QString(), false},
        {"assets not array", QStringLiteral("assets"), QJsonObject(), false},
        {"null notes", QStringLiteral("notes"), QJsonValue(QJsonValue::Null), false},
        {"licence not object", QStringLiteral("licenses"), QJsonArray{1}, false},
        {"extra key", QStringLiteral("somethingElse"), true, true},
    };
    for (const Case& c : cases) {
        QJsonObject object = base;
        if (c.value.isUndefined())
            object.remove(c.key);
        else
            object.insert(c.key, c.value);
        EXPECT_EQ(bool(fromJson<ModelPackManifest>(QJsonValue(object))), c.reads) << c.name;
    }
    // Sizes must be whole numbers that fit in qint64: 1.5 is refused, and so is
    // 9223372036854775808, one above the maximum.
    const QByteArray fractionalSize = R"({"relativePath":"a","byteCount":1.5,"sha256":"x"})";
    EXPECT_FALSE(decodeJson<ModelPackAsset>(fractionalSize));
    const QByteArray hugeSize = R"({"relativePath":"a","byteCount":9223372036854775808,"sha256":"x"})";
    EXPECT_FALSE(decodeJson<ModelPackAsset>(hugeSize));
    // The maximum has to survive exactly. A double cannot hold 9223372036854775807 and would round
    // it up to the refused value above, so the number must not pass through floating point on the
    // way.
    const QByteArray maximumSize = R"({"relativePath":"a","byteCount":9223372036854775807,"sha256":"x"})";
    auto maximum = decodeJson<ModelPackAsset>(maximumSize);
    ASSERT_TRUE(maximum);
    EXPECT_EQ(maximum->byteCount, std::numeric_limits<qint64>::max());
    EXPECT_FALSE(decodeJson<ModelPackManifest>(QByteArray("{\"id\":")));
}

TEST(ModelPackReceipt, MatchingIgnoresOnlyInstalledAt)
{
    const ModelPackManifest manifest = validManifest();
    const ModelPackReceipt receipt = ModelPackReceipt::forManifest(manifest, QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(receipt.matches(manifest));

    ModelPackReceipt later = receipt;
    // The field is in seconds. Moving it leaves matches() true, while plain equality still tells
    // the two receipts apart.
    later.installedAt += 1000;
    EXPECT_TRUE(later.matches(manifest));
    EXPECT_NE(later, receipt);

    ModelPackReceipt reordered = receipt;
    // The same two assets in another order no longer match, so the comparison goes by position.
    std::swap(reordered.assets[0], reordered.assets[1]);
    EXPECT_FALSE(reordered.matches(manifest));

    // A remote URL on one side only is also a mismatch, although path, size and digest still
    // agree.
    ModelPackReceipt remote = receipt;
    remote.assets[0].remoteUrl = QUrl(QStringLiteral("https://example.org/x"));
    EXPECT_FALSE(remote.matches(manifest));

    ModelPackReceipt otherVersion = receipt;
    otherVersion.version = QStringLiteral("1.0.3");
    EXPECT_FALSE(otherVersion.matches(manifest));

    // Both sides spell the same word, one with U+00E9 and one with "e" plus U+0301. QString's own
    // equality would call them different, so matches() has to treat canonically equivalent
    // identifiers as equal.
    ModelPackReceipt decomposed = receipt;
    ModelPackManifest accented = manifest;
    accented.id = QStringLiteral("caf\u00e9");
    decomposed.manifestID = QStringLiteral("cafe\u0301");
    EXPECT_TRUE(decomposed.matches(accented));
}

TEST(ModelPackReceipt, CompactJsonRoundTripWithReferenceDateSeconds)
{
    // Receipt times count seconds from the start of 2001 in UTC: 1 minute and 40.5 seconds later
    // gives 100.5. That value is exact in binary, so the JSON text below can be searched for it.
    const QDateTime when = QDateTime::fromString(QStringLiteral("2001-01-01T00:01:40.5Z"), Qt::ISODateWithMs);
    const ModelPackReceipt receipt = ModelPackReceipt::forManifest(validManifest(), when);
    EXPECT_DOUBLE_EQ(receipt.installedAt, 100.5);
    EXPECT_EQ(receipt.installedAtTime(), when);
    const QByteArray json = receipt.encode();
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_TRUE(json.contains("\"installedAt\":100.5"));
    auto read = ModelPackReceipt::decode(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, receipt);
    EXPECT_EQ(ModelPackReceipt::fileName(QStringLiteral("piper-nl-NL")), QStringLiteral("piper-nl-NL.receipt.json"));

    // Trailing spaces are legal JSON, so only the size cap can cause this refusal. Padding by the
    // full cap puts the total above it whatever the length of the receipt.
    QByteArray padded = json;
    padded.append(QByteArray(ModelPackReceipt::maximumFileBytes, ' '));
    EXPECT_FALSE(ModelPackReceipt::decode(padded));
    QJsonObject dateText = toJson(receipt).toObject();
    dateText.insert(QStringLiteral("installedAt"), QStringLiteral("2024-01-01"));
    EXPECT_FALSE(fromJson<ModelPackReceipt>(QJsonValue(dateText)));

    // A time no clock can express reads, but names no point in time.
    for (const char* seconds : {"1e300", "-1e300", "9.3e15"}) {
        // The text replacement relies on "100.5" standing only in the time field. The value 9.3e15
        // lies just out of range: in milliseconds it is 9.3e18, above the qint64 maximum of about
        // 9.22e18. Such a receipt still decodes, so users of installedAtTime() have to check
        // isValid().
        QByteArray far = json;
        far.replace("100.5", seconds);
        auto farReceipt = ModelPackReceipt::decode(far);
        ASSERT_TRUE(farReceipt) << seconds;
        EXPECT_FALSE(farReceipt->installedAtTime().isValid()) << seconds;
    }
}

TEST(ModelPackProgressAndState, FractionAndEquality)
{
    using Phase = ModelPackProgressPhase;
    struct Case {
        Phase phase;
        qint64 done, total;
        double expected;
    };
    // The fraction stays between 0 and 1: 150 of 100 gives 1, and -5 of 100 gives 0. With no
    // positive total there is nothing to divide by, so the phase decides: complete gives 1 and
    // verifying gives 0.
    const Case cases[] = {{Phase::complete, 0, 0, 1.0},        {Phase::verifying, 0, 0, 0.0},
                          {Phase::downloading, 150, 100, 1.0}, {Phase::downloading, -5, 100, 0.0},
                          {Phase::downloading, 25, 100, 0.25}, {Phase::complete, 5, -1, 1.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ((ModelPackProgress{c.phase, c.done, c.total, std::nullopt}.fraction()), c.expected);
    EXPECT_EQ(ModelPackProgress{}, (ModelPackProgress{Phase::idle, 0, 0, std::nullopt}));

    EXPECT_EQ(ModelPackState::installed(QStringLiteral("1.0")), ModelPackState::installed(QStringLiteral("1.0")));
    EXPECT_NE(ModelPackState::installed(QStringLiteral("1.0")), ModelPackState::installed(QStringLiteral("1.1")));
    // The same text in a different kind of state is not equal, so both kind and text are compared.
    EXPECT_NE(ModelPackState::installed(QStringLiteral("1.0")), ModelPackState::failed(QStringLiteral("1.0")));
    EXPECT_NE(ModelPackState::notInstalled(), ModelPackState::installing());
}

TEST(ModelPackError, MessagesCarryTheirDetail)
{
    EXPECT_EQ(ModelPackError::missingSourceAsset(QStringLiteral("French")).message(),
              QStringLiteral("A required model asset is missing: French"));
    EXPECT_EQ(ModelPackError::checksumMismatch(QStringLiteral("Models/a")).message(),
              QStringLiteral("A model asset failed integrity verification: Models/a"));
    EXPECT_EQ(ModelPackError::receiptMismatch().message(),
              QStringLiteral("The installed voice pack does not match this reviewed manifest."));
    // Equality includes the kind of error, not just the detail "a" that both carry.
    EXPECT_NE(ModelPackError::checksumMismatch(QStringLiteral("a")),
              ModelPackError::unexpectedFileSize(QStringLiteral("a")));
}

TEST(ModelPackReceipt, FilesAreReadWithinTheCapWithoutLinks)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    // Reads and writes below go through this opened folder and an identifier, not through a full
    // path.
    auto folder = SafeDirectory::openRoot(temporary.path());
    ASSERT_TRUE(folder);
    const ModelPackReceipt receipt = ModelPackReceipt::forManifest(validManifest(), QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(receipt.write(*folder));
    auto read = ModelPackReceipt::read(*folder, receipt.manifestID);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, receipt);
    EXPECT_TRUE(read->matches(validManifest()));

    // Gives the kind of file error for an identifier. It falls back to ioFailure when the read
    // succeeds or fails with another error type, so ioFailure must not be used as an expected
    // value with this helper.
    const auto fileError = [&](const QString& id) {
        auto result = ModelPackReceipt::read(*folder, id);
        const auto* error = result ? nullptr : std::get_if<SafeFileError>(&result.error());
        return error ? error->kind : SafeFileError::Kind::ioFailure;
    };
    const QString path = temporary.path() + "/";
    {
        QFile large(path + "big.receipt.json");
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        large.write(QByteArray(ModelPackReceipt::maximumFileBytes + 1, ' '));
    }
    EXPECT_EQ(fileError("big"), SafeFileError::Kind::tooLarge);
    // The link points to the valid receipt written above, so following it would find a readable
    // file. The refusal therefore comes from the link itself.
    ASSERT_TRUE(QFile::link(path + receipt.manifestID + ".receipt.json", path + "linked.receipt.json"));
    EXPECT_EQ(fileError("linked"), SafeFileError::Kind::symbolicLink);
    EXPECT_EQ(fileError("absent"), SafeFileError::Kind::notFound);

    // Identifiers with a space or slash, or with no characters, give a ModelPackError instead of a
    // file error such as notFound. std::get would throw if the error held the other type.
    for (const QString& id : {QStringLiteral("a b"), QStringLiteral("a/b"), QString()}) {
        auto refused = ModelPackReceipt::read(*folder, id);
        ASSERT_FALSE(refused);
        EXPECT_EQ(std::get<ModelPackError>(refused.error()),
                  ModelPackError::invalidManifest(QStringLiteral("unsafe receipt identifier")));
    }
}
