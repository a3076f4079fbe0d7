#pragma once

// JSON form of the document model: objects keyed by field names, enumerations as their case
// names, a language tag as a bare string, optional fields written only when present (a present
// empty list as []). Reading accepts a missing or null optional key as absent, requires every
// other key and ignores unknown keys. A UUID is written as 36 upper-case hexadecimal characters
// with hyphens and read in either case.

#include "documents/document_language.h"
#include "documents/extracted_document.h"
#include "documents/extraction_quality.h"
#include "documents/managed_document.h"
#include "documents/source_page.h"
#include "documents/source_range.h"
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

// Defined for the types above. Named apart from the foundation's fromJson<T>(value, path), so that
// a file that sees both can call either with one argument.
template<class T>
Result<T, DocumentDecodingError> decodeDocumentJson(const QJsonValue& value);

template<> Result<SourceRange, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<> Result<SourceTextBlock, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<> Result<DocumentQualityWarning, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<> Result<ExtractionQuality, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<> Result<DocumentLanguageTag, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<> Result<DocumentLanguageMetadata, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<> Result<SourcePage, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<> Result<ManagedDocument, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);
template<> Result<ExtractedDocument, DocumentDecodingError> decodeDocumentJson(const QJsonValue&);

// A JSON number holding a signed 64-bit integer exactly (integral and in range).
Result<qint64, DocumentDecodingError> int64FromJson(const QJsonValue& value);

} // namespace lumavoce
