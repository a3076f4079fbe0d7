#pragma once

// A caller that prepares an engine and speaks as soon as its preparation answers: what the first
// of several callers joining one preparation does. Answers "ok", "cancelled" or "failed".

#include "speech/engine/tts_engine.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace lumavoce::testing {

template<class Engine>
QCoro::Task<QString> prepareThenSpeak(std::shared_ptr<Engine> engine, QString text)
{
    auto preparing = engine->prepare();
    auto prepared = co_await std::move(preparing);
    if (!prepared)
        co_return prepared.error().isCancellation() ? QStringLiteral("cancelled") : QStringLiteral("failed");
    auto speaking = engine->synthesize(TTSRequest{text, std::nullopt, 1.0f});
    auto spoken = co_await std::move(speaking);
    if (!spoken)
        co_return spoken.error().isCancellation() ? QStringLiteral("cancelled") : QStringLiteral("failed");
    co_return QStringLiteral("ok");
}

} // namespace lumavoce::testing
