#pragma once

// A scripted Mandarin book front end and the loader that hands it out, for the engine tests.

#include "speech/mandarin/mandarin_frontend.h"
#include "foundation/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace lumavoce::testing {

// A front end whose chunks are scripted; its pronunciation is the text itself.
class ScriptedMandarinFrontend final : public MandarinBookFrontend {
public:
    QList<MandarinSpeechChunk> chunks;
    std::optional<EngineError> phonemizeError;
    std::chrono::milliseconds delay{0};
    mutable int phonemizeCalls = 0;

    QCoro::Task<Result<MandarinPronunciation, EngineError>> phonemize(QString text, qsizetype limit,
                                                                      CancellationToken token) const override
    {
        ++phonemizeCalls;
        EXPECT_EQ(limit, 65536);
        if (delay.count() > 0) {
            auto slept = co_await sleepFor(delay, token);
            if (!slept)
                co_return fail(EngineError(CancellationError{}));
        }
        if (phonemizeError)
            co_return fail(*phonemizeError);
        co_return MandarinPronunciation{text, text, {}};
    }

    Result<QList<MandarinSpeechChunk>, EngineError> makeChunks(const MandarinPronunciation&, qsizetype limit,
                                                               const CancellationToken&) const override
    {
        EXPECT_EQ(limit, 510);
        return chunks;
    }
};

class ScriptedMandarinLoader final : public MandarinFrontendLoader {
public:
    std::shared_ptr<ScriptedMandarinFrontend> frontend = std::make_shared<ScriptedMandarinFrontend>();
    mutable std::atomic<int> loads{0};
    std::chrono::milliseconds loadDelay{0};

    Result<std::shared_ptr<const MandarinBookFrontend>, EngineError> loadResources(
        const QByteArray& json, const QString& expectedSha256, const CancellationToken&) const override
    {
        ++loads;
        // Blocks the pack-file worker, as reading a large resource file would.
        if (loadDelay.count() > 0)
            std::this_thread::sleep_for(loadDelay);
        EXPECT_EQ(json, QByteArray(64, 'r'));
        EXPECT_EQ(expectedSha256, QStringLiteral("resource-pin"));
        return std::shared_ptr<const MandarinBookFrontend>(frontend);
    }
};

} // namespace lumavoce::testing
