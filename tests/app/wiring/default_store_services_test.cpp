// The application's factory gives English books the built-in neural engine: a new
// ONNXKokoroEngine each time it is asked, over the process's shared phonemizer and session, and
// the system voice for "en-US" as its fallback. Creating the engine prepares nothing.

#include "app/wiring/default_store_services.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(DefaultStoreServices, EnglishIsReadByANewNeuralEngineWithTheSystemVoiceBehindIt)
{
    DefaultStoreServices services;
    const TTSEngineRef english = services.englishEngine();
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->identifier(), QStringLiteral("kokoro.onnx.cpu.english"));
    EXPECT_EQ(english->displayName(), QStringLiteral("Kokoro on-device"));
    EXPECT_EQ(english->defaultVoiceID(), QStringLiteral("bf_emma"));
    EXPECT_TRUE(english->capabilities().supportsIdlePrefetch);

    const TTSEngineRef again = services.englishEngine();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again.get(), english.get()) << "every choice gets an engine of its own";

    const TTSEngineRef fallback = services.systemEngine(QStringLiteral("en-US"));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->identifier(), QStringLiteral("apple.system"));
}

} // namespace
} // namespace lumavoce
