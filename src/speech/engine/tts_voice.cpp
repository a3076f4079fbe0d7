/*
 * Converts a voice to a JSON object and back; both directions must use the same four keys, or
 * stored voices no longer load.
 */
#include "speech/engine/tts_voice.h"

namespace lumavoce {

QJsonObject TTSVoice::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("language"), language},
        {QStringLiteral("engineID"), engineID},
    };
}

std::optional<TTSVoice> TTSVoice::fromJson(const QJsonObject& object)
{
    TTSVoice voice;
    const std::pair<const char*, QString*> fields[] = {
        {"id", &voice.id}, {"name", &voice.name}, {"language", &voice.language}, {"engineID", &voice.engineID}};
    for (const auto& [key, target] : fields) {
        const QJsonValue value = object.value(QLatin1String(key));
        // A missing key yields an undefined value and fails here too; empty strings pass, and
        // extra keys are ignored.
        if (!value.isString())
            return std::nullopt;
        *target = value.toString();
    }
    return voice;
}

} // namespace lumavoce
