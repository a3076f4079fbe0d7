// Runs arbitrary bytes through the streaming JSON reader and the streamed reading-plan decoder.
// Whatever the reader reads as a value must be the value Qt's parser reads from the same bytes;
// a plan decoded from the bytes must be exactly what the coders decode (plan or error), and a
// plan the stream reads must be the coders' plan. Anything else is a fault.

#include "foundation/json.h"
#include "foundation/json_stream.h"
#include "planning/model/reading_plan_json.h"
#include "planning/model/reading_plan_stream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace lumavoce;

void require(bool holds)
{
    if (!holds)
        std::abort();
}

// The same value, each string compared as the text it reads as and each object's members in
// their order: QJsonValue's own comparison can tell apart texts stored in different forms.
bool sameAsRead(const QJsonValue& ours, const QJsonValue& qt)
{
    if (ours.type() != qt.type())
        return false;
    switch (ours.type()) {
    case QJsonValue::String:
        return ours.toString() == qt.toString();
    case QJsonValue::Array: {
        const QJsonArray a = ours.toArray();
        const QJsonArray b = qt.toArray();
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!sameAsRead(a.at(i), b.at(i)))
                return false;
        }
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject a = ours.toObject();
        const QJsonObject b = qt.toObject();
        if (a.size() != b.size())
            return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            if (i.key() != j.key() || !sameAsRead(i.value(), j.value()))
                return false;
        }
        return true;
    }
    default:
        return ours == qt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    JsonStreamReader reader{QByteArrayView(bytes)};
    QJsonValue value;
    // Qt's parser reads only an object or an array as a document.
    if (reader.readValue(value) && reader.finish() && (value.isArray() || value.isObject())) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        require(error.error == QJsonParseError::NoError);
        require(sameAsRead(value, document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object())));
    }

    const auto expected = decodeJson<ReadingPlan>(bytes);
    require(decodeReadingPlan(bytes) == expected);
    JsonStreamReader planReader{QByteArrayView(bytes)};
    if (const std::optional<ReadingPlan> plan = streamReadingPlan(planReader, bytes.size()))
        require(expected && *plan == *expected);
    return 0;
}
