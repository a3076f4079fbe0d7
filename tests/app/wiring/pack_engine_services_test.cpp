#include "app/wiring/default_store_services.h"
#include "support/speech/definition_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace lumavoce::testing {
namespace {

// The application's services build a pack's engine with the pronunciation front ends and the
// process-wide sessions; nothing is prepared or read until the engine prepares.
TEST(DefaultPackEngine, BuildsTheEngineOfEachInstalledPackKind)
{
    DefaultStoreServices services;
    QTemporaryDir temporary;
    const QString models = QDir(temporary.path()).canonicalPath();
    struct Case {
        const char* pack;
        const char* identifier;
    };
    const std::vector<Case> cases{
        {"kokoro-es", "kokoro.onnx.cpu.es"},
        {"piper-de-DE", "piper.onnx.cpu.de_DE-mls-medium"},
        {"kokoro-ja-JP", "kokoro.onnx.cpu.ja-JP"},
        {"kokoro-zh-CN", "kokoro.onnx.cpu.mandarin"},
    };
    for (const Case& c : cases) {
        auto engine = services.packEngine(definitionFor(QString::fromLatin1(c.pack)), models);
        ASSERT_TRUE(engine) << c.pack;
        EXPECT_EQ((*engine)->identifier(), QString::fromLatin1(c.identifier));
    }
    // A folder reached through a link is refused before any engine exists.
    ASSERT_TRUE(QFile::link(models, models + QStringLiteral("-link")));
    auto linked = services.packEngine(definitionFor(QStringLiteral("kokoro-es")), models + QStringLiteral("-link"));
    QFile::remove(models + QStringLiteral("-link"));
    ASSERT_FALSE(linked);
    ASSERT_NE(linked.error().as<OptionalSpeechError>(), nullptr);
    EXPECT_EQ(*linked.error().as<OptionalSpeechError>(), OptionalSpeechError::unsafeAsset);
}

} // namespace
} // namespace lumavoce::testing
