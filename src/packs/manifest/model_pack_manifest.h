#pragma once

// The pinned description of a language or voice pack: which files it holds (each pinned by
// size and SHA-256), where they come from, under which licences, and whether its rights
// have been cleared. Plain values: no files are touched here.
//
// This vocabulary sits with the pack store but has no dependency beyond foundation and
// QtCore, so the speech layer (which embeds a manifest in every optional-language
// definition) links it without reaching upward.

#include "foundation/json.h"
#include "foundation/result.h"
#include "packs/manifest/model_pack_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace lumavoce {

enum class ModelPackRightsStatus {
    underReview,
    evaluationOnly,
    approvedForDistribution,
    rejected,
};

bool allowsUse(ModelPackRightsStatus status);

struct ModelPackAsset {
    QString relativePath; // "/"-separated, inside the pack folder; the asset's identity
    qint64 byteCount = 0;
    QString sha256; // 64 lowercase hexadecimal digits
    std::optional<QUrl> remoteUrl;

    bool operator==(const ModelPackAsset& other) const;
};

struct ModelPackLicense {
    QString component;
    QString identifier;
    QUrl sourceUrl;
    bool noticeRequired = false;

    bool operator==(const ModelPackLicense& other) const;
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
};

// Non-empty, and every character a letter or number of any script, "-", "_" or ".".
// Only characters are tested: ".." passes.
bool isPathSafeIdentifier(const QString& text);

// Accepts a relative path of non-empty "/"-separated pieces, none "." or "..", without a
// backslash or any control character (NUL, C0, DEL: they would cut or bend a file-system
// path); returns it unchanged. Refusal: unsafeRelativePath carrying the path as given.
Result<QString, ModelPackError> validatedRelativePath(const QString& path);

// JSON: keys are the field names ("remoteURL" and "sourceURL" for the addresses). Reading
// needs every key but "remoteURL" (absent or null reads as absent, and is then not written);
// a rights status must be one of its four case names exactly; an address must be a text that
// parses as a URL. Keys a record does not define are ignored. Reading does not validate.
template<>
struct JsonCoder<ModelPackRightsStatus> {
    static QJsonValue encode(ModelPackRightsStatus value);
    static Result<ModelPackRightsStatus, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<ModelPackAsset> {
    static QJsonValue encode(const ModelPackAsset& value);
    static Result<ModelPackAsset, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<ModelPackLicense> {
    static QJsonValue encode(const ModelPackLicense& value);
    static Result<ModelPackLicense, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<ModelPackManifest> {
    static QJsonValue encode(const ModelPackManifest& value);
    static Result<ModelPackManifest, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

// Addresses in pack records: read from a text that parses as a URL, written as the URL's
// absolute text, compared by that text.
namespace packurl {
std::optional<QUrl> parse(const QString& text);
QString text(const QUrl& url);
// Reads the address under `key` through `read`, recording a refusal there.
QUrl required(JsonObjectReader& read, QStringView key);
std::optional<QUrl> optional(JsonObjectReader& read, QStringView key);
} // namespace packurl

} // namespace lumavoce
