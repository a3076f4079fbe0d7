/*
 * Builds, compares and stores the record of an installed pack. forManifest copies what identifies
 * the install, and write saves it as compact JSON in a file named after the manifest identifier.
 * read goes the other way through a name check, a bounded file read and JSON decoding, and returns
 * the first failure in the ReadError variant. matches compares a record with a manifest and leaves
 * the install time out, while == includes it.
 */
#include "packs/manifest/model_pack_receipt.h"

#include "packs/manifest/canonical_text.h"
#include "foundation/reference_date.h"

#include <cmath>

namespace lumavoce {

ModelPackReceipt ModelPackReceipt::forManifest(const ModelPackManifest& manifest, const QDateTime& installedAt)
{
    // The time is kept as a double count of seconds, the form the JSON stores; installedAtTime
    // turns it back into a date.
    const double seconds = secondsSinceReferenceDate(installedAt);
    return {manifest.id, manifest.version, manifest.sourceRevision, manifest.assets, seconds};
}

QDateTime ModelPackReceipt::installedAtTime() const
{
    // The stored number comes from a file: a time it cannot name is no time.
    return dateFromSecondsSinceReferenceDate(installedAt).value_or(QDateTime());
}

bool ModelPackReceipt::matches(const ModelPackManifest& manifest) const
{
    // Asset lists compare element by element in order, so a manifest with the same assets
    // rearranged does not match.
    return canonicallyEqual(manifestID, manifest.id) && canonicallyEqual(version, manifest.version)
        && canonicallyEqual(sourceRevision, manifest.sourceRevision) && assets == manifest.assets;
}

bool ModelPackReceipt::operator==(const ModelPackReceipt& other) const
{
    // Times compare as exact doubles: two receipts of one manifest whose stored seconds differ are
    // unequal here, though both match that manifest.
    return canonicallyEqual(manifestID, other.manifestID) && canonicallyEqual(version, other.version)
        && canonicallyEqual(sourceRevision, other.sourceRevision) && assets == other.assets
        && installedAt == other.installedAt;
}

Result<ModelPackReceipt, JsonError> ModelPackReceipt::decode(QByteArrayView json)
{
    // Tested before parsing, so an oversized text costs no JSON work; 1048576 bytes still pass and
    // 1048577 are refused.
    if (json.size() > maximumFileBytes) {
        return fail(makeJsonError(JsonError::Kind::outOfRange, JsonPath::root(),
                                  QStringLiteral("a receipt is at most %1 bytes").arg(maximumFileBytes)));
    }
    return decodeJson<ModelPackReceipt>(json);
}

QByteArray ModelPackReceipt::encode() const
{
    return encodeJson(*this);
}

QJsonValue JsonCoder<ModelPackReceipt>::encode(const ModelPackReceipt& value)
{
    QJsonObject object;
    insertJson(object, u"manifestID", value.manifestID);
    insertJson(object, u"version", value.version);
    insertJson(object, u"sourceRevision", value.sourceRevision);
    insertJson(object, u"assets", value.assets);
    insertJson(object, u"installedAt", value.installedAt);
    return object;
}

Result<ModelPackReceipt, JsonError> JsonCoder<ModelPackReceipt>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ModelPackReceipt receipt;
    receipt.manifestID = read.required<QString>(u"manifestID");
    receipt.version = read.required<QString>(u"version");
    receipt.sourceRevision = read.required<QString>(u"sourceRevision");
    receipt.assets = read.required<QList<ModelPackAsset>>(u"assets");
    receipt.installedAt = read.required<double>(u"installedAt");
    // The reader records a refusal instead of returning at once, so the fields above are read
    // straight through and checked here together. Until this test passes, the receipt may hold
    // values that did not come from the JSON.
    if (!read)
        return fail(read.error());
    return receipt;
}

QString ModelPackReceipt::fileName(const QString& manifestID)
{
    return manifestID + QStringLiteral(".receipt.json");
}

namespace {

// Only a path-safe identifier names a file; with the suffix even ".." gives a plain name.
std::optional<QString> receiptFileName(const QString& manifestID)
{
    if (!isPathSafeIdentifier(manifestID))
        return std::nullopt;
    return ModelPackReceipt::fileName(manifestID);
}

} // namespace

Result<ModelPackReceipt, ModelPackReceipt::ReadError> ModelPackReceipt::read(const SafeDirectory& receiptFolder,
                                                                             const QString& manifestID)
{
    const auto name = receiptFileName(manifestID);
    if (!name)
        return fail(ReadError(ModelPackError::invalidManifest(QStringLiteral("unsafe receipt identifier"))));
    auto contents = receiptFolder.readFile(*name, FileReadOptions{maximumFileBytes, LinkPolicy::singleLink, false});
    if (!contents)
        return fail(ReadError(contents.error()));
    // The record is returned as decoded: its manifestID is not compared with the one asked for,
    // and matches is what compares it with a manifest.
    auto receipt = decode(contents->bytes);
    if (!receipt)
        return fail(ReadError(receipt.error()));
    return std::move(*receipt);
}

Status<ModelPackReceipt::ReadError> ModelPackReceipt::write(const SafeDirectory& receiptFolder) const
{
    // The name comes from the record's own manifestID, so read finds the file again under that
    // same identifier.
    const auto name = receiptFileName(manifestID);
    if (!name)
        return fail(ReadError(ModelPackError::invalidManifest(QStringLiteral("unsafe receipt identifier"))));
    if (auto written = receiptFolder.writeFileAtomically(*name, encode()); !written)
        return fail(ReadError(written.error()));
    return success();
}

} // namespace lumavoce
