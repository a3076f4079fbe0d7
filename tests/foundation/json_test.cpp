/*
 * Exercises the JSON layer in both directions: text decoded into a value or a precise error, and
 * values encoded and read back. Sample mixes the field types under test, and its coder relies on
 * the one for Shape, so a single decode passes through nested coders. The decoding cases built
 * with withField start from one valid object and change or add one key, which ties a failure to
 * that key. The later tests send values through text and compare what returns with what went in.
 */
#include "foundation/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumavoce {
namespace {

enum class Shape { circle, square };

// Encoding and decoding share this table, so a name added here works in both directions. Text
// outside it, such as "triangle", decodes to invalidValue.
constexpr std::array<JsonCase<Shape>, 2> shapeCases{{
    {Shape::circle, QLatin1StringView("circle")},
    {Shape::square, QLatin1StringView("square")},
}};

struct Sample {
    QUuid id;
    qint64 count = 0;
    int small = 0;
    double ratio = 0;
    float level = 0;
    bool flag = false;
    QString name;
    Shape shape = Shape::circle;
    std::optional<QString> note;
    QList<qint64> values;

    // Round trips compare through this, so a field added to Sample but forgotten in its coder
    // shows up as soon as a test gives it a value other than its default.
    bool operator==(const Sample&) const = default;
};

} // namespace

// An explicit specialisation has to stand in a namespace that encloses the template, so the
// unnamed one closes before it and reopens later. It also has to precede the coder for Sample,
// whose decode would otherwise instantiate the template for Shape first.
template<>
struct JsonCoder<Shape> {
    static QJsonValue encode(Shape value) { return encodeJsonCase(value, shapeCases); }
    static Result<Shape, JsonError> decode(const QJsonValue& value, const JsonPath& path)
    {
        return decodeJsonCase(value, path, shapeCases);
    }
};

template<>
struct JsonCoder<Sample> {
    static QJsonValue encode(const Sample& s)
    {
        QJsonObject object;
        insertJson(object, u"id", s.id);
        insertJson(object, u"count", s.count);
        insertJson(object, u"small", s.small);
        insertJson(object, u"ratio", s.ratio);
        insertJson(object, u"level", s.level);
        insertJson(object, u"flag", s.flag);
        insertJson(object, u"name", s.name);
        insertJson(object, u"shape", s.shape);
        insertJson(object, u"note", s.note);
        insertJson(object, u"values", s.values);
        return object;
    }
    static Result<Sample, JsonError> decode(const QJsonValue& value, const JsonPath& path)
    {
        JsonObjectReader read(value, path);
        Sample s;
        // Reading goes on after a failure and the first failure is kept: for {"count":1} several
        // keys are missing, yet the error names $.id because id is read first. Reordering these
        // lines changes which error is reported.
        s.id = read.required<QUuid>(u"id");
        s.count = read.required<qint64>(u"count");
        s.small = read.required<int>(u"small");
        s.ratio = read.required<double>(u"ratio");
        s.level = read.required<float>(u"level");
        s.flag = read.required<bool>(u"flag");
        s.name = read.required<QString>(u"name");
        s.shape = read.required<Shape>(u"shape");
        s.note = read.optional<QString>(u"note");
        s.values = read.required<QList<qint64>>(u"values");
        // One check covers the reads above. After a failure s is incomplete, so it must not be
        // returned before this.
        if (!read)
            return fail(read.error());
        return s;
    }
};

namespace {

// There is no note here, so the plain valid case also shows that an optional key may be absent.
const QByteArray validFields =
    R"("id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","count":1,"small":2,"ratio":0.5,"level":0.25,"flag":true,"name":"n","shape":"square","values":[1,2])";

// The valid fields plus `extra`; a repeated key overrides the earlier one in Qt's reader.
QByteArray withField(const QByteArray& extra)
{
    // An empty extra adds no comma, since a trailing comma would make the object malformed.
    return "{" + validFields + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}

TEST(Json, StrictDecodingCases)
{
    using Kind = JsonError::Kind;
    struct Case {
        const char* name;
        QByteArray json;
        std::optional<Kind> error; // none: accepted
        QString path = {};
    };
    // The integer limits are tested one step apart: 9223372036854775807 fits qint64 and one more
    // does not, while 2147483648 is one above the largest int. For float, 3.4028235e38 lies just
    // above the largest value but still rounds to it, whereas 3.4028236e38 is past the halfway
    // point and would become infinity. In the paths, $ is the whole document and [1] the second
    // list element.
    const Case cases[] = {
        {"valid", withField({}), std::nullopt},
        {"unknown key ignored", withField(R"("extra":{"x":[1]})"), std::nullopt},
        {"null optional is absent", withField(R"("note":null)"), std::nullopt},
        {"largest 64-bit integer", withField(R"("count":9223372036854775807)"), std::nullopt},
        {"smallest 64-bit integer", withField(R"("count":-9223372036854775808)"), std::nullopt},
        {"lower-case uuid", withField(R"("id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8")"), std::nullopt},
        {"fraction for integer", withField(R"("count":3.5)"), Kind::outOfRange, "$.count"},
        {"integer beyond 64 bits", withField(R"("count":9223372036854775808)"), Kind::outOfRange, "$.count"},
        {"int field overflow", withField(R"("small":2147483648)"), Kind::outOfRange, "$.small"},
        {"float field overflow", withField(R"("level":1e300)"), Kind::outOfRange, "$.level"},
        {"largest float as written", withField(R"("level":-3.4028235e38)"), std::nullopt},
        {"float rounding to infinity", withField(R"("level":3.4028236e38)"), Kind::outOfRange, "$.level"},
        {"text for integer", withField(R"("count":"1")"), Kind::wrongType, "$.count"},
        {"number for bool", withField(R"("flag":1)"), Kind::wrongType, "$.flag"},
        {"null for required", withField(R"("name":null)"), Kind::missingKey, "$.name"},
        {"unknown case", withField(R"("shape":"triangle")"), Kind::invalidValue, "$.shape"},
        {"uuid with braces", withField(R"("id":"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}")"), Kind::invalidValue, "$.id"},
        {"uuid without hyphens", withField(R"("id":"6ba7b8109dad11d180b400c04fd430c8")"), Kind::invalidValue, "$.id"},
        {"bad list element", withField(R"("values":[1,"2"])"), Kind::wrongType, "$.values[1]"},
        {"list that is an object", withField(R"("values":{})"), Kind::wrongType, "$.values"},
        {"missing key", R"({"count":1})", Kind::missingKey, "$.id"},
        {"not an object", "[1]", Kind::wrongType, "$"},
        {"not JSON", "{\"id\":", Kind::malformed, "$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeJson<Sample>(c.json);
        if (!c.error) {
            EXPECT_TRUE(decoded.hasValue()) << (decoded ? QString() : decoded.error().message()).toStdString();
            continue;
        }
        // ASSERT leaves the test at once, because error() below needs a failed result. The
        // remaining cases then do not run.
        ASSERT_FALSE(decoded.hasValue());
        EXPECT_EQ(decoded.error().kind, *c.error);
        EXPECT_EQ(decoded.error().path, c.path);
        EXPECT_FALSE(decoded.error().message().isEmpty());
    }
}

TEST(Json, RoundTripsExactly)
{
    Sample sample;
    sample.id = QUuid::createUuid();
    // A detour through double would break the extremes: double holds whole numbers exactly only up
    // to 2^53, so this value would turn into 2^63, which no longer fits.
    sample.count = std::numeric_limits<qint64>::max();
    sample.small = std::numeric_limits<int>::min();
    sample.ratio = 0.1 + 0.2; // needs all 17 digits
    sample.level = 0.1f;      // must not widen to 0.10000000149011612
    sample.flag = true;
    sample.name = QStringLiteral("Ünïcode \"quoted\"");
    sample.shape = Shape::square;
    sample.values = {std::numeric_limits<qint64>::min(), 0, 1};

    const QByteArray text = encodeJson(sample);
    EXPECT_TRUE(text.contains(sample.id.toString(QUuid::WithoutBraces).toUpper().toLatin1()));
    // QJsonObject keeps its keys sorted, so name follows level and the comma marks the end of the
    // number. A longer form such as 0.10000000149011612 cannot match.
    EXPECT_TRUE(text.contains("\"level\":0.1,"));
    EXPECT_FALSE(text.contains("note")); // absent optionals are not written
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // template brackets.
    EXPECT_EQ(decodeJson<Sample>(text), (Result<Sample, JsonError>(sample)));

    // A note that is present but empty must stay different from an absent one.
    sample.note = QString();
    EXPECT_EQ(decodeJson<Sample>(encodeJson(sample)), (Result<Sample, JsonError>(sample)));
}

TEST(Json, DoublesWriteShortestAndZeroIsOne)
{
    // 5e-324 is the smallest positive double and 1.0 / 3.0 has no finite decimal form, so both
    // fail if digits are lost on the way.
    for (double value : {0.1, 1.0 / 3.0, 1e300, 5e-324, -2.5, 123456789.125}) {
        const QJsonValue written = parseJson(serializeJson(QJsonArray{toJson(value)}))->toArray().at(0);
        EXPECT_EQ(fromJson<double>(written), (Result<double, JsonError>(value))) << value;
    }
    // The largest floats must also pass the range check on the way back, even if their shortest
    // text lies slightly outside the float range.
    for (float value : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::denorm_min()}) {
        const QJsonValue written = parseJson(serializeJson(QJsonArray{toJson(value)}))->toArray().at(0);
        EXPECT_EQ(fromJson<float>(written), (Result<float, JsonError>(value))) << value;
    }
    EXPECT_EQ(serializeJson(QJsonArray{toJson(-0.0)}), "[0]");
    const auto negativeZero = fromJson<double>(parseJson("[-0.0]")->toArray().at(0));
    // The sign needs its own check, because -0.0 == 0.0 is true and the comparison below would
    // accept either zero.
    EXPECT_FALSE(std::signbit(*negativeZero));
    EXPECT_EQ(*negativeZero, 0.0);
}

} // namespace
} // namespace lumavoce
