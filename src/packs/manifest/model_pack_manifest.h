#pragma once

// The pinned description of a language or voice pack: which files it holds (each pinned by
// size and SHA-256), where they come from, under which licences, and whether its rights
// have been cleared. Plain values: no files are touched here.
//
// This vocabulary sits with the pack store but has no dependency beyond foundation and
// QtCore, so the speech layer (which embeds a manifest in every optional-language
// definition) links it without reaching upward.

#include "foundation/result.h"
#include "packs/manifest/model_pack_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace lumavoce {

// Why a JSON text could not be read as one of the pack records. Reading never validates.
struct PackJsonError {
    QString reason; // for example "missing key \"notes\"" or "assets[2].byteCount is not an integer"
    bool operator==(const PackJsonError&) const = default;
};

enum class ModelPackRightsStatus {
    underReview,
    evaluationOnly,
    approvedForDistribution,
    rejected,
};

bool allowsUse(ModelPackRightsStatus status);
QString toJsonText(ModelPackRightsStatus status);
std::optional<ModelPackRightsStatus> rightsStatusFromJsonText(const QString& text);

struct ModelPackAsset {
    QString relativePath; // "/"-separated, inside the pack folder; the asset's identity
    std::int64_t byteCount = 0;
    QString sha256; // 64 lowercase hexadecimal digits
    std::optional<QUrl> remoteUrl;

    bool operator==(const ModelPackAsset& other) const;

    static Result<ModelPackAsset, PackJsonError> fromJson(const QJsonValue& value);
    QJsonObject toJson() const; // "remoteURL" only when present
};

struct ModelPackLicense {
    QString component;
    QString identifier;
    QUrl sourceUrl;
    bool noticeRequired = false;

    bool operator==(const ModelPackLicense& other) const;

    static Result<ModelPackLicense, PackJsonError> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
};

struct ModelPackManifest {
    QString id; // path-safe; names the pack folder and its receipt
    QString displayName;
    QString version; // path-safe
    QString runtime;
    QUrl sourceRepository;
    QString sourceRevision;
    ModelPackRightsStatus rightsStatus = ModelPackRightsStatus::underReview;
    QList<ModelPackAsset> assets; // fixed order, repeated by the receipt
    QList<ModelPackLicense> licenses;
    QString notes;

    bool operator==(const ModelPackManifest& other) const;

    // Runs the checks in order and reports the first failure: invalidManifest with its
    // detail, or unsafeRelativePath with the offending path.
    Status<ModelPackError> validate() const;

    static Result<ModelPackManifest, PackJsonError> fromJson(const QJsonValue& value);
    static Result<ModelPackManifest, PackJsonError> fromJson(const QByteArray& json);
    QJsonObject toJson() const;
};

// Non-empty, and every character a letter or number of any script, "-", "_" or ".".
// Only characters are tested: ".." passes.
bool isPathSafeIdentifier(const QString& text);

// Accepts a relative path of non-empty "/"-separated pieces, none "." or "..", without a
// backslash or any control character (NUL, C0, DEL: they would cut or bend a file-system
// path); returns it unchanged. Refusal: unsafeRelativePath carrying the path as given.
Result<QString, ModelPackError> validatedRelativePath(const QString& path);

// Reading helpers shared by the pack records and the records that embed them.
namespace packjson {
Result<QJsonValue, PackJsonError> required(const QJsonObject& object, const QString& key);
Result<QString, PackJsonError> requiredString(const QJsonObject& object, const QString& key);
Result<std::int64_t, PackJsonError> requiredInteger(const QJsonObject& object, const QString& key);
Result<double, PackJsonError> requiredNumber(const QJsonObject& object, const QString& key);
Result<bool, PackJsonError> requiredBool(const QJsonObject& object, const QString& key);
Result<QUrl, PackJsonError> url(const QJsonValue& value, const QString& key);
Result<QJsonObject, PackJsonError> parseObject(const QByteArray& json);
QString urlText(const QUrl& url);
} // namespace packjson

} // namespace lumavoce
