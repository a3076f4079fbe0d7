#pragma once

// JSON form of the reader's text colours: keyed objects with the field names. A run's "range"
// is read by the document model's own rules, which refuse negative or overflowing ranges.

#include "foundation/json.h"
#include "documents/colors/reader_text_color.h"

namespace lumavoce {

template<>
struct JsonCoder<ReaderTextColor> {
    static QJsonValue encode(const ReaderTextColor& color);
    static Result<ReaderTextColor, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<ReaderTextColorRun> {
    static QJsonValue encode(const ReaderTextColorRun& run);
    static Result<ReaderTextColorRun, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

// A SourceRange through the document model's coding, reported as a JsonError at `path`.
Result<SourceRange, JsonError> decodeSourceRangeJson(const QJsonValue& value, const JsonPath& path);

} // namespace lumavoce
