/*
 * Covers the small value and fallback types around the speech engines: the JSON form of a voice,
 * the engine that stands in while no reading language is chosen, and the built-in voice. The
 * engine's coroutines are run to their end with runTask, so each answer comes back as an optional
 * around a result.
 */
#include "support/run_task.h"
#include "speech/engine/built_in_voice.h"
#include "speech/engine/speech_error.h"
#include "speech/engine/tts_voice.h"
#include "speech/engine/unresolved_language_engine.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QJsonDocument>

namespace lumavoce {
namespace {

TEST(TTSVoice, WritesAllFourKeysAndReadsThemBack)
{
    const TTSVoice voice{QStringLiteral("bf_emma"), QStringLiteral("Emma"), QStringLiteral("en-GB"),
                         QStringLiteral("e")};
    const QJsonObject json = voice.toJson();
    // QJsonObject returns its keys sorted, so this list is alphabetical and not in member order.
    EXPECT_EQ(json.keys(), (QStringList{"engineID", "id", "language", "name"}));
    EXPECT_EQ(TTSVoice::fromJson(json), voice);
}

TEST(TTSVoice, RefusesMissingOrNonStringKeys)
{
    // Each of the four keys must be present and hold a string; null and a number are refused like
    // a missing key. The check after the loop shows that an extra key is ignored.
    const char* const refused[] = {
        R"({"id":"a","name":"b","language":"c"})",
        R"({"id":"a","name":"b","language":"c","engineID":null})",
        R"({"id":"a","name":"b","language":"c","engineID":7})",
        R"({"name":"b","language":"c","engineID":"d"})",
    };
    for (const char* text : refused)
        EXPECT_EQ(TTSVoice::fromJson(QJsonDocument::fromJson(text).object()), std::nullopt) << text;
    EXPECT_TRUE(TTSVoice::fromJson(
        QJsonDocument::fromJson(R"({"id":"a","name":"b","language":"c","engineID":"d","x":1})").object()));
}

TEST(UnresolvedLanguageEngine, FailsEverythingAndAsksForTheLanguage)
{
    UnresolvedLanguageEngine engine;
    EXPECT_EQ(engine.identifier(), QStringLiteral("language.selection.required"));
    EXPECT_EQ(engine.displayName(), QStringLiteral("Reading language"));
    EXPECT_TRUE(engine.availableVoices().isEmpty());
    EXPECT_EQ(engine.defaultVoiceID(), std::nullopt);
    EXPECT_EQ(engine.capabilities(), (TTSEngineCapabilities{false, false}));

    const auto prepared = testing::runTask(engine.prepare());
    // The first test means the task finished in time and the second that it ended in an error, so
    // both are needed before error() is read.
    ASSERT_TRUE(prepared && !*prepared);
    EXPECT_EQ(*prepared->error().as<SpeechError>(), SpeechError::unavailable);

    engine.cancel();
    for (const QString& text : {QString(), QStringLiteral("Hello.")}) {
        const auto audio = testing::runTask(engine.synthesize(TTSRequest{text, QStringLiteral("x"), 1.0f}));
        ASSERT_TRUE(audio && !*audio);
        EXPECT_EQ(*audio->error().as<SpeechError>(), SpeechError::unavailable);
    }

    // The reason does not depend on the error: even a cancellation asks for the language here.
    for (const EngineError& error : {EngineError(SpeechError::noVoice), EngineError(CancellationError{})})
        EXPECT_EQ(engine.failureReason(error), SpeechFailureReason::languageSelectionRequired);
}

TEST(BuiltInVoice, EveryRequestResolvesToEmma)
{
    const TTSVoice emma = KokoroEngine::builtInVoice();
    EXPECT_EQ(emma, (TTSVoice{"bf_emma", "Emma", "en-GB", "kokoro.onnx.cpu.english"}));
    // No voice, the right one and an unknown one all resolve to the same voice, so resolving has
    // no failure case.
    for (const std::optional<QString>& asked : {std::optional<QString>(), std::optional<QString>("bf_emma"),
                                                std::optional<QString>("ff_siwis"), std::optional<QString>("")})
        EXPECT_EQ(KokoroEngine::resolveVoice(asked), emma);
}

} // namespace
} // namespace lumavoce
