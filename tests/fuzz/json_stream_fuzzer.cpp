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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    JsonStreamReader reader{QByteArrayView(bytes)};
    QJsonValue value;
    if (reader.readValue(value) && reader.finish()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        require(error.error == QJsonParseError::NoError);
        require(value == (document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object())));
    }

    const auto expected = decodeJson<ReadingPlan>(bytes);
    require(decodeReadingPlan(bytes) == expected);
    JsonStreamReader planReader{QByteArrayView(bytes)};
    if (const std::optional<ReadingPlan> plan = streamReadingPlan(planReader))
        require(expected && *plan == *expected);
    return 0;
}
