/*
 * Writes colours and colour runs as JSON objects and reads them back, collecting refusals in a
 * JsonObjectReader that is checked before a value is returned. A run's range takes a detour
 * through the document model's decoder, whose errors are translated into this layer's JsonError.
 * Component values are not checked against 0...1 here; isDistinct judges that when the runs are
 * used.
 */
#include "documents/colors/reader_text_color_json.h"

#include "documents/document_json.h"

namespace lumavoce {

QJsonValue JsonCoder<ReaderTextColor>::encode(const ReaderTextColor& color)
{
    QJsonObject object;
    insertJson(object, u"red", color.red);
    insertJson(object, u"green", color.green);
    insertJson(object, u"blue", color.blue);
    insertJson(object, u"alpha", color.alpha);
    return object;
}

Result<ReaderTextColor, JsonError> JsonCoder<ReaderTextColor>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ReaderTextColor color;
    color.red = read.required<double>(u"red");
    color.green = read.required<double>(u"green");
    color.blue = read.required<double>(u"blue");
    color.alpha = read.required<double>(u"alpha");
    if (!read)
        return fail(read.error());
    return color;
}

Result<SourceRange, JsonError> decodeSourceRangeJson(const QJsonValue& value, const JsonPath& path)
{
    auto decoded = decodeDocumentJson<SourceRange>(value);
    if (decoded)
        return *decoded;
    const DocumentDecodingError& error = decoded.error();
    // Missing keys and wrong types keep their meaning; every other decoding error, such as a
    // refused value, becomes invalidValue.
    JsonError::Kind kind = JsonError::Kind::invalidValue;
    if (error.kind == DocumentDecodingError::Kind::keyNotFound)
        kind = JsonError::Kind::missingKey;
    else if (error.kind == DocumentDecodingError::Kind::typeMismatch)
        kind = JsonError::Kind::wrongType;
    JsonError converted = makeJsonError(kind, path, error.description);
    // The inner path is appended after a dot, so the error points at the field inside the range
    // and not just at the range.
    if (!error.codingPath.isEmpty())
        converted.path += QLatin1Char('.') + error.codingPath;
    return fail(converted);
}

QJsonValue JsonCoder<ReaderTextColorRun>::encode(const ReaderTextColorRun& run)
{
    QJsonObject object;
    object.insert(u"range", toJson(run.range));
    insertJson(object, u"color", run.color);
    return object;
}

Result<ReaderTextColorRun, JsonError> JsonCoder<ReaderTextColorRun>::decode(const QJsonValue& value,
                                                                            const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ReaderTextColorRun run;
    // The range is looked up by hand because it is decoded by the document model's rules and not
    // through required(). A reader that has already failed skips this step.
    if (read) {
        const QJsonValue range = read.object().value(u"range");
        const JsonPath at = path.key(u"range");
        // An absent range and an explicit null are both reported as a missing key.
        if (range.isUndefined() || range.isNull()) {
            read.refuse(makeJsonError(JsonError::Kind::missingKey, at));
        } else if (auto decoded = decodeSourceRangeJson(range, at)) {
            run.range = *decoded;
        } else {
            read.refuse(decoded.error());
        }
    }
    // There is no early return after a refused range: the check below turns any refusal into a
    // failure, so a half-filled run is not handed out.
    run.color = read.required<ReaderTextColor>(u"color");
    if (!read)
        return fail(read.error());
    return run;
}

} // namespace lumavoce
