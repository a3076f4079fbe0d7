#pragma once

// JSON form of the document model, on the foundation's strict JSON coding (JsonCoder): objects
// keyed by field names, enumerations as their case names, a language tag as a bare string,
// optional fields written only when present (a present empty list as []). Reading accepts a
// missing or null optional key as absent, requires every other key and ignores unknown keys. A
// UUID is written as 36 upper-case hexadecimal characters with hyphens and read in either case.

#include "documents/document_language.h"
#include "documents/extracted_document.h"
#include "documents/extraction_quality.h"
#include "documents/managed_document.h"
#include "documents/source_page.h"
#include "documents/source_range.h"
#include "foundation/json.h"
#include "foundation/result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace lumavoce {

struct DocumentDecodingError {
    enum class Kind {
        // A value is present and of the right type but breaks the model's rules.
        dataCorrupted,
        keyNotFound,
        typeMismatch,
    };

    Kind kind = Kind::dataCorrupted;
    // Where in the value: keys and list positions joined with ".", such as "pages.0.quality".
    QString codingPath;
    QString description;

    QString message() const { return description; }
    bool operator==(const DocumentDecodingError&) const = default;
};

QJsonObject toJson(const SourceRange& range);
QJsonObject toJson(const SourceTextBlock& block);
QJsonObject toJson(const DocumentQualityWarning& warning);
QJsonObject toJson(const ExtractionQuality& quality);
QJsonValue toJson(const DocumentLanguageTag& tag);
QJsonObject toJson(const DocumentLanguageMetadata& metadata);
QJsonObject toJson(const SourcePage& page);
QJsonObject toJson(const ManagedDocument& document);
QJsonObject toJson(const ExtractedDocument& document);

template<>
struct JsonCoder<SourceTextBlockRole> {
    static QJsonValue encode(SourceTextBlockRole role);
    static Result<SourceTextBlockRole, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};
template<>
struct JsonCoder<ExtractionDisposition> {
    static QJsonValue encode(ExtractionDisposition disposition);
    static Result<ExtractionDisposition, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};
template<>
struct JsonCoder<DocumentQualityWarningKind> {
    static QJsonValue encode(DocumentQualityWarningKind kind);
    static Result<DocumentQualityWarningKind, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

// The coders of the model's values: encode writes what toJson above writes.
#define LUMAVOCE_DOCUMENT_JSON_CODER(Type)                                                                             \
    template<>                                                                                                         \
    struct JsonCoder<Type> {                                                                                           \
        static QJsonValue encode(const Type& value) { return toJson(value); }                                          \
        static Result<Type, JsonError> decode(const QJsonValue& value, const JsonPath& path);                          \
    };

LUMAVOCE_DOCUMENT_JSON_CODER(SourceRange)
LUMAVOCE_DOCUMENT_JSON_CODER(SourceTextBlock)
LUMAVOCE_DOCUMENT_JSON_CODER(DocumentQualityWarning)
LUMAVOCE_DOCUMENT_JSON_CODER(ExtractionQuality)
LUMAVOCE_DOCUMENT_JSON_CODER(DocumentLanguageTag)
LUMAVOCE_DOCUMENT_JSON_CODER(DocumentLanguageMetadata)
LUMAVOCE_DOCUMENT_JSON_CODER(SourcePage)
LUMAVOCE_DOCUMENT_JSON_CODER(ManagedDocument)
LUMAVOCE_DOCUMENT_JSON_CODER(ExtractedDocument)

#undef LUMAVOCE_DOCUMENT_JSON_CODER

// The same decoding, with errors in the model's own form (paths such as
// "pages.1.globalUTF16Range.length").
// Named apart from the foundation's fromJson<T>(value, path), so that a file that sees both can
// call either with one argument.
template<class T>
Result<T, DocumentDecodingError> decodeDocumentJson(const QJsonValue& value);

template<>
Result<SourceRange, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<>
Result<SourceTextBlock, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<>
Result<DocumentQualityWarning, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<>
Result<ExtractionQuality, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<>
Result<DocumentLanguageTag, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<>
Result<DocumentLanguageMetadata, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<>
Result<SourcePage, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<>
Result<ManagedDocument, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<>
Result<ExtractedDocument, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);

} // namespace lumavoce
