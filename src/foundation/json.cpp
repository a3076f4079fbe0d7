/*
 * Turns JSON values into typed C++ values and back, and parses and writes whole documents. A
 * decoder takes a value with its JsonPath and returns either the typed result or a JsonError
 * giving the place and what was expected. The integer decoders share one range check, and the
 * float decoder builds on the one for double. JsonObjectReader keeps the first problem met while
 * an object is read, and status() hands it out afterwards.
 */
#include "foundation/json.h"

#include "foundation/json_stream.h"
#include "foundation/uuid_text.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>

#include <charconv>
#include <cmath>
#include <limits>

namespace lumavoce {

namespace {

QString typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a bool");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    // An undefined value, which Qt returns for a key that is not in an object, leaves the switch
    // and is described as "nothing".
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

JsonError wrongType(const JsonPath& path, QStringView expected, const QJsonValue& found)
{
    return makeJsonError(JsonError::Kind::wrongType, path,
                         QStringLiteral("expected %1, found %2").arg(expected, typeName(found)));
}

// Qt keeps numbers written as whole numbers that fit 64 bits as exact integers.
std::optional<qint64> exactInteger(const QJsonValue& value)
{
    const QCborValue cbor = QCborValue::fromJsonValue(value);
    if (!cbor.isInteger())
        return std::nullopt;
    return cbor.toInteger();
}

Result<qint64, JsonError> decodeInteger(const QJsonValue& value, const JsonPath& path, qint64 min, qint64 max)
{
    if (!value.isDouble())
        return fail(wrongType(path, u"an integer", value));
    const auto integer = exactInteger(value);
    // Both bounds are inclusive. A fraction such as 1.5 is a JSON number, so it passes the type
    // check above and is reported here as out of range, not as a wrong type.
    if (!integer || *integer < min || *integer > max) {
        return fail(makeJsonError(JsonError::Kind::outOfRange, path,
                                  QStringLiteral("expected an integer from %1 to %2").arg(min).arg(max)));
    }
    return *integer;
}

} // namespace

QString JsonError::message() const
{
    QString what;
    switch (kind) {
    case Kind::malformed:
        what = QStringLiteral("The data is not valid JSON");
        break;
    case Kind::missingKey:
        what = QStringLiteral("A required value is missing");
        break;
    case Kind::wrongType:
        what = QStringLiteral("A value has the wrong type");
        break;
    case Kind::outOfRange:
        what = QStringLiteral("A number is out of range");
        break;
    case Kind::invalidValue:
        what = QStringLiteral("A value is not accepted");
        break;
    }
    // A finished message reads, for example, "A number is out of range at $.speed (expected an
    // integer from 0 to 10)."
    QString text = what + QStringLiteral(" at ") + path;
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    return text + QLatin1Char('.');
}

QString JsonPath::toString() const
{
    QList<const JsonPath*> steps;
    // Each step knows its parent but not its children, so the chain is walked from the innermost
    // step up and prepended to come out root first.
    for (const JsonPath* step = this; step; step = step->m_parent)
        steps.prepend(step);
    QString text = QStringLiteral("$");
    for (const JsonPath* step : steps) {
        // The root step has no parent and is already written as "$". An index of 0 or more marks
        // an array element, anything else a key, giving text such as "$.items[2].name".
        if (!step->m_parent)
            continue;
        if (step->m_index >= 0)
            text += QLatin1Char('[') + QString::number(step->m_index) + QLatin1Char(']');
        else
            text += QLatin1Char('.') + step->m_key.toString();
    }
    return text;
}

JsonError makeJsonError(JsonError::Kind kind, const JsonPath& path, const QString& detail)
{
    // The path is turned into text at once because a JsonPath points to its parents, which the
    // error may outlive.
    return JsonError{kind, path.toString(), detail};
}

Result<bool, JsonError> JsonCoder<bool>::decode(const QJsonValue& value, const JsonPath& path)
{
    if (!value.isBool())
        return fail(wrongType(path, u"a bool", value));
    return value.toBool();
}

Result<qint64, JsonError> JsonCoder<qint64>::decode(const QJsonValue& value, const JsonPath& path)
{
    return decodeInteger(value, path, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

Result<int, JsonError> JsonCoder<int>::decode(const QJsonValue& value, const JsonPath& path)
{
    auto integer = decodeInteger(value, path, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (!integer)
        return integer.failure();
    // The range check above used the limits of int, so this cast loses nothing.
    return static_cast<int>(*integer);
}

QJsonValue JsonCoder<double>::encode(double value)
{
    // -0.0 and 0.0 are one value to us; Qt writes both as 0 already, this only makes it plain.
    return value == 0.0 ? 0.0 : value;
}

Result<double, JsonError> JsonCoder<double>::decode(const QJsonValue& value, const JsonPath& path)
{
    if (!value.isDouble())
        return fail(wrongType(path, u"a number", value));
    // Beyond 2^53 this conversion rounds to the nearest double; for a double target that is
    // accepted.
    if (const auto integer = exactInteger(value))
        return static_cast<double>(*integer);
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return fail(makeJsonError(JsonError::Kind::outOfRange, path, QStringLiteral("expected a finite number")));
    // -0.0 compares equal to 0.0, so it comes back as plain zero.
    return number == 0.0 ? 0.0 : number;
}

QJsonValue JsonCoder<float>::encode(float value)
{
    // The shortest text that reads back as the same float, not as the double it widens to.
    if (value == 0.0f)
        return 0.0;
    if (!std::isfinite(value))
        return static_cast<double>(value);
    char text[64];
    // For 0.1f this writes "0.1", which is then read as the double 0.1; widening directly would
    // give 0.10000000149011612. The buffer holds the shortest form of a float with room to spare,
    // so the error code is not looked at.
    const auto written = std::to_chars(text, text + sizeof text, value);
    return QByteArray(text, written.ptr - text).toDouble();
}

Result<float, JsonError> JsonCoder<float>::decode(const QJsonValue& value, const JsonPath& path)
{
    auto number = JsonCoder<double>::decode(value, path);
    if (!number)
        return number.failure();
    const double wide = *number;
    // Shortest text of the largest float (3.4028235e38) lies a little above it and still rounds
    // to it; from half a step above it on, a number would round to infinity.
    const double firstOverflowing = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    // The bound is about 3.40282357e38, so 3.4028235e38 passes and 3.5e38 is refused. Taking the
    // absolute value covers the negative side.
    if (std::fabs(wide) >= firstOverflowing)
        return fail(makeJsonError(JsonError::Kind::outOfRange, path, QStringLiteral("expected a 32-bit float")));
    return static_cast<float>(wide);
}

Result<QString, JsonError> JsonCoder<QString>::decode(const QJsonValue& value, const JsonPath& path)
{
    if (!value.isString())
        return fail(wrongType(path, u"a string", value));
    return value.toString();
}

QJsonValue JsonCoder<QUuid>::encode(const QUuid& value)
{
    return uuidText(value);
}

Result<QUuid, JsonError> JsonCoder<QUuid>::decode(const QJsonValue& value, const JsonPath& path)
{
    if (!value.isString())
        return fail(wrongType(path, u"a UUID string", value));
    const QString text = value.toString();
    // Exactly 8-4-4-4-12 hexadecimal digits: no braces, no other spellings.
    bool wellFormed = text.size() == 36;
    for (qsizetype i = 0; wellFormed && i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // The dashes follow groups of 8, 4, 4 and 4 digits, hence indexes 8, 13, 18 and 23. A text
        // of the wrong length never enters the loop.
        if (i == 8 || i == 13 || i == 18 || i == 23)
            wellFormed = c == u'-';
        else
            wellFormed = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
    // fromString reports failure as the null UUID, so a null result is accepted only when the text
    // itself spells that UUID.
    const QUuid uuid = wellFormed ? QUuid::fromString(text) : QUuid();
    if (!wellFormed || (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000")))
        return fail(makeJsonError(JsonError::Kind::invalidValue, path, QStringLiteral("expected a UUID")));
    return uuid;
}

JsonObjectReader::JsonObjectReader(const QJsonValue& value, const JsonPath& path)
    : m_path(path)
{
    // When the value is no object, m_object stays empty and the recorded error outlasts later
    // ones, since refuse() keeps the first.
    if (!value.isObject())
        m_error = wrongType(path, u"an object", value);
    else
        m_object = value.toObject();
}

void JsonObjectReader::refuse(QStringView key, JsonError::Kind kind, const QString& detail)
{
    // Later problems are dropped, as they often follow from the first. An empty key places the
    // error at the object itself instead of at one of its members.
    if (!m_error)
        m_error = makeJsonError(kind, key.isEmpty() ? m_path : m_path.key(key), detail);
}

void JsonObjectReader::refuse(JsonError error)
{
    if (!m_error)
        m_error = std::move(error);
}

Status<JsonError> JsonObjectReader::status() const
{
    // The error is copied out, so status() can be asked more than once.
    if (m_error)
        return fail(*m_error);
    return success();
}

Result<QJsonValue, JsonError> parseJson(QByteArrayView bytes)
{
    // The strict reader that large records are streamed with reads every document; what it
    // declines goes to Qt's parser, which names the problem (or reads the few forms beyond JSON
    // it tolerates, as it always has).
    JsonStreamReader reader(bytes);
    QJsonValue value;
    // The value must be read whole, with finish() content after it, and be an object or array. A
    // lone number or string therefore goes to Qt's parser as well, even when it is well formed.
    if (reader.readValue(value) && reader.finish() && (value.isObject() || value.isArray()))
        return value;
    QJsonParseError error;
    // The bytes are copied on this fallback path only; the first reader works on the view.
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError) {
        return fail(JsonError{JsonError::Kind::malformed, QStringLiteral("$"),
                              QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset)});
    }
    if (document.isArray())
        return QJsonValue(document.array());
    return QJsonValue(document.object());
}

QByteArray serializeJson(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // toObject gives an empty object for other types, so a lone number would be written as {}.
    // Callers must pass an object or an array.
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace lumavoce
