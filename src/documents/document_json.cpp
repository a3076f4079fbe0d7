#include "documents/document_json.h"

#include <QCborValue>
#include <QJsonArray>
#include <cmath>

namespace lumavoce {

namespace {

using Error = DocumentDecodingError;
template<class T>
using Decoded = Result<T, Error>;

QString joined(const QString& path, const QString& key)
{
    return path.isEmpty() ? key : path + u'.' + key;
}

Failure<Error> typeMismatch(const QString& path, const char* expected)
{
    return fail(Error{Error::Kind::typeMismatch, path, QStringLiteral("Expected %1.").arg(QLatin1StringView(expected))});
}

Failure<Error> corrupted(const QString& path, const QString& description)
{
    return fail(Error{Error::Kind::dataCorrupted, path, description});
}

QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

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

// Decoder<T>::decode(value, path) for every type the model holds.
template<class T>
struct Decoder;

template<>
struct Decoder<QString> {
    static Decoded<QString> decode(const QJsonValue& value, const QString& path)
    {
        if (!value.isString())
            return typeMismatch(path, "a string");
        return value.toString();
    }
};

template<>
struct Decoder<bool> {
    static Decoded<bool> decode(const QJsonValue& value, const QString& path)
    {
        if (!value.isBool())
            return typeMismatch(path, "a boolean");
        return value.toBool();
    }
};

template<>
struct Decoder<double> {
    static Decoded<double> decode(const QJsonValue& value, const QString& path)
    {
        if (!value.isDouble())
            return typeMismatch(path, "a number");
        return value.toDouble();
    }
};

template<>
struct Decoder<qint64> {
    static Decoded<qint64> decode(const QJsonValue& value, const QString& path)
    {
        if (!value.isDouble())
            return typeMismatch(path, "an integer");
        // Integers that fit are kept exactly (not rounded through a double).
        const QCborValue exact = QCborValue::fromJsonValue(value);
        if (exact.isInteger())
            return exact.toInteger();
        const double number = value.toDouble();
        // 2^63 is exactly representable; every double below it and at or above -2^63 fits.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0
            || number >= 9223372036854775808.0)
            return typeMismatch(path, "a signed 64-bit integer");
        return static_cast<qint64>(number);
    }
};

template<>
struct Decoder<QUuid> {
    static Decoded<QUuid> decode(const QJsonValue& value, const QString& path)
    {
        if (!value.isString())
            return typeMismatch(path, "a UUID string");
        const QString text = value.toString();
        const QUuid uuid = QUuid::fromString(text);
        // Exactly the 36-character hyphenated form: no braces, no other spelling.
        if (text.size() != 36 || text.front() == u'{' || (uuid.isNull() && text != uuidText(QUuid())))
            return corrupted(path, QStringLiteral("Invalid UUID text."));
        return uuid;
    }
};

template<class T>
struct Decoder<QList<T>> {
    static Decoded<QList<T>> decode(const QJsonValue& value, const QString& path)
    {
        if (!value.isArray())
            return typeMismatch(path, "an array");
        const QJsonArray array = value.toArray();
        QList<T> list;
        list.reserve(array.size());
        for (qsizetype index = 0; index < array.size(); ++index) {
            Decoded<T> element = Decoder<T>::decode(array.at(index), joined(path, QString::number(index)));
            if (!element)
                return element.failure();
            list.append(std::move(*element));
        }
        return list;
    }
};

template<class T>
Decoded<T> required(const QJsonObject& object, const QString& path, const char* key)
{
    const QString name = QLatin1StringView(key);
    const auto found = object.constFind(name);
    if (found == object.constEnd())
        return fail(Error{Error::Kind::keyNotFound, joined(path, name), QStringLiteral("No value for the key %1.").arg(name)});
    return Decoder<T>::decode(*found, joined(path, name));
}

// A missing or null key is absent.
template<class T>
Decoded<std::optional<T>> optional(const QJsonObject& object, const QString& path, const char* key)
{
    const QString name = QLatin1StringView(key);
    const auto found = object.constFind(name);
    if (found == object.constEnd() || found->isNull())
        return std::optional<T>();
    Decoded<T> value = Decoder<T>::decode(*found, joined(path, name));
    if (!value)
        return value.failure();
    return std::optional<T>(std::move(*value));
}

Decoded<QJsonObject> objectAt(const QJsonValue& value, const QString& path)
{
    if (!value.isObject())
        return typeMismatch(path, "an object");
    return value.toObject();
}

// Unwraps a decoded field into `target`, or returns its failure from the enclosing decoder.
#define LUMAVOCE_TAKE(target, expression)       \
    do {                                        \
        auto taken = (expression);              \
        if (!taken)                             \
            return taken.failure();             \
        target = std::move(*taken);             \
    } while (false)

template<>
struct Decoder<SourceRange> {
    static Decoded<SourceRange> decode(const QJsonValue& value, const QString& path)
    {
        QJsonObject object;
        LUMAVOCE_TAKE(object, objectAt(value, path));
        SourceRange range;
        LUMAVOCE_TAKE(range.location, required<qint64>(object, path, "location"));
        LUMAVOCE_TAKE(range.length, required<qint64>(object, path, "length"));
        if (!range.isValid())
            return corrupted(joined(path, QStringLiteral("length")),
                             QStringLiteral("Invalid or overflowing UTF-16 source range."));
        return range;
    }
};

template<>
struct Decoder<SourceTextBlockRole> {
    static Decoded<SourceTextBlockRole> decode(const QJsonValue& value, const QString& path)
    {
        QString name;
        LUMAVOCE_TAKE(name, Decoder<QString>::decode(value, path));
        if (const auto role = sourceTextBlockRoleFromJsonName(name))
            return *role;
        return corrupted(path, QStringLiteral("Unknown text block role."));
    }
};

template<>
struct Decoder<ExtractionDisposition> {
    static Decoded<ExtractionDisposition> decode(const QJsonValue& value, const QString& path)
    {
        QString name;
        LUMAVOCE_TAKE(name, Decoder<QString>::decode(value, path));
        if (const auto disposition = extractionDispositionFromJsonName(name))
            return *disposition;
        return corrupted(path, QStringLiteral("Unknown extraction disposition."));
    }
};

template<>
struct Decoder<DocumentQualityWarningKind> {
    static Decoded<DocumentQualityWarningKind> decode(const QJsonValue& value, const QString& path)
    {
        QString name;
        LUMAVOCE_TAKE(name, Decoder<QString>::decode(value, path));
        if (const auto kind = qualityWarningKindFromJsonName(name))
            return *kind;
        return corrupted(path, QStringLiteral("Unknown quality warning kind."));
    }
};

template<>
struct Decoder<SourceTextBlock> {
    static Decoded<SourceTextBlock> decode(const QJsonValue& value, const QString& path)
    {
        QJsonObject object;
        LUMAVOCE_TAKE(object, objectAt(value, path));
        SourceTextBlock block;
        LUMAVOCE_TAKE(block.sourceRange, required<SourceRange>(object, path, "sourceRange"));
        LUMAVOCE_TAKE(block.role, required<SourceTextBlockRole>(object, path, "role"));
        return block;
    }
};

template<>
struct Decoder<DocumentQualityWarning> {
    static Decoded<DocumentQualityWarning> decode(const QJsonValue& value, const QString& path)
    {
        QJsonObject object;
        LUMAVOCE_TAKE(object, objectAt(value, path));
        DocumentQualityWarning warning;
        LUMAVOCE_TAKE(warning.kind, required<DocumentQualityWarningKind>(object, path, "kind"));
        LUMAVOCE_TAKE(warning.pageIndex, optional<qint64>(object, path, "pageIndex"));
        LUMAVOCE_TAKE(warning.message, required<QString>(object, path, "message"));
        return warning;
    }
};

template<>
struct Decoder<ExtractionQuality> {
    static Decoded<ExtractionQuality> decode(const QJsonValue& value, const QString& path)
    {
        QJsonObject object;
        LUMAVOCE_TAKE(object, objectAt(value, path));
        ExtractionQuality quality;
        LUMAVOCE_TAKE(quality.score, required<double>(object, path, "score"));
        LUMAVOCE_TAKE(quality.disposition, required<ExtractionDisposition>(object, path, "disposition"));
        LUMAVOCE_TAKE(quality.warnings, required<QList<DocumentQualityWarning>>(object, path, "warnings"));
        return quality;
    }
};

template<>
struct Decoder<DocumentLanguageTag> {
    static Decoded<DocumentLanguageTag> decode(const QJsonValue& value, const QString& path)
    {
        QString text;
        LUMAVOCE_TAKE(text, Decoder<QString>::decode(value, path));
        const std::optional<QString> canonical = canonicalLanguageTag(text);
        if (!canonical)
            return corrupted(path, QStringLiteral("Invalid publication language tag."));
        return DocumentLanguageTag{*canonical};
    }
};

template<>
struct Decoder<DocumentLanguageMetadata> {
    static Decoded<DocumentLanguageMetadata> decode(const QJsonValue& value, const QString& path)
    {
        QJsonObject object;
        LUMAVOCE_TAKE(object, objectAt(value, path));
        DocumentLanguageMetadata metadata;
        LUMAVOCE_TAKE(metadata.tags, required<QList<DocumentLanguageTag>>(object, path, "tags"));
        LUMAVOCE_TAKE(metadata.containsUnrecognizedTags, required<bool>(object, path, "containsUnrecognizedTags"));
        return metadata;
    }
};

template<>
struct Decoder<SourcePage> {
    static Decoded<SourcePage> decode(const QJsonValue& value, const QString& path)
    {
        QJsonObject object;
        LUMAVOCE_TAKE(object, objectAt(value, path));
        SourcePage page;
        LUMAVOCE_TAKE(page.documentID, required<QUuid>(object, path, "documentID"));
        LUMAVOCE_TAKE(page.pageIndex, required<qint64>(object, path, "pageIndex"));
        LUMAVOCE_TAKE(page.canonicalText, required<QString>(object, path, "canonicalText"));
        LUMAVOCE_TAKE(page.globalUTF16Range, required<SourceRange>(object, path, "globalUTF16Range"));
        LUMAVOCE_TAKE(page.quality, required<ExtractionQuality>(object, path, "quality"));
        LUMAVOCE_TAKE(page.narrationOmissionRanges, optional<SourceRanges>(object, path, "narrationOmissionRanges"));
        LUMAVOCE_TAKE(page.genericImageLabelRanges, optional<SourceRanges>(object, path, "genericImageLabelRanges"));
        LUMAVOCE_TAKE(page.chapterOrdinalRanges, optional<SourceRanges>(object, path, "chapterOrdinalRanges"));
        LUMAVOCE_TAKE(page.textBlocks, optional<QList<SourceTextBlock>>(object, path, "textBlocks"));
        LUMAVOCE_TAKE(page.footnoteRanges, optional<SourceRanges>(object, path, "footnoteRanges"));
        LUMAVOCE_TAKE(page.blockReadingOrder, optional<SourceRanges>(object, path, "blockReadingOrder"));
        LUMAVOCE_TAKE(page.blockContinuationRanges, optional<SourceRanges>(object, path, "blockContinuationRanges"));
        return page;
    }
};

template<>
struct Decoder<ManagedDocument> {
    static Decoded<ManagedDocument> decode(const QJsonValue& value, const QString& path)
    {
        QJsonObject object;
        LUMAVOCE_TAKE(object, objectAt(value, path));
        ManagedDocument document;
        LUMAVOCE_TAKE(document.id, required<QUuid>(object, path, "id"));
        LUMAVOCE_TAKE(document.displayName, required<QString>(object, path, "displayName"));
        QString url;
        LUMAVOCE_TAKE(url, required<QString>(object, path, "localURL"));
        document.localURL = QUrl(url, QUrl::StrictMode);
        if (!document.localURL.isValid())
            return corrupted(joined(path, QStringLiteral("localURL")), QStringLiteral("Invalid URL."));
        QString importedAt;
        LUMAVOCE_TAKE(importedAt, required<QString>(object, path, "importedAt"));
        document.importedAt = QDateTime::fromString(importedAt, Qt::ISODateWithMs);
        if (!document.importedAt.isValid())
            return corrupted(joined(path, QStringLiteral("importedAt")), QStringLiteral("Invalid date."));
        LUMAVOCE_TAKE(document.fileSizeBytes, required<qint64>(object, path, "fileSizeBytes"));
        return document;
    }
};

template<>
struct Decoder<ExtractedDocument> {
    static Decoded<ExtractedDocument> decode(const QJsonValue& value, const QString& path)
    {
        QJsonObject object;
        LUMAVOCE_TAKE(object, objectAt(value, path));
        ExtractedDocument document;
        LUMAVOCE_TAKE(document.document, required<ManagedDocument>(object, path, "document"));
        LUMAVOCE_TAKE(document.pages, required<QList<SourcePage>>(object, path, "pages"));
        LUMAVOCE_TAKE(document.canonicalText, required<QString>(object, path, "canonicalText"));
        LUMAVOCE_TAKE(document.quality, required<ExtractionQuality>(object, path, "quality"));
        LUMAVOCE_TAKE(document.extractionVersion, required<qint64>(object, path, "extractionVersion"));
        LUMAVOCE_TAKE(document.languageMetadata, optional<DocumentLanguageMetadata>(object, path, "languageMetadata"));
        return document;
    }
};

#undef LUMAVOCE_TAKE

} // namespace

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

#define LUMAVOCE_FROM_JSON(Type)                                  \
    template<>                                                    \
    Result<Type, DocumentDecodingError> decodeDocumentJson(const QJsonValue& value) \
    {                                                             \
        return Decoder<Type>::decode(value, QString());           \
    }

LUMAVOCE_FROM_JSON(SourceRange)
LUMAVOCE_FROM_JSON(SourceTextBlock)
LUMAVOCE_FROM_JSON(DocumentQualityWarning)
LUMAVOCE_FROM_JSON(ExtractionQuality)
LUMAVOCE_FROM_JSON(DocumentLanguageTag)
LUMAVOCE_FROM_JSON(DocumentLanguageMetadata)
LUMAVOCE_FROM_JSON(SourcePage)
LUMAVOCE_FROM_JSON(ManagedDocument)
LUMAVOCE_FROM_JSON(ExtractedDocument)

#undef LUMAVOCE_FROM_JSON

Result<qint64, DocumentDecodingError> int64FromJson(const QJsonValue& value)
{
    return Decoder<qint64>::decode(value, QString());
}

} // namespace lumavoce
