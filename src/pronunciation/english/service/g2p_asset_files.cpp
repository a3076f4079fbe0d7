#include "pronunciation/english/service/g2p_asset_files.h"

#include "foundation/digest.h"
#include "foundation/folder_tree.h"
#include "foundation/json.h"
#include "foundation/safe_file.h"
#include "speech/inference/kokoro_assets.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace lumavoce {

namespace {

using Kind = NativeEnglishPhonemizerError::Kind;

Failure<G2PAssetFailure> failWith(Kind kind)
{
    return fail(G2PAssetFailure(NativeEnglishPhonemizerError::of(kind)));
}

// A refusal of the read helper: cancellation stays one; an item the read refuses before reading
// is `refused`; any other system failure leaves the assets invalid.
Failure<G2PAssetFailure> readFailure(const SafeFileError& error, Kind refused)
{
    if (error.isCancellation())
        return fail(G2PAssetFailure(CancellationError{}));
    if (error.isUnsafeItem())
        return failWith(refused);
    return failWith(Kind::assetsInvalid);
}

FileReadOptions shippedResource(qint64 cap, const CancellationToken& token, bool hash)
{
    // Shipped read-only resources are guarded by their pins, so hard-linked installations work.
    return FileReadOptions{cap, LinkPolicy::allowHardLinks, hash, token};
}

// The item itself, a link not followed; absent when nothing is there or it cannot be looked at.
std::optional<FileStatus> presentItem(const QString& path)
{
    auto status = itemStatus(path);
    if (!status)
        return std::nullopt;
    return *status;
}

} // namespace

Status<G2PAssetFailure> validateAssetsFolder(const QString& folder)
{
    if (folder.isEmpty())
        return failWith(Kind::assetsUnavailable);
    const auto status = presentItem(folder);
    if (!status)
        return failWith(Kind::assetsUnavailable);
    if (status->type != FileType::directory)
        return failWith(Kind::unsafeAsset);
    return success();
}

Result<QString, G2PAssetFailure> validateG2PAssetName(const QString& name, const QString& folder)
{
    auto path = validateKokoroAssetName(name, folder);
    if (!path)
        return failWith(Kind::unsafeAsset);
    return std::move(*path);
}

Result<QByteArray, G2PAssetFailure> readBoundedAsset(const QString& path, qint64 cap, const CancellationToken& token)
{
    if (cap < 1)
        return failWith(Kind::assetsInvalid);
    auto contents = readFile(path, shippedResource(cap, token, false));
    if (!contents)
        return readFailure(contents.error(), Kind::unsafeAsset);
    return std::move(contents->bytes);
}

Status<G2PAssetFailure> checkPinnedSize(const QString& path, qint64 bytes)
{
    const auto status = presentItem(path);
    if (!status || status->type != FileType::regular || status->size != bytes)
        return failWith(Kind::assetIntegrityFailure);
    return success();
}

Result<QByteArray, G2PAssetFailure> readPinnedAsset(const QString& name, const DataResourcesUtil::ExpectedAsset& pin,
                                                    const QString& folder, qint64 cap, const CancellationToken& token)
{
    if (cap < pin.bytes)
        return failWith(Kind::assetsInvalid);
    auto path = validateG2PAssetName(name, folder);
    if (!path)
        return fail(path.error());
    if (auto sized = checkPinnedSize(*path, pin.bytes); !sized)
        return fail(sized.error());
    auto bytes = readBoundedAsset(*path, cap, token);
    if (!bytes)
        return fail(bytes.error());
    if (bytes->size() != pin.bytes || hexDigest(sha256(*bytes)) != pin.sha256)
        return failWith(Kind::assetIntegrityFailure);
    return std::move(*bytes);
}

Result<QByteArray, G2PAssetFailure> verifyPinnedFile(const QString& path, const DataResourcesUtil::ExpectedAsset& pin,
                                                     const CancellationToken& token)
{
    auto contents = readFile(path, shippedResource(pin.bytes, token, true));
    if (!contents)
        return readFailure(contents.error(), Kind::assetIntegrityFailure);
    if (contents->bytes.size() != pin.bytes || hexDigest(contents->sha256) != pin.sha256)
        return failWith(Kind::assetIntegrityFailure);
    return std::move(contents->bytes);
}

Status<G2PAssetFailure> readG2PManifest(const QString& folder, const G2PExpectedAssets& pins,
                                        const CancellationToken& token)
{
    auto path = validateG2PAssetName(QStringLiteral("manifest.json"), folder);
    if (!path)
        return fail(path.error());
    auto bytes = readBoundedAsset(*path, g2pManifestCap, token);
    if (!bytes)
        return fail(bytes.error());
    const auto document = parseJson(*bytes);
    if (!document || !document->isObject())
        return failWith(Kind::assetsInvalid);
    const QJsonObject root = document->toObject();
    const QJsonValue version = root.value(u"schemaVersion");
    const QJsonValue listed = root.value(u"g2pAssets");
    if (!version.isDouble() || version.toDouble() != 1.0 || !listed.isArray())
        return failWith(Kind::assetsInvalid);
    const QJsonArray assets = listed.toArray();
    if (assets.size() != pins.size())
        return failWith(Kind::assetsInvalid);
    QSet<QString> seen;
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        const QJsonValue name = asset.value(u"path");
        const QJsonValue size = asset.value(u"bytes");
        const QJsonValue digest = asset.value(u"sha256");
        if (!value.isObject() || !name.isString() || !size.isDouble() || !digest.isString())
            return failWith(Kind::assetsInvalid);
        const auto pin = pins.constFind(name.toString());
        if (pin == pins.cend() || seen.contains(name.toString()) || size.toDouble() != double(pin->bytes)
            || digest.toString() != pin->sha256)
            return failWith(Kind::assetsInvalid);
        seen.insert(name.toString());
    }
    if (seen.size() != pins.size())
        return failWith(Kind::assetsInvalid);
    return success();
}

} // namespace lumavoce
