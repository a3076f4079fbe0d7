#pragma once

// The stored attributes of a library record, in the order of the store's columns. The last two
// are the managed copy's fingerprint: its SHA-256 (lower-case hexadecimal) and its modification
// time when that digest was last proven; both absent for records made before they were kept.

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumavoce {

enum class DocumentRecordAttribute {
    id,
    displayName,
    author,
    filePath,
    importedAt,
    fileSizeBytes,
    lastOpened,
    extractionVersion,
    planVersion,
    segmentIndex,
    segmentOffset,
    sourcePage,
    sourceLocation,
    playbackRate,
    voiceID,
    engineID,
    modelVersion,
    completed,
    hasResolvedReadingStart,
    readingStartPolicyVersion,
    sha256,
    fileModifiedAt,
};

inline constexpr int documentRecordAttributeCount = 22;
// Stores written before the managed copy's fingerprint was kept have only the first twenty.
inline constexpr int documentRecordAttributeCountWithoutFingerprint = 20;

// The attribute's stored name ("displayName", …).
QString attributeName(DocumentRecordAttribute attribute);

struct DocumentRecordValues {
    QUuid id;
    QString displayName;
    std::optional<QString> author;
    QString filePath;
    QDateTime importedAt;
    qint64 fileSizeBytes = 0;
    QDateTime lastOpened;
    qint64 extractionVersion = 0;
    qint64 planVersion = 0;
    qint64 segmentIndex = 0;
    double segmentOffset = 0;
    qint64 sourcePage = 0;
    qint64 sourceLocation = 0;
    float playbackRate = 0;
    std::optional<QString> voiceID;
    QString engineID;
    std::optional<QString> modelVersion;
    bool completed = false;
    bool hasResolvedReadingStart = false;
    qint64 readingStartPolicyVersion = 0;
    std::optional<QString> sha256;
    std::optional<QDateTime> fileModifiedAt;

    bool operator==(const DocumentRecordValues&) const = default;
};

} // namespace lumavoce

Q_DECLARE_METATYPE(lumavoce::DocumentRecordAttribute)
