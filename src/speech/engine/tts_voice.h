#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace lumavoce {

// A voice offered by an engine, identified by `id` within that engine.
struct TTSVoice {
    QString id;
    QString name;
    // The voice's language tag as the voice reports it.
    QString language;
    // `identifier` of the engine that offers the voice.
    QString engineID;

    // An object with exactly the keys "id", "name", "language" and "engineID".
    QJsonObject toJson() const;
    // None unless all four keys are present and hold strings; other keys are ignored.
    static std::optional<TTSVoice> fromJson(const QJsonObject& object);

    bool operator==(const TTSVoice&) const = default;
};

} // namespace lumavoce
