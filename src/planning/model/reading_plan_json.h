#pragma once

// The reading-plan cache: "<document UUID in upper case>.reading.json" beside the managed copy,
// one compact JSON object keyed by field names. Optional fields (the plan's languageMetadata and
// languageOverride, a segment's continuesPreviousSentence) are written only when present and read
// as absent when missing or null; every other key is required with its exact JSON type, and
// enumerations are their exact case names. Reading checks nothing beyond the form (and the page
// range and the document model's own checks): a plan is validated before use.

#include "foundation/json.h"
#include "foundation/result.h"
#include "planning/model/reading_plan.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

namespace lumavoce {

// "Invalid page range." at "…pageRange.upperBound" when the bounds break 0 <= lower <= upper.
template<>
struct JsonCoder<PageRange> {
    static QJsonValue encode(const PageRange& range);
    static Result<PageRange, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<PauseMetadata> {
    static QJsonValue encode(const PauseMetadata& pause);
    static Result<PauseMetadata, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<ReadingStructuralRole> {
    static QJsonValue encode(ReadingStructuralRole role);
    static Result<ReadingStructuralRole, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<SkippedSourceReason> {
    static QJsonValue encode(SkippedSourceReason reason);
    static Result<SkippedSourceReason, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<NormalizationActionKind> {
    static QJsonValue encode(NormalizationActionKind kind);
    static Result<NormalizationActionKind, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<NormalizationAction> {
    static QJsonValue encode(const NormalizationAction& action);
    static Result<NormalizationAction, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<ReadingSegment> {
    static QJsonValue encode(const ReadingSegment& segment);
    static Result<ReadingSegment, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<SkippedSource> {
    static QJsonValue encode(const SkippedSource& skip);
    static Result<SkippedSource, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

// Encoding through the coder writes a non-finite number as it is; use encodeReadingPlan, which
// refuses one.
template<>
struct JsonCoder<ReadingPlan> {
    static QJsonValue encode(const ReadingPlan& plan);
    static Result<ReadingPlan, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

// The compact cache bytes; fails (invalidValue, at the number's path) when a pause or a quality
// score is not finite, since JSON cannot hold it.
Result<QByteArray, JsonError> encodeReadingPlan(const ReadingPlan& plan);
Result<ReadingPlan, JsonError> decodeReadingPlan(QByteArrayView bytes);
// At least as many bytes as encodeReadingPlan writes for `plan` (its buffer is reserved so).
qsizetype readingPlanBytesAtMost(const ReadingPlan& plan);

// The cache file's name for a document: upper-case UUID plus ".reading.json".
QString readingPlanCacheFileName(const QUuid& documentID);

} // namespace lumavoce
