#include "packs/manifest/model_pack_receipt.h"

#include "packs/manifest/canonical_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace lumavoce {

ModelPackReceipt ModelPackReceipt::forManifest(const ModelPackManifest& manifest, const QDateTime& installedAt)
{
    const double seconds = double(installedAt.toMSecsSinceEpoch()) / 1000.0 - referenceDateOffsetSeconds;
    return {manifest.id, manifest.version, manifest.sourceRevision, manifest.assets, seconds};
}

QDateTime ModelPackReceipt::installedAtTime() const
{
    return QDateTime::fromMSecsSinceEpoch(qint64((installedAt + referenceDateOffsetSeconds) * 1000.0), Qt::UTC);
}

bool ModelPackReceipt::matches(const ModelPackManifest& manifest) const
{
    return canonicallyEqual(manifestID, manifest.id) && canonicallyEqual(version, manifest.version)
        && canonicallyEqual(sourceRevision, manifest.sourceRevision) && assets == manifest.assets;
}

bool ModelPackReceipt::operator==(const ModelPackReceipt& other) const
{
    return canonicallyEqual(manifestID, other.manifestID) && canonicallyEqual(version, other.version)
        && canonicallyEqual(sourceRevision, other.sourceRevision) && assets == other.assets
        && installedAt == other.installedAt;
}

Result<ModelPackReceipt, PackJsonError> ModelPackReceipt::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return fail(PackJsonError{QStringLiteral("the receipt is not an object")});
    const QJsonObject object = value.toObject();
    ModelPackReceipt receipt;
    for (auto [key, target] : {std::pair{QStringLiteral("manifestID"), &receipt.manifestID},
                               std::pair{QStringLiteral("version"), &receipt.version},
                               std::pair{QStringLiteral("sourceRevision"), &receipt.sourceRevision}}) {
        auto text = packjson::requiredString(object, key);
        if (!text)
            return text.failure();
        *target = *text;
    }
    auto list = packjson::required(object, QStringLiteral("assets"));
    if (!list)
        return list.failure();
    if (!list->isArray())
        return fail(PackJsonError{QStringLiteral("\"assets\" is not an array")});
    const QJsonArray array = list->toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto asset = ModelPackAsset::fromJson(array.at(i));
        if (!asset)
            return fail(PackJsonError{QStringLiteral("assets[%1]: %2").arg(i).arg(asset.error().reason)});
        receipt.assets.append(std::move(*asset));
    }
    auto installedAt = packjson::requiredNumber(object, QStringLiteral("installedAt"));
    if (!installedAt)
        return installedAt.failure();
    receipt.installedAt = *installedAt;
    return receipt;
}

Result<ModelPackReceipt, PackJsonError> ModelPackReceipt::fromJson(const QByteArray& json)
{
    if (json.size() > maximumFileBytes)
        return fail(PackJsonError{QStringLiteral("the receipt is larger than %1 bytes").arg(maximumFileBytes)});
    auto object = packjson::parseObject(json);
    if (!object)
        return object.failure();
    return fromJson(QJsonValue(*object));
}

QJsonObject ModelPackReceipt::toJson() const
{
    QJsonArray list;
    for (const ModelPackAsset& asset : assets)
        list.append(asset.toJson());
    return QJsonObject{
        {QStringLiteral("manifestID"), manifestID},
        {QStringLiteral("version"), version},
        {QStringLiteral("sourceRevision"), sourceRevision},
        {QStringLiteral("assets"), list},
        {QStringLiteral("installedAt"), installedAt},
    };
}

QByteArray ModelPackReceipt::toCompactJson() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

QString ModelPackReceipt::fileName(const QString& manifestID)
{
    return manifestID + QStringLiteral(".receipt.json");
}

} // namespace lumavoce
