#pragma once

// The twenty stored attributes of a library record, in the order of the store's columns.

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
};

inline constexpr int documentRecordAttributeCount = 20;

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

    bool operator==(const DocumentRecordValues&) const = default;
};

} // namespace lumavoce

Q_DECLARE_METATYPE(lumavoce::DocumentRecordAttribute)
