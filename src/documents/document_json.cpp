#include "documents/document_json.h"

#include "foundation/uuid_text.h"

#include <QJsonArray>

namespace lumavoce {

namespace {

template<class T>
QJsonArray arrayOf(const QList<T>& list)
{
    QJsonArray array;
    for (const T& element : list)
        array.append(toJson(element));
    return array;
}

template<class T>
void insertOptional(QJsonObject& object, const char* key, const std::optional<QList<T>>& list)
{
    if (list)
        object.insert(QLatin1StringView(key), arrayOf(*list));
}

// An enumeration stored as its case name; `named` gives the case of a name, if any.
template<class E, class Named>
Result<E, JsonError> decodeNamed(const QJsonValue& value, const JsonPath& path, Named named, const char* refusal)
{
    auto name = fromJson<QString>(value, path);
    if (!name)
        return name.failure();
    if (const std::optional<E> decoded = named(*name))
        return *decoded;
    return fail(makeJsonError(JsonError::Kind::invalidValue, path, QLatin1StringView(refusal)));
}

// "$.pages[1].globalUTF16Range.length" as "pages.1.globalUTF16Range.length".
QString codingPathOf(const QString& path)
{
    QString result = path;
    if (result.startsWith(u'$'))
        result.remove(0, 1);
    if (result.startsWith(u'.'))
        result.remove(0, 1);
    result.replace(u'[', u'.');
    result.remove(u']');
    return result;
}

DocumentDecodingError documentErrorOf(const JsonError& error)
{
    using Kind = DocumentDecodingError::Kind;
    Kind kind = Kind::dataCorrupted;
    switch (error.kind) {
    case JsonError::Kind::missingKey:
        kind = Kind::keyNotFound;
        break;
    case JsonError::Kind::malformed:
    case JsonError::Kind::wrongType:
    case JsonError::Kind::outOfRange:
        kind = Kind::typeMismatch;
        break;
    case JsonError::Kind::invalidValue:
        kind = Kind::dataCorrupted;
        break;
    }
    const QString codingPath = codingPathOf(error.path);
    QString description = error.detail;
    if (error.kind == JsonError::Kind::missingKey)
        description = QStringLiteral("No value for the key %1.").arg(codingPath.section(u'.', -1));
    else if (description.isEmpty())
        description = error.message();
    return DocumentDecodingError{kind, codingPath, description};
}

} // namespace

// --- Decoders ---

Result<SourceRange, JsonError> JsonCoder<SourceRange>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    SourceRange range{read.required<qint64>(u"location"), read.required<qint64>(u"length")};
    if (read && !range.isValid())
        read.refuse(u"length", JsonError::Kind::invalidValue,
                    QStringLiteral("Invalid or overflowing UTF-16 source range."));
    if (!read)
        return fail(read.error());
    return range;
}

Result<SourceTextBlockRole, JsonError> JsonCoder<SourceTextBlockRole>::decode(const QJsonValue& value,
                                                                              const JsonPath& path)
{
    return decodeNamed<SourceTextBlockRole>(value, path, sourceTextBlockRoleFromJsonName, "Unknown text block role.");
}

Result<ExtractionDisposition, JsonError> JsonCoder<ExtractionDisposition>::decode(const QJsonValue& value,
                                                                                  const JsonPath& path)
{
    return decodeNamed<ExtractionDisposition>(value, path, extractionDispositionFromJsonName,
                                              "Unknown extraction disposition.");
}

Result<DocumentQualityWarningKind, JsonError> JsonCoder<DocumentQualityWarningKind>::decode(const QJsonValue& value,
                                                                                            const JsonPath& path)
{
    return decodeNamed<DocumentQualityWarningKind>(value, path, qualityWarningKindFromJsonName,
                                                   "Unknown quality warning kind.");
}

Result<SourceTextBlock, JsonError> JsonCoder<SourceTextBlock>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    SourceTextBlock block;
    block.sourceRange = read.required<SourceRange>(u"sourceRange");
    block.role = read.required<SourceTextBlockRole>(u"role");
    if (!read)
        return fail(read.error());
    return block;
}

Result<DocumentQualityWarning, JsonError> JsonCoder<DocumentQualityWarning>::decode(const QJsonValue& value,
                                                                                    const JsonPath& path)
{
    JsonObjectReader read(value, path);
    DocumentQualityWarning warning;
    warning.kind = read.required<DocumentQualityWarningKind>(u"kind");
    warning.pageIndex = read.optional<qint64>(u"pageIndex");
    warning.message = read.required<QString>(u"message");
    if (!read)
        return fail(read.error());
    return warning;
}

Result<ExtractionQuality, JsonError> JsonCoder<ExtractionQuality>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ExtractionQuality quality;
    quality.score = read.required<double>(u"score");
    quality.disposition = read.required<ExtractionDisposition>(u"disposition");
    quality.warnings = read.required<QList<DocumentQualityWarning>>(u"warnings");
    if (!read)
        return fail(read.error());
    return quality;
}

Result<DocumentLanguageTag, JsonError> JsonCoder<DocumentLanguageTag>::decode(const QJsonValue& value,
                                                                              const JsonPath& path)
{
    auto text = fromJson<QString>(value, path);
    if (!text)
        return text.failure();
    const std::optional<QString> canonical = canonicalLanguageTag(*text);
    if (!canonical)
        return fail(
            makeJsonError(JsonError::Kind::invalidValue, path, QStringLiteral("Invalid publication language tag.")));
    return DocumentLanguageTag{*canonical};
}

Result<DocumentLanguageMetadata, JsonError> JsonCoder<DocumentLanguageMetadata>::decode(const QJsonValue& value,
                                                                                        const JsonPath& path)
{
    JsonObjectReader read(value, path);
    DocumentLanguageMetadata metadata;
    metadata.tags = read.required<QList<DocumentLanguageTag>>(u"tags");
    metadata.containsUnrecognizedTags = read.required<bool>(u"containsUnrecognizedTags");
    if (!read)
        return fail(read.error());
    return metadata;
}

Result<SourcePage, JsonError> JsonCoder<SourcePage>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    SourcePage page;
    page.documentID = read.required<QUuid>(u"documentID");
    page.pageIndex = read.required<qint64>(u"pageIndex");
    page.canonicalText = read.required<QString>(u"canonicalText");
    page.globalUTF16Range = read.required<SourceRange>(u"globalUTF16Range");
    page.quality = read.required<ExtractionQuality>(u"quality");
    page.narrationOmissionRanges = read.optional<SourceRanges>(u"narrationOmissionRanges");
    page.genericImageLabelRanges = read.optional<SourceRanges>(u"genericImageLabelRanges");
    page.chapterOrdinalRanges = read.optional<SourceRanges>(u"chapterOrdinalRanges");
    page.textBlocks = read.optional<QList<SourceTextBlock>>(u"textBlocks");
    page.footnoteRanges = read.optional<SourceRanges>(u"footnoteRanges");
    page.blockReadingOrder = read.optional<SourceRanges>(u"blockReadingOrder");
    page.blockContinuationRanges = read.optional<SourceRanges>(u"blockContinuationRanges");
    page.raisedRanges = read.optional<SourceRanges>(u"raisedRanges");
    if (!read)
        return fail(read.error());
    return page;
}

Result<ManagedDocument, JsonError> JsonCoder<ManagedDocument>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ManagedDocument document;
    document.id = read.required<QUuid>(u"id");
    document.displayName = read.required<QString>(u"displayName");
    const QString url = read.required<QString>(u"localURL");
    const QString importedAt = read.required<QString>(u"importedAt");
    document.fileSizeBytes = read.required<qint64>(u"fileSizeBytes");
    if (!read)
        return fail(read.error());
    document.localURL = QUrl(url, QUrl::StrictMode);
    if (!document.localURL.isValid())
        read.refuse(u"localURL", JsonError::Kind::invalidValue, QStringLiteral("Invalid URL."));
    document.importedAt = QDateTime::fromString(importedAt, Qt::ISODateWithMs);
    if (!document.importedAt.isValid())
        read.refuse(u"importedAt", JsonError::Kind::invalidValue, QStringLiteral("Invalid date."));
    if (!read)
        return fail(read.error());
    return document;
}

Result<ExtractedDocument, JsonError> JsonCoder<ExtractedDocument>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ExtractedDocument document;
    document.document = read.required<ManagedDocument>(u"document");
    document.pages = read.required<QList<SourcePage>>(u"pages");
    document.canonicalText = read.required<QString>(u"canonicalText");
    document.quality = read.required<ExtractionQuality>(u"quality");
    document.extractionVersion = read.required<qint64>(u"extractionVersion");
    document.languageMetadata = read.optional<DocumentLanguageMetadata>(u"languageMetadata");
    if (!read)
        return fail(read.error());
    return document;
}

// --- Encoders ---

QJsonValue JsonCoder<SourceTextBlockRole>::encode(SourceTextBlockRole role)
{
    return jsonName(role);
}

QJsonValue JsonCoder<ExtractionDisposition>::encode(ExtractionDisposition disposition)
{
    return jsonName(disposition);
}

QJsonValue JsonCoder<DocumentQualityWarningKind>::encode(DocumentQualityWarningKind kind)
{
    return jsonName(kind);
}

QJsonObject toJson(const SourceRange& range)
{
    return {{QStringLiteral("location"), range.location}, {QStringLiteral("length"), range.length}};
}

QJsonObject toJson(const SourceTextBlock& block)
{
    return {{QStringLiteral("sourceRange"), toJson(block.sourceRange)}, {QStringLiteral("role"), jsonName(block.role)}};
}

QJsonObject toJson(const DocumentQualityWarning& warning)
{
    QJsonObject object{{QStringLiteral("kind"), jsonName(warning.kind)}, {QStringLiteral("message"), warning.message}};
    if (warning.pageIndex)
        object.insert(QStringLiteral("pageIndex"), *warning.pageIndex);
    return object;
}

QJsonObject toJson(const ExtractionQuality& quality)
{
    return {{QStringLiteral("score"), quality.score},
            {QStringLiteral("disposition"), jsonName(quality.disposition)},
            {QStringLiteral("warnings"), arrayOf(quality.warnings)}};
}

QJsonValue toJson(const DocumentLanguageTag& tag)
{
    return tag.identifier;
}

QJsonObject toJson(const DocumentLanguageMetadata& metadata)
{
    return {{QStringLiteral("tags"), arrayOf(metadata.tags)},
            {QStringLiteral("containsUnrecognizedTags"), metadata.containsUnrecognizedTags}};
}

QJsonObject toJson(const SourcePage& page)
{
    QJsonObject object{
        {QStringLiteral("documentID"), uuidText(page.documentID)},
        {QStringLiteral("pageIndex"), page.pageIndex},
        {QStringLiteral("canonicalText"), page.canonicalText},
        {QStringLiteral("globalUTF16Range"), toJson(page.globalUTF16Range)},
        {QStringLiteral("quality"), toJson(page.quality)},
    };
    insertOptional(object, "narrationOmissionRanges", page.narrationOmissionRanges);
    insertOptional(object, "genericImageLabelRanges", page.genericImageLabelRanges);
    insertOptional(object, "chapterOrdinalRanges", page.chapterOrdinalRanges);
    insertOptional(object, "textBlocks", page.textBlocks);
    insertOptional(object, "footnoteRanges", page.footnoteRanges);
    insertOptional(object, "blockReadingOrder", page.blockReadingOrder);
    insertOptional(object, "blockContinuationRanges", page.blockContinuationRanges);
    insertOptional(object, "raisedRanges", page.raisedRanges);
    return object;
}

QJsonObject toJson(const ManagedDocument& document)
{
    return {
        {QStringLiteral("id"), uuidText(document.id)},
        {QStringLiteral("displayName"), document.displayName},
        {QStringLiteral("localURL"), document.localURL.toString(QUrl::FullyEncoded)},
        {QStringLiteral("importedAt"), document.importedAt.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("fileSizeBytes"), document.fileSizeBytes},
    };
}

QJsonObject toJson(const ExtractedDocument& document)
{
    QJsonObject object{
        {QStringLiteral("document"), toJson(document.document)},
        {QStringLiteral("pages"), arrayOf(document.pages)},
        {QStringLiteral("canonicalText"), document.canonicalText},
        {QStringLiteral("quality"), toJson(document.quality)},
        {QStringLiteral("extractionVersion"), document.extractionVersion},
    };
    if (document.languageMetadata)
        object.insert(QStringLiteral("languageMetadata"), toJson(*document.languageMetadata));
    return object;
}

#define LUMAVOCE_DECODE_DOCUMENT_JSON(Type)                                                                            \
    template<>                                                                                                         \
    Result<Type, DocumentDecodingError> decodeDocumentJson(const QJsonValue& value)                                    \
    {                                                                                                                  \
        auto decoded = fromJson<Type>(value);                                                                          \
        if (!decoded)                                                                                                  \
            return fail(documentErrorOf(decoded.error()));                                                             \
        return std::move(*decoded);                                                                                    \
    }

LUMAVOCE_DECODE_DOCUMENT_JSON(SourceRange)
LUMAVOCE_DECODE_DOCUMENT_JSON(SourceTextBlock)
LUMAVOCE_DECODE_DOCUMENT_JSON(DocumentQualityWarning)
LUMAVOCE_DECODE_DOCUMENT_JSON(ExtractionQuality)
LUMAVOCE_DECODE_DOCUMENT_JSON(DocumentLanguageTag)
LUMAVOCE_DECODE_DOCUMENT_JSON(DocumentLanguageMetadata)
LUMAVOCE_DECODE_DOCUMENT_JSON(SourcePage)
LUMAVOCE_DECODE_DOCUMENT_JSON(ManagedDocument)
LUMAVOCE_DECODE_DOCUMENT_JSON(ExtractedDocument)

#undef LUMAVOCE_DECODE_DOCUMENT_JSON

} // namespace lumavoce
