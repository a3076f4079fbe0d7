#pragma once

// The record an install leaves beside a committed pack: which manifest, version, revision
// and pinned assets were installed, and when. A receipt matches a manifest when everything
// but the time agrees.

#include "foundation/result.h"
#include "packs/manifest/model_pack_manifest.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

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

    static Result<ModelPackReceipt, PackJsonError> fromJson(const QJsonValue& value);
    // Refuses a text longer than maximumFileBytes before parsing it.
    static Result<ModelPackReceipt, PackJsonError> fromJson(const QByteArray& json);
    QJsonObject toJson() const;
    QByteArray toCompactJson() const;

    // The receipt file's name: the manifest identifier followed by ".receipt.json".
    static QString fileName(const QString& manifestID);
};

// Seconds between 1970-01-01 and 2001-01-01 (UTC), the epoch of stored points in time.
inline constexpr double referenceDateOffsetSeconds = 978307200.0;

} // namespace lumavoce
