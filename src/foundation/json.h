#pragma once

// Strict JSON coding of value types.
//
// Reading refuses anything that is not exactly what the type asks for: required keys must be
// present, values must have the exact JSON type (no text for numbers, no numbers for bools),
// integers must be whole numbers that fit the field (9223372036854775807 reads exactly; 3.5 is
// refused for an integer), and the first problem is reported with its path
// ("$.segments[3].sourceRange.location"). Unknown keys are ignored. Optional fields read a
// missing key or null as absent and are not written when absent. UUIDs are written upper-case
// and read in either case. Doubles are written in the shortest form that reads back
// identically; -0.0 is written as 0.
//
// A value type becomes codable by specialising JsonCoder:
//
//   template<> struct JsonCoder<SourceRange> {
//       static QJsonValue encode(const SourceRange& r)
//       {
//           return QJsonObject{{"location", toJson(r.location)}, {"length", toJson(r.length)}};
//       }
//       static Result<SourceRange, JsonError> decode(const QJsonValue& v, const JsonPath& path)
//       {
//           JsonObjectReader read(v, path);
//           SourceRange r{read.required<qint64>("location"), read.required<qint64>("length")};
//           if (!read) return fail(read.error());
//           return r;
//       }
//   };
//
// Enumerations stored as text use a table of cases with encodeJsonCase / decodeJsonCase.

#include "foundation/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace lumavoce {

struct JsonError {
    enum class Kind {
        malformed,    // not JSON at all (detail: the parser's reason and byte offset)
        missingKey,   // a required key is missing or null
        wrongType,    // the value has another JSON type than the field
        outOfRange,   // a number that is not whole or does not fit the field
        invalidValue, // right type, but not a value the field accepts (unknown case, bad UUID)
    };

    Kind kind = Kind::malformed;
    QString path;   // where: "$" is the document, then ".key" and "[index]" steps
    QString detail; // what was expected or found

    QString message() const;
    bool operator==(const JsonError&) const = default;
};

// A position inside a document being decoded. Steps link to their parent on the caller's stack,
// so a path costs nothing until an error turns it into text.
class JsonPath {
public:
    static JsonPath root() { return JsonPath(); }
    JsonPath key(QStringView name) const { return JsonPath(this, name, -1); }
    JsonPath index(qsizetype position) const { return JsonPath(this, {}, position); }
    QString toString() const;

private:
    JsonPath() = default;
    JsonPath(const JsonPath* parent, QStringView name, qsizetype position)
        : m_parent(parent)
        , m_key(name)
        , m_index(position)
    {
    }

    const JsonPath* m_parent = nullptr;
    QStringView m_key;
    qsizetype m_index = -1;
};

JsonError makeJsonError(JsonError::Kind kind, const JsonPath& path, const QString& detail = QString());

// Specialise for each codable type:
//   static QJsonValue encode(const T&);
//   static Result<T, JsonError> decode(const QJsonValue&, const JsonPath&);
template<class T, class = void>
struct JsonCoder;

template<class T>
QJsonValue toJson(const T& value)
{
    return JsonCoder<T>::encode(value);
}

template<class T>
Result<T, JsonError> fromJson(const QJsonValue& value, const JsonPath& path = JsonPath::root())
{
    return JsonCoder<T>::decode(value, path);
}

// --- Built-in coders ---

template<>
struct JsonCoder<bool> {
    static QJsonValue encode(bool value) { return value; }
    static Result<bool, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<qint64> {
    static QJsonValue encode(qint64 value) { return value; }
    static Result<qint64, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<int> {
    static QJsonValue encode(int value) { return value; }
    static Result<int, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<double> {
    static QJsonValue encode(double value);
    static Result<double, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<float> {
    static QJsonValue encode(float value);
    static Result<float, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<QString> {
    static QJsonValue encode(const QString& value) { return value; }
    static Result<QString, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

// Upper-case, hyphenated, no braces; reads either case, nothing else.
template<>
struct JsonCoder<QUuid> {
    static QJsonValue encode(const QUuid& value);
    static Result<QUuid, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

// Absent is written as null where a coder must give a value; object fields normally go through
// JsonObjectReader::optional and insertJson, which drop the key instead.
template<class T>
struct JsonCoder<std::optional<T>> {
    static QJsonValue encode(const std::optional<T>& value)
    {
        return value ? toJson(*value) : QJsonValue(QJsonValue::Null);
    }
    static Result<std::optional<T>, JsonError> decode(const QJsonValue& value, const JsonPath& path)
    {
        if (value.isNull() || value.isUndefined())
            return std::optional<T>();
        auto decoded = JsonCoder<T>::decode(value, path);
        if (!decoded)
            return decoded.failure();
        return std::optional<T>(std::move(*decoded));
    }
};

namespace detail {
template<class List>
QJsonValue encodeJsonList(const List& list)
{
    QJsonArray array;
    for (const auto& element : list)
        array.append(toJson(element));
    return array;
}

template<class List>
Result<List, JsonError> decodeJsonList(const QJsonValue& value, const JsonPath& path)
{
    if (!value.isArray())
        return fail(makeJsonError(JsonError::Kind::wrongType, path, QStringLiteral("expected an array")));
    const QJsonArray array = value.toArray();
    List list;
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto element = JsonCoder<typename List::value_type>::decode(array.at(i), path.index(i));
        if (!element)
            return element.failure();
        list.push_back(std::move(*element));
    }
    return list;
}
} // namespace detail

template<class T>
struct JsonCoder<QList<T>> {
    static QJsonValue encode(const QList<T>& value) { return detail::encodeJsonList(value); }
    static Result<QList<T>, JsonError> decode(const QJsonValue& value, const JsonPath& path)
    {
        return detail::decodeJsonList<QList<T>>(value, path);
    }
};

template<class T>
struct JsonCoder<std::vector<T>> {
    static QJsonValue encode(const std::vector<T>& value) { return detail::encodeJsonList(value); }
    static Result<std::vector<T>, JsonError> decode(const QJsonValue& value, const JsonPath& path)
    {
        return detail::decodeJsonList<std::vector<T>>(value, path);
    }
};

// --- Objects ---

// Reads the fields of one JSON object. The first problem sticks: later reads give default values
// and leave the error as it is, so a decoder reads every field and checks once at the end.
class JsonObjectReader {
public:
    JsonObjectReader(const QJsonValue& value, const JsonPath& path);

    // The key must be present and not null.
    template<class T>
    T required(QStringView key)
    {
        if (m_error)
            return T();
        const QJsonValue value = m_object.value(key);
        const JsonPath at = m_path.key(key);
        if (value.isUndefined() || value.isNull()) {
            m_error = makeJsonError(JsonError::Kind::missingKey, at);
            return T();
        }
        return take(JsonCoder<T>::decode(value, at));
    }

    // A missing key or null gives nothing.
    template<class T>
    std::optional<T> optional(QStringView key)
    {
        if (m_error)
            return std::nullopt;
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return take(JsonCoder<T>::decode(value, m_path.key(key)));
    }

    bool contains(QStringView key) const { return m_object.contains(key); }
    const QJsonObject& object() const { return m_object; }
    const JsonPath& path() const { return m_path; }

    // Records a problem found by the decoder itself (a value out of its domain); the first stays.
    void refuse(QStringView key, JsonError::Kind kind, const QString& detail = QString());
    void refuse(JsonError error);

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    const JsonError& error() const { return *m_error; }
    Status<JsonError> status() const;

private:
    template<class T>
    T take(Result<T, JsonError>&& result)
    {
        if (!result) {
            m_error = std::move(result.error());
            return T();
        }
        return std::move(*result);
    }

    QJsonObject m_object;
    JsonPath m_path;
    std::optional<JsonError> m_error;
};

// Writes `value` under `key`; an absent optional writes nothing.
template<class T>
void insertJson(QJsonObject& object, QStringView key, const T& value)
{
    object.insert(key, toJson(value));
}

template<class T>
void insertJson(QJsonObject& object, QStringView key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, toJson(*value));
}

// --- Enumerations written as text ---

template<class E>
using JsonCase = std::pair<E, QLatin1StringView>;

template<class E, std::size_t N>
QJsonValue encodeJsonCase(E value, const std::array<JsonCase<E>, N>& cases)
{
    for (const auto& [each, name] : cases) {
        if (each == value)
            return QString(name);
    }
    return QJsonValue(QJsonValue::Null);
}

template<class E, std::size_t N>
Result<E, JsonError> decodeJsonCase(const QJsonValue& value, const JsonPath& path,
                                    const std::array<JsonCase<E>, N>& cases)
{
    if (!value.isString())
        return fail(makeJsonError(JsonError::Kind::wrongType, path, QStringLiteral("expected a string")));
    const QString text = value.toString();
    for (const auto& [each, name] : cases) {
        if (text == name)
            return each;
    }
    return fail(makeJsonError(JsonError::Kind::invalidValue, path, text));
}

// --- Documents ---

// Parses a whole document (an object or an array at the top) with the strict reader of
// json_stream.h; Qt's parser reports what it refuses ("<reason> at byte <offset>").
Result<QJsonValue, JsonError> parseJson(QByteArrayView bytes);

// Compact UTF-8 text of an object or array.
QByteArray serializeJson(const QJsonValue& value);

template<class T>
Result<T, JsonError> decodeJson(QByteArrayView bytes)
{
    auto parsed = parseJson(bytes);
    if (!parsed)
        return parsed.failure();
    return JsonCoder<T>::decode(*parsed, JsonPath::root());
}

template<class T>
QByteArray encodeJson(const T& value)
{
    return serializeJson(JsonCoder<T>::encode(value));
}

} // namespace lumavoce
