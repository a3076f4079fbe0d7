#include "packs/manifest/model_pack_manifest.h"

#include "packs/manifest/canonical_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QVariant>

namespace lumavoce {

namespace {

// Letters that Unicode counts as alphabetic although their category is a symbol: the
// circled and squared Latin letters.
bool isAlphabeticSymbol(char32_t c)
{
    return (c >= 0x24B6 && c <= 0x24E9) || (c >= 0x1F130 && c <= 0x1F149) || (c >= 0x1F150 && c <= 0x1F169)
        || (c >= 0x1F170 && c <= 0x1F189);
}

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
        if (c > 0xFFFF)
            ++i;
    }
    return false;
}

bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7F;
}

bool isSpaceOrSeparator(char32_t c)
{
    return QChar::isSpace(c) || c == u'/' || c == u'\\';
}

bool isLowerHexDigest(const QString& text)
{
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
    if (a.has_value() != b.has_value())
        return false;
    return !a || packjson::urlText(*a) == packjson::urlText(*b);
}

template<class T>
Result<QList<T>, PackJsonError> readList(const QJsonObject& object, const QString& key)
{
    auto value = packjson::required(object, key);
    if (!value)
        return value.failure();
    if (!value->isArray())
        return fail(PackJsonError{QStringLiteral("\"%1\" is not an array").arg(key)});
    QList<T> items;
    const QJsonArray array = value->toArray();
    items.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto item = T::fromJson(array.at(i));
        if (!item)
            return fail(PackJsonError{QStringLiteral("%1[%2]: %3").arg(key).arg(i).arg(item.error().reason)});
        items.append(std::move(*item));
    }
    return items;
}

template<class T>
QJsonArray writeList(const QList<T>& items)
{
    QJsonArray array;
    for (const T& item : items)
        array.append(item.toJson());
    return array;
}

} // namespace

namespace packjson {

Result<QJsonValue, PackJsonError> required(const QJsonObject& object, const QString& key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        return fail(PackJsonError{QStringLiteral("missing key \"%1\"").arg(key)});
    return QJsonValue(found.value());
}

Result<QString, PackJsonError> requiredString(const QJsonObject& object, const QString& key)
{
    auto value = required(object, key);
    if (!value)
        return value.failure();
    if (!value->isString())
        return fail(PackJsonError{QStringLiteral("\"%1\" is not a string").arg(key)});
    return value->toString();
}

Result<std::int64_t, PackJsonError> requiredInteger(const QJsonObject& object, const QString& key)
{
    auto value = required(object, key);
    if (!value)
        return value.failure();
    // QJsonValue keeps numbers that are whole and fit 64 bits as integers; a fraction or a
    // number beyond the range stays a double and is not an integer of this field's type.
    const QVariant number = value->toVariant();
    if (!value->isDouble() || number.typeId() != QMetaType::LongLong)
        return fail(PackJsonError{QStringLiteral("\"%1\" is not a 64-bit integer").arg(key)});
    return std::int64_t(number.toLongLong());
}

Result<double, PackJsonError> requiredNumber(const QJsonObject& object, const QString& key)
{
    auto value = required(object, key);
    if (!value)
        return value.failure();
    if (!value->isDouble())
        return fail(PackJsonError{QStringLiteral("\"%1\" is not a number").arg(key)});
    return value->toDouble();
}

Result<bool, PackJsonError> requiredBool(const QJsonObject& object, const QString& key)
{
    auto value = required(object, key);
    if (!value)
        return value.failure();
    if (!value->isBool())
        return fail(PackJsonError{QStringLiteral("\"%1\" is not a Boolean").arg(key)});
    return value->toBool();
}

Result<QUrl, PackJsonError> url(const QJsonValue& value, const QString& key)
{
    if (!value.isString())
        return fail(PackJsonError{QStringLiteral("\"%1\" is not a string").arg(key)});
    const QString text = value.toString();
    const QUrl parsed(text, QUrl::StrictMode);
    if (text.isEmpty() || !parsed.isValid())
        return fail(PackJsonError{QStringLiteral("\"%1\" is not a URL").arg(key)});
    return parsed;
}

Result<QJsonObject, PackJsonError> parseObject(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(PackJsonError{QStringLiteral("malformed JSON at offset %1: %2").arg(error.offset).arg(error.errorString())});
    if (!document.isObject())
        return fail(PackJsonError{QStringLiteral("the JSON text is not an object")});
    return document.object();
}

QString urlText(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace packjson

bool allowsUse(ModelPackRightsStatus status)
{
    return status == ModelPackRightsStatus::evaluationOnly || status == ModelPackRightsStatus::approvedForDistribution;
}

QString toJsonText(ModelPackRightsStatus status)
{
    switch (status) {
    case ModelPackRightsStatus::underReview:
        return QStringLiteral("underReview");
    case ModelPackRightsStatus::evaluationOnly:
        return QStringLiteral("evaluationOnly");
    case ModelPackRightsStatus::approvedForDistribution:
        return QStringLiteral("approvedForDistribution");
    case ModelPackRightsStatus::rejected:
        return QStringLiteral("rejected");
    }
    return {};
}

std::optional<ModelPackRightsStatus> rightsStatusFromJsonText(const QString& text)
{
    for (auto status : {ModelPackRightsStatus::underReview, ModelPackRightsStatus::evaluationOnly,
                        ModelPackRightsStatus::approvedForDistribution, ModelPackRightsStatus::rejected}) {
        if (text == toJsonText(status))
            return status;
    }
    return std::nullopt;
}

bool ModelPackAsset::operator==(const ModelPackAsset& other) const
{
    return canonicallyEqual(relativePath, other.relativePath) && byteCount == other.byteCount
        && canonicallyEqual(sha256, other.sha256) && optionalUrlsEqual(remoteUrl, other.remoteUrl);
}

Result<ModelPackAsset, PackJsonError> ModelPackAsset::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return fail(PackJsonError{QStringLiteral("an asset is not an object")});
    const QJsonObject object = value.toObject();
    ModelPackAsset asset;
    auto path = packjson::requiredString(object, QStringLiteral("relativePath"));
    if (!path)
        return path.failure();
    auto bytes = packjson::requiredInteger(object, QStringLiteral("byteCount"));
    if (!bytes)
        return bytes.failure();
    auto digest = packjson::requiredString(object, QStringLiteral("sha256"));
    if (!digest)
        return digest.failure();
    asset.relativePath = *path;
    asset.byteCount = *bytes;
    asset.sha256 = *digest;
    const QJsonValue remote = object.value(QStringLiteral("remoteURL"));
    if (!remote.isUndefined() && !remote.isNull()) {
        auto parsed = packjson::url(remote, QStringLiteral("remoteURL"));
        if (!parsed)
            return parsed.failure();
        asset.remoteUrl = *parsed;
    }
    return asset;
}

QJsonObject ModelPackAsset::toJson() const
{
    QJsonObject object{
        {QStringLiteral("relativePath"), relativePath},
        {QStringLiteral("byteCount"), qint64(byteCount)},
        {QStringLiteral("sha256"), sha256},
    };
    if (remoteUrl)
        object.insert(QStringLiteral("remoteURL"), packjson::urlText(*remoteUrl));
    return object;
}

bool ModelPackLicense::operator==(const ModelPackLicense& other) const
{
    return canonicallyEqual(component, other.component) && canonicallyEqual(identifier, other.identifier)
        && packjson::urlText(sourceUrl) == packjson::urlText(other.sourceUrl) && noticeRequired == other.noticeRequired;
}

Result<ModelPackLicense, PackJsonError> ModelPackLicense::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return fail(PackJsonError{QStringLiteral("a licence is not an object")});
    const QJsonObject object = value.toObject();
    auto component = packjson::requiredString(object, QStringLiteral("component"));
    if (!component)
        return component.failure();
    auto identifier = packjson::requiredString(object, QStringLiteral("identifier"));
    if (!identifier)
        return identifier.failure();
    auto source = packjson::required(object, QStringLiteral("sourceURL"));
    if (!source)
        return source.failure();
    auto sourceUrl = packjson::url(*source, QStringLiteral("sourceURL"));
    if (!sourceUrl)
        return sourceUrl.failure();
    auto notice = packjson::requiredBool(object, QStringLiteral("noticeRequired"));
    if (!notice)
        return notice.failure();
    return ModelPackLicense{*component, *identifier, *sourceUrl, *notice};
}

QJsonObject ModelPackLicense::toJson() const
{
    return QJsonObject{
        {QStringLiteral("component"), component},
        {QStringLiteral("identifier"), identifier},
        {QStringLiteral("sourceURL"), packjson::urlText(sourceUrl)},
        {QStringLiteral("noticeRequired"), noticeRequired},
    };
}

bool ModelPackManifest::operator==(const ModelPackManifest& other) const
{
    return canonicallyEqual(id, other.id) && canonicallyEqual(displayName, other.displayName)
        && canonicallyEqual(version, other.version) && canonicallyEqual(runtime, other.runtime)
        && packjson::urlText(sourceRepository) == packjson::urlText(other.sourceRepository)
        && canonicallyEqual(sourceRevision, other.sourceRevision) && rightsStatus == other.rightsStatus
        && assets == other.assets && licenses == other.licenses && canonicallyEqual(notes, other.notes);
}

Result<ModelPackManifest, PackJsonError> ModelPackManifest::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return fail(PackJsonError{QStringLiteral("the manifest is not an object")});
    const QJsonObject object = value.toObject();
    ModelPackManifest manifest;
    for (auto [key, target] : {std::pair{QStringLiteral("id"), &manifest.id},
                               std::pair{QStringLiteral("displayName"), &manifest.displayName},
                               std::pair{QStringLiteral("version"), &manifest.version},
                               std::pair{QStringLiteral("runtime"), &manifest.runtime},
                               std::pair{QStringLiteral("sourceRevision"), &manifest.sourceRevision},
                               std::pair{QStringLiteral("notes"), &manifest.notes}}) {
        auto text = packjson::requiredString(object, key);
        if (!text)
            return text.failure();
        *target = *text;
    }
    auto repository = packjson::required(object, QStringLiteral("sourceRepository"));
    if (!repository)
        return repository.failure();
    auto repositoryUrl = packjson::url(*repository, QStringLiteral("sourceRepository"));
    if (!repositoryUrl)
        return repositoryUrl.failure();
    manifest.sourceRepository = *repositoryUrl;
    auto rights = packjson::requiredString(object, QStringLiteral("rightsStatus"));
    if (!rights)
        return rights.failure();
    const auto status = rightsStatusFromJsonText(*rights);
    if (!status)
        return fail(PackJsonError{QStringLiteral("unknown rights status \"%1\"").arg(*rights)});
    manifest.rightsStatus = *status;
    auto assets = readList<ModelPackAsset>(object, QStringLiteral("assets"));
    if (!assets)
        return assets.failure();
    manifest.assets = std::move(*assets);
    auto licenses = readList<ModelPackLicense>(object, QStringLiteral("licenses"));
    if (!licenses)
        return licenses.failure();
    manifest.licenses = std::move(*licenses);
    return manifest;
}

Result<ModelPackManifest, PackJsonError> ModelPackManifest::fromJson(const QByteArray& json)
{
    auto object = packjson::parseObject(json);
    if (!object)
        return object.failure();
    return fromJson(QJsonValue(*object));
}

QJsonObject ModelPackManifest::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("version"), version},
        {QStringLiteral("runtime"), runtime},
        {QStringLiteral("sourceRepository"), packjson::urlText(sourceRepository)},
        {QStringLiteral("sourceRevision"), sourceRevision},
        {QStringLiteral("rightsStatus"), toJsonText(rightsStatus)},
        {QStringLiteral("assets"), writeList(assets)},
        {QStringLiteral("licenses"), writeList(licenses)},
        {QStringLiteral("notes"), notes},
    };
}

bool isPathSafeIdentifier(const QString& text)
{
    if (text.isEmpty())
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)
            end = text.size();
        const QStringView character = QStringView(text).mid(start, end - start);
        const char32_t first = firstScalar(text, start);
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
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\') || containsScalarWhere(path, isControl))
        return refuse();
    const QStringList pieces = path.split(u'/', Qt::KeepEmptyParts);
    for (const QString& piece : pieces) {
        if (piece.isEmpty() || piece == u"." || piece == u"..")
            return refuse();
    }
    return pieces.join(u'/');
}

Status<ModelPackError> ModelPackManifest::validate() const
{
    if (!isPathSafeIdentifier(id) || !isPathSafeIdentifier(version))
        return fail(ModelPackError::invalidManifest(QStringLiteral("identifier and version must be path-safe")));
    if (sourceRevision.isEmpty() || containsScalarWhere(sourceRevision, isSpaceOrSeparator))
        return fail(ModelPackError::invalidManifest(QStringLiteral("source revision is missing or unsafe")));
    if (assets.isEmpty())
        return fail(ModelPackError::invalidManifest(QStringLiteral("no checksum-pinned assets are declared")));

    std::int64_t total = 0;
    QSet<QString> seen;
    for (const ModelPackAsset& asset : assets) {
        auto path = validatedRelativePath(asset.relativePath);
        if (!path)
            return path.failure();
        const QString key = asset.relativePath.normalized(QString::NormalizationForm_C);
        if (seen.contains(key))
            return fail(ModelPackError::invalidManifest(QStringLiteral("duplicate asset path ") + asset.relativePath));
        seen.insert(key);
        if (asset.byteCount < 0)
            return fail(ModelPackError::invalidManifest(QStringLiteral("negative size for ") + asset.relativePath));
        if (__builtin_add_overflow(total, asset.byteCount, &total))
            return fail(ModelPackError::invalidManifest(QStringLiteral("declared asset sizes overflow")));
        if (!isLowerHexDigest(asset.sha256))
            return fail(ModelPackError::invalidManifest(QStringLiteral("invalid SHA-256 for ") + asset.relativePath));
    }
    return success();
}

} // namespace lumavoce
