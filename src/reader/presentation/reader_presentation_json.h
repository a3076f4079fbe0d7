#pragma once

// JSON form of the reader presentation: keyed objects with the field names; roles and origins
// as their raw strings (any other string fails); the document UUID written in upper case and
// read in either case; the three optional markers written only when present. A block's
// "colorRuns" and "displayEdits" may be missing (read as empty; edits are written only when there
// are some); every other key is required. Decoding checks
// nothing else: validate a decoded presentation before trusting it.

#include "foundation/json.h"
#include "documents/colors/reader_text_color_json.h"
#include "reader/presentation/reader_presentation.h"

namespace lumavoce {

template<>
struct JsonCoder<ReaderBlockRole> {
    static QJsonValue encode(ReaderBlockRole role);
    static Result<ReaderBlockRole, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<ReaderChapterOrigin> {
    static QJsonValue encode(ReaderChapterOrigin origin);
    static Result<ReaderChapterOrigin, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<ReaderDisplayEdit> {
    static QJsonValue encode(const ReaderDisplayEdit& edit);
    static Result<ReaderDisplayEdit, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<ReaderBlock> {
    static QJsonValue encode(const ReaderBlock& block);
    static Result<ReaderBlock, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<ReaderChapter> {
    static QJsonValue encode(const ReaderChapter& chapter);
    static Result<ReaderChapter, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<ReaderPresentation> {
    static QJsonValue encode(const ReaderPresentation& presentation);
    static Result<ReaderPresentation, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

} // namespace lumavoce
