#include "support/speech/scripted_tts_engine.h"

#include "platform/clock/virtual_clock.h"
#include "speech/engine/speech_error.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

template<class T>
struct Outcome {
    std::optional<T> value;
};

std::shared_ptr<Outcome<Status<EngineError>>> startPrepare(TTSEngine& engine)
{
    auto outcome = std::make_shared<Outcome<Status<EngineError>>>();
    [](TTSEngine& e, std::shared_ptr<Outcome<Status<EngineError>>> out) -> QCoro::Task<void> {
        auto task = e.prepare();
        out->value.emplace(co_await std::move(task));
    }(engine, outcome);
    return outcome;
}

std::shared_ptr<Outcome<Result<TTSAudioChunk, EngineError>>> startSynthesis(TTSEngine& engine, QString text)
{
    auto outcome = std::make_shared<Outcome<Result<TTSAudioChunk, EngineError>>>();
    [](TTSEngine& e, QString t, std::shared_ptr<Outcome<Result<TTSAudioChunk, EngineError>>> out) -> QCoro::Task<void> {
        auto task = e.synthesize(TTSRequest{t, std::nullopt, 1.0f});
        out->value.emplace(co_await std::move(task));
    }(engine, std::move(text), outcome);
    return outcome;
}

TEST(ScriptedTTSEngineTest, RunningPrepareEndsWithCancellationWhenSynthesisStarts)
{
    VirtualClock clock;
    ScriptedTTSEngine engine(clock);
    engine.prepareDelay = 1.0;
    auto first = startPrepare(engine);
    auto joined = startPrepare(engine);
    clock.advance(0.5);
    EXPECT_FALSE(first->value);
    auto synthesis = startSynthesis(engine, "Hello");
    clock.advance(0.01);
    ASSERT_TRUE(first->value && joined->value);
    EXPECT_TRUE(first->value->error().isCancellation());
    EXPECT_TRUE(joined->value->error().isCancellation());
    EXPECT_EQ(engine.prepareRuns, 1);
    EXPECT_FALSE(engine.isPrepared());
    ASSERT_TRUE(synthesis->value);
    EXPECT_EQ(synthesis->value->value().samples.size(), qsizetype(5 * 0.05 * 24000));
}

TEST(ScriptedTTSEngineTest, JoinedPrepareAloneFailsWhenTheRunCarriesOn)
{
    VirtualClock clock;
    ScriptedTTSEngine engine(clock);
    engine.prepareDelay = 1.0;
    engine.synthesizeEndsRunningPrepare = false;
    auto first = startPrepare(engine);
    auto joined = startPrepare(engine);
    auto synthesis = startSynthesis(engine, "Hi");
    clock.advance(0.1);
    ASSERT_TRUE(joined->value);
    EXPECT_TRUE(joined->value->error().isCancellation());
    EXPECT_FALSE(first->value);
    clock.advance(1.0);
    ASSERT_TRUE(first->value);
    EXPECT_TRUE(first->value->hasValue());
    EXPECT_TRUE(engine.isPrepared());
    auto again = startPrepare(engine);
    clock.advance(0.01);
    EXPECT_TRUE(again->value && again->value->hasValue());
    EXPECT_EQ(engine.prepareRuns, 1) << "a prepared engine is not prepared again";
}

TEST(ScriptedTTSEngineTest, ScriptedStepsFailuresAndSupersession)
{
    VirtualClock clock;
    ScriptedTTSEngine engine(clock);
    engine.addVoice("v1", "es-ES");
    engine.prepareFailure = EngineError(ScriptedEngineFailure{SpeechFailureReason::assetsInvalid});
    auto prepared = startPrepare(engine);
    clock.advance(0.01);
    ASSERT_TRUE(prepared->value);
    EXPECT_EQ(engine.failureReason(prepared->value->error()), SpeechFailureReason::assetsInvalid);

    engine.enqueue({2.0, TTSAudioChunk{QList<float>(100, 0.1f), 22050}});
    engine.enqueue({0.5, EngineError(SpeechError::tooLong)});
    auto slow = startSynthesis(engine, "one");
    clock.advance(1.0);
    auto failing = startSynthesis(engine, "two");
    clock.advance(0.01);
    ASSERT_TRUE(slow->value);
    EXPECT_TRUE(slow->value->error().isCancellation()) << "a newer synthesis supersedes";
    clock.advance(0.5);
    ASSERT_TRUE(failing->value);
    EXPECT_EQ(engine.failureReason(failing->value->error()), SpeechFailureReason::passageTooLong);

    auto cancelled = startSynthesis(engine, "three");
    engine.defaultDelay = 0;
    engine.cancel();
    clock.advance(0.01);
    ASSERT_TRUE(cancelled->value);
    EXPECT_TRUE(cancelled->value->error().isCancellation());
    EXPECT_EQ(engine.synthesizeCalls, 3);
    EXPECT_EQ(engine.cancelCalls, 1);
    EXPECT_EQ(engine.requests.back().text, "three");
    EXPECT_EQ(engine.availableVoices().front().language, "es-ES");
}

} // namespace
} // namespace lumavoce
