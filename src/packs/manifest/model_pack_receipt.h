#pragma once

// The record an install leaves beside a committed pack: which manifest, version, revision
// and pinned assets were installed, and when. A receipt matches a manifest when everything
// but the time agrees.

#include "foundation/reference_date.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "packs/manifest/model_pack_manifest.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <variant>

namespace lumavoce {

struct ModelPackReceipt {
    QString manifestID;
    QString version;
    QString sourceRevision;
    QList<ModelPackAsset> assets;
    // Seconds since 2001-01-01 00:00:00 UTC, with fraction: the stored form of installedAt.
    double installedAt = 0;

    // Receipts are small; a longer file is not a receipt and is not read whole.
    static constexpr qint64 maximumFileBytes = 1048576;

    static ModelPackReceipt forManifest(const ModelPackManifest& manifest, const QDateTime& installedAt);

    QDateTime installedAtTime() const;
    bool matches(const ModelPackManifest& manifest) const;
    bool operator==(const ModelPackReceipt& other) const;

    // Reads a receipt file's text; a text longer than maximumFileBytes is refused unparsed.
    static Result<ModelPackReceipt, JsonError> decode(QByteArrayView json);
    // Compact JSON (no indentation), as receipts are written.
    QByteArray encode() const;

    // The receipt file's name: the manifest identifier followed by ".receipt.json".
    static QString fileName(const QString& manifestID);

    // Reads the receipt of `manifestID` in a pack's receipt folder through one descriptor that
    // follows no link, from a regular file with one link of at most maximumFileBytes. An
    // identifier that is not path-safe names no file (invalidManifest "unsafe receipt
    // identifier").
    using ReadError = std::variant<ModelPackError, SafeFileError, JsonError>;
    static Result<ModelPackReceipt, ReadError> read(const SafeDirectory& receiptFolder, const QString& manifestID);
    // Replaces the receipt of `manifestID` whole and atomically, as compact JSON.
    Status<ReadError> write(const SafeDirectory& receiptFolder) const;
};

template<>
struct JsonCoder<ModelPackReceipt> {
    static QJsonValue encode(const ModelPackReceipt& value);
    static Result<ModelPackReceipt, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

} // namespace lumavoce
