/*
 * Reads pack manifests from JSON, writes them back, compares them and checks their rules. Decoding
 * covers the shape of the data: keys, types, known rights names and URL syntax. The rules about
 * identifiers, paths, sizes and digests are applied by validate(), which decoding does not call,
 * so a freshly decoded manifest still has to pass it. Texts compare by canonical equivalence and
 * URLs by their encoded form, the same form that is written to JSON.
 */
#include "packs/manifest/model_pack_manifest.h"

#include "packs/manifest/canonical_text.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace lumavoce {

namespace {

// Letters that Unicode counts as alphabetic although their category is a symbol: the
// circled and squared Latin letters.
bool isAlphabeticSymbol(char32_t c)
{
    // Without these ranges a letter such as Ⓐ (U+24B6) would be refused in identifiers, since
    // QChar does not class it as a letter.
    return (c >= 0x24B6 && c <= 0x24E9) || (c >= 0x1F130 && c <= 0x1F149) || (c >= 0x1F150 && c <= 0x1F169)
        || (c >= 0x1F170 && c <= 0x1F189);
}

// Needs a valid index. A surrogate pair is joined, so D83C DD70 gives U+1F170; an unpaired
// surrogate comes back as its own value.
char32_t firstScalar(const QString& text, qsizetype at)
{
    const QChar high = text.at(at);
    if (high.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(high, text.at(at + 1));
    return high.unicode();
}

bool containsScalarWhere(const QString& text, bool (*test)(char32_t))
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = firstScalar(text, i);
        if (test(c))
            return true;
        // A value above FFFF took two UTF-16 units, so the second one is skipped instead of being
        // tested as an unpaired surrogate.
        if (c > 0xFFFF)
            ++i;
    }
    return false;
}

bool isControl(char32_t c)
{
    // The plain space (0x20) lies just outside the range, so asset paths may contain spaces.
    return c < 0x20 || c == 0x7F;
}

bool isSpaceOrSeparator(char32_t c)
{
    // Stricter than the path test, because a source revision must be one unbroken word.
    return QChar::isSpace(c) || c == u'/' || c == u'\\';
}

bool isLowerHexDigest(const QString& text)
{
    // SHA-256 has 32 bytes, hence 64 hex digits. Capitals are refused, which leaves one accepted
    // spelling for a digest.
    if (text.size() != 64)
        return false;
    for (QChar c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool letter = c >= u'a' && c <= u'f';
        if (!digit && !letter)
            return false;
    }
    return true;
}

bool optionalUrlsEqual(const std::optional<QUrl>& a, const std::optional<QUrl>& b)
{
    // After this line both are present or both absent, so testing a alone is enough before both
    // are dereferenced.
    if (a.has_value() != b.has_value())
        return false;
    return !a || packurl::text(*a) == packurl::text(*b);
}

} // namespace

namespace packurl {

std::optional<QUrl> parse(const QString& text)
{
    // StrictMode rejects malformed text instead of repairing it. No scheme is demanded, so a
    // relative reference such as models/a.bin parses too.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}

QString text(const QUrl& url)
{
    // The encoded form serves both comparison and JSON, so two URLs that compare equal are also
    // written alike.
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QUrl> optional(JsonObjectReader& read, QStringView key)
{
    const std::optional<QString> text = read.optional<QString>(key);
    if (!text)
        return std::nullopt;
    auto url = parse(*text);
    // The empty result alone would look like an absent key, so the reader has to be told that a
    // text was there but unusable.
    if (!url)
        read.refuse(key, JsonError::Kind::invalidValue, QStringLiteral("not a URL"));
    return url;
}

QUrl required(JsonObjectReader& read, QStringView key)
{
    // The reader is tested first, so nothing more is looked up after an earlier error. A null
    // value counts as missing.
    const bool present = read.ok() && read.contains(key) && !read.object().value(key).isNull();
    if (!present) {
        (void)read.required<QString>(key); // records the missing key
        return QUrl();
    }
    // The empty URL is a placeholder for the failed case; callers must check the reader before
    // they use the object.
    return optional(read, key).value_or(QUrl());
}

} // namespace packurl

bool allowsUse(ModelPackRightsStatus status)
{
    // Evaluation is enough for use. Packs under review or rejected are refused.
    return status == ModelPackRightsStatus::evaluationOnly || status == ModelPackRightsStatus::approvedForDistribution;
}

bool ModelPackAsset::operator==(const ModelPackAsset& other) const
{
    return canonicallyEqual(relativePath, other.relativePath) && byteCount == other.byteCount
        && canonicallyEqual(sha256, other.sha256) && optionalUrlsEqual(remoteUrl, other.remoteUrl);
}

bool ModelPackLicense::operator==(const ModelPackLicense& other) const
{
    return canonicallyEqual(component, other.component) && canonicallyEqual(identifier, other.identifier)
        && packurl::text(sourceUrl) == packurl::text(other.sourceUrl) && noticeRequired == other.noticeRequired;
}

bool ModelPackManifest::operator==(const ModelPackManifest& other) const
{
    // The asset and license lists compare item by item in order, so the same assets listed in
    // another order make a different manifest.
    return canonicallyEqual(id, other.id) && canonicallyEqual(displayName, other.displayName)
        && canonicallyEqual(version, other.version) && canonicallyEqual(runtime, other.runtime)
        && packurl::text(sourceRepository) == packurl::text(other.sourceRepository)
        && canonicallyEqual(sourceRevision, other.sourceRevision) && rightsStatus == other.rightsStatus
        && assets == other.assets && licenses == other.licenses && canonicallyEqual(notes, other.notes);
}

bool isPathSafeIdentifier(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Walks user-visible characters, not UTF-16 units, so a letter with combining marks is judged
    // once, by its base letter.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder returns -1 when it has no further boundary. Taking the rest of the text as
        // the last character keeps the loop moving to its end.
        if (end <= start)
            end = text.size();
        const QStringView character = QStringView(text).mid(start, end - start);
        const char32_t first = firstScalar(text, start);
        // The whole character must be the mark: a hyphen followed by a combining accent matches
        // none of these, and its first scalar is no letter, so it is refused.
        const bool allowedMark = character == u"-" || character == u"_" || character == u".";
        if (!allowedMark && !QChar::isLetterOrNumber(first) && !isAlphabeticSymbol(first))
            return false;
        start = end;
    }
    return true;
}

Result<QString, ModelPackError> validatedRelativePath(const QString& path)
{
    const auto refuse = [&] { return fail(ModelPackError::unsafeRelativePath(path)); };
    // A leading slash would make the path absolute, and a backslash acts as a separator on
    // Windows, where it could hide extra pieces from the split below.
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\') || containsScalarWhere(path, isControl))
        return refuse();
    // Empty parts are kept so that they can be refused: a//b yields an empty middle piece and a/
    // an empty last one. Whole pieces are compared, so ..b is accepted while .. is not.
    const QStringList pieces = path.split(u'/', Qt::KeepEmptyParts);
    for (const QString& piece : pieces) {
        if (piece.isEmpty() || piece == u"." || piece == u"..")
            return refuse();
    }
    return pieces.join(u'/');
}

Status<ModelPackError> ModelPackManifest::validate() const
{
    // Checks stop at the first broken rule, so the error names one problem even if there are
    // several.
    if (!isPathSafeIdentifier(id) || !isPathSafeIdentifier(version))
        return fail(ModelPackError::invalidManifest(QStringLiteral("identifier and version must be path-safe")));
    if (sourceRevision.isEmpty() || containsScalarWhere(sourceRevision, isSpaceOrSeparator))
        return fail(ModelPackError::invalidManifest(QStringLiteral("source revision is missing or unsafe")));
    if (assets.isEmpty())
        return fail(ModelPackError::invalidManifest(QStringLiteral("no checksum-pinned assets are declared")));

    qint64 total = 0;
    QSet<QString> seen;
    for (const ModelPackAsset& asset : assets) {
        auto path = validatedRelativePath(asset.relativePath);
        if (!path)
            return path.failure();
        // Normalized so that two spellings of the same accented name count as duplicates, in line
        // with how assets compare.
        const QString key = asset.relativePath.normalized(QString::NormalizationForm_C);
        if (seen.contains(key))
            return fail(ModelPackError::invalidManifest(QStringLiteral("duplicate asset path ") + asset.relativePath));
        seen.insert(key);
        // Tested before the addition, so the total can only grow and overflow can happen in one
        // direction. A size of zero is allowed.
        if (asset.byteCount < 0)
            return fail(ModelPackError::invalidManifest(QStringLiteral("negative size for ") + asset.relativePath));
        // The total itself is not returned; it proves that the declared sizes can be summed in a
        // qint64. Sizes of 2^63-1 and 1 are each valid, but their sum is refused.
        if (__builtin_add_overflow(total, asset.byteCount, &total))
            return fail(ModelPackError::invalidManifest(QStringLiteral("declared asset sizes overflow")));
        if (!isLowerHexDigest(asset.sha256))
            return fail(ModelPackError::invalidManifest(QStringLiteral("invalid SHA-256 for ") + asset.relativePath));
    }
    return success();
}

namespace {
// Encoding and decoding share this table, so a name written by one is understood by the other. A
// new status needs a row here and a larger array size.
constexpr std::array<JsonCase<ModelPackRightsStatus>, 4> rightsCases{{
    {ModelPackRightsStatus::underReview, QLatin1StringView("underReview")},
    {ModelPackRightsStatus::evaluationOnly, QLatin1StringView("evaluationOnly")},
    {ModelPackRightsStatus::approvedForDistribution, QLatin1StringView("approvedForDistribution")},
    {ModelPackRightsStatus::rejected, QLatin1StringView("rejected")},
}};
} // namespace

QJsonValue JsonCoder<ModelPackRightsStatus>::encode(ModelPackRightsStatus value)
{
    return encodeJsonCase(value, rightsCases);
}

Result<ModelPackRightsStatus, JsonError> JsonCoder<ModelPackRightsStatus>::decode(const QJsonValue& value,
                                                                                  const JsonPath& path)
{
    return decodeJsonCase(value, path, rightsCases);
}

QJsonValue JsonCoder<ModelPackAsset>::encode(const ModelPackAsset& value)
{
    QJsonObject object;
    insertJson(object, u"relativePath", value.relativePath);
    insertJson(object, u"byteCount", value.byteCount);
    insertJson(object, u"sha256", value.sha256);
    // An absent URL leaves the key out altogether, which decoding reads back as absent.
    if (value.remoteUrl)
        insertJson(object, u"remoteURL", packurl::text(*value.remoteUrl));
    return object;
}

Result<ModelPackAsset, JsonError> JsonCoder<ModelPackAsset>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ModelPackAsset asset;
    // The fields are read one after another and the reader is asked once at the end. A half-filled
    // asset never leaves this function, because the error is returned in its place.
    asset.relativePath = read.required<QString>(u"relativePath");
    asset.byteCount = read.required<qint64>(u"byteCount");
    asset.sha256 = read.required<QString>(u"sha256");
    asset.remoteUrl = packurl::optional(read, u"remoteURL");
    if (!read)
        return fail(read.error());
    return asset;
}

QJsonValue JsonCoder<ModelPackLicense>::encode(const ModelPackLicense& value)
{
    QJsonObject object;
    insertJson(object, u"component", value.component);
    insertJson(object, u"identifier", value.identifier);
    insertJson(object, u"sourceURL", packurl::text(value.sourceUrl));
    insertJson(object, u"noticeRequired", value.noticeRequired);
    return object;
}

Result<ModelPackLicense, JsonError> JsonCoder<ModelPackLicense>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ModelPackLicense license;
    license.component = read.required<QString>(u"component");
    license.identifier = read.required<QString>(u"identifier");
    // A license must name its source, whereas an asset may lack a URL.
    license.sourceUrl = packurl::required(read, u"sourceURL");
    license.noticeRequired = read.required<bool>(u"noticeRequired");
    if (!read)
        return fail(read.error());
    return license;
}

QJsonValue JsonCoder<ModelPackManifest>::encode(const ModelPackManifest& value)
{
    QJsonObject object;
    insertJson(object, u"id", value.id);
    insertJson(object, u"displayName", value.displayName);
    insertJson(object, u"version", value.version);
    insertJson(object, u"runtime", value.runtime);
    insertJson(object, u"sourceRepository", packurl::text(value.sourceRepository));
    insertJson(object, u"sourceRevision", value.sourceRevision);
    // Goes through the rights coder above and is stored as a name, not as the enum's number.
    insertJson(object, u"rightsStatus", value.rightsStatus);
    insertJson(object, u"assets", value.assets);
    insertJson(object, u"licenses", value.licenses);
    insertJson(object, u"notes", value.notes);
    return object;
}

Result<ModelPackManifest, JsonError> JsonCoder<ModelPackManifest>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ModelPackManifest manifest;
    manifest.id = read.required<QString>(u"id");
    manifest.displayName = read.required<QString>(u"displayName");
    manifest.version = read.required<QString>(u"version");
    manifest.runtime = read.required<QString>(u"runtime");
    manifest.sourceRepository = packurl::required(read, u"sourceRepository");
    manifest.sourceRevision = read.required<QString>(u"sourceRevision");
    manifest.rightsStatus = read.required<ModelPackRightsStatus>(u"rightsStatus");
    // Goes through the asset coder for the list's items, so a bad field inside one asset makes the
    // whole manifest fail.
    manifest.assets = read.required<QList<ModelPackAsset>>(u"assets");
    manifest.licenses = read.required<QList<ModelPackLicense>>(u"licenses");
    manifest.notes = read.required<QString>(u"notes");
    if (!read)
        return fail(read.error());
    return manifest;
}

} // namespace lumavoce
