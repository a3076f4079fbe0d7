/*
 * Checks the link between the pronunciation front ends and the optional pack engines that use
 * them. One test builds engines through the factory and looks at which phonemizer it asked for.
 * Another prepares Kokoro engines whose pronunciation files are absent and follows the error up to
 * its failure reason. The last one fixes what the Mandarin loader answers.
 */
#include "pronunciation/languages/frontends/pronunciation_frontends.h"

#include "pronunciation/languages/japanese/native_japanese_phonemizer.h"
#include "pronunciation/languages/lexical/goruut_language_phonemizer.h"
#include "speech/optional/japanese_frontend_error.h"
#include "speech/pack/optional_kokoro_engine.h"
#include "support/run_task.h"
#include "support/speech/definition_fixture.h"
#include "support/speech/kokoro_pack_fixture.h"

#include <gtest/gtest.h>

namespace lumavoce::testing {
namespace {

// The application's front ends, with each one it makes kept for the test to look at.
class ObservedFrontends final : public OptionalPackFrontends {
public:
    // Mutable because the overrides that append to it are const. The test reads the concrete
    // phonemizer types from here, since it has no other handle on what the factory received.
    mutable std::vector<OptionalLanguagePhonemizerRef> made;

    OptionalLanguagePhonemizerRef makeLexical(const QUrl& folder, const QString& locale) const override
    {
        made.push_back(m_real.makeLexical(folder, locale));
        return made.back();
    }
    OptionalLanguagePhonemizerRef makeJapanese(const QUrl& folder) const override
    {
        made.push_back(m_real.makeJapanese(folder));
        return made.back();
    }
    std::shared_ptr<const MandarinFrontendLoader> mandarinLoader() const override { return m_real.mandarinLoader(); }

private:
    PronunciationFrontends m_real;
};

TEST(PronunciationFrontends, TheFactoryGetsTheLexicalAndJapanesePhonemizers)
{
    QTemporaryDir temporary;
    // Temporary folders can lie behind a symbolic link, as they do on macOS, so the path is
    // resolved before it is used as the models folder.
    const QUrl models = QUrl::fromLocalFile(QDir(temporary.path()).canonicalPath());
    ObservedFrontends frontends;
    // The Kokoro runtime has null handles and empty paths, and the models folder is empty. Making
    // an engine must therefore succeed without touching model files, as these are needed no
    // earlier than prepare.
    OptionalPackRuntimes runtimes{
        std::make_shared<ONNXPiperSession>(),
        KokoroPackRuntime{nullptr, QString(), QString(), SelectedLanguagePack::catalog(), nullptr},
        {}};
    struct Case {
        const char* pack;
        const char* lexicalLocale; // "" for the Japanese front end
    };
    // The locale must come from the pack's definition and not from cutting up its name: kokoro-es
    // has no region, yet its phonemizer must get es-ES.
    const std::vector<Case> cases{
        {"kokoro-es", "es-ES"},   {"kokoro-fr-FR", "fr-FR"}, {"piper-nl-NL", "nl-NL"},
        {"piper-uk-UA", "uk-UA"}, {"kokoro-ja-JP", ""},
    };
    for (const Case& c : cases) {
        // Cleared for each pack, so that a size of one below means that this engine asked for a
        // single front end, and front() is the one it got.
        frontends.made.clear();
        auto engine = makeOptionalPackEngine(definitionFor(QString::fromLatin1(c.pack)), models, frontends, runtimes);
        ASSERT_TRUE(engine) << c.pack;
        ASSERT_EQ(frontends.made.size(), 1u) << c.pack;
        if (*c.lexicalLocale != 0) {
            // The cast gives null for any other phonemizer type, so the assertion checks the type
            // before the locale is read.
            const auto* lexical = dynamic_cast<GoruutLanguagePhonemizer*>(frontends.made.front().get());
            ASSERT_NE(lexical, nullptr) << c.pack;
            EXPECT_EQ(lexical->locale(), QString::fromLatin1(c.lexicalLocale));
        } else {
            EXPECT_NE(dynamic_cast<NativeJapanesePhonemizer*>(frontends.made.front().get()), nullptr);
        }
    }
}

// A pack Kokoro engine prepares its front end right after its voice: a pack without its
// pronunciation files fails there, with the front end's own error, which the engine classifies.
TEST(PronunciationFrontends, AFrontEndFailureReachesThePackEngine)
{
    struct Case {
        const char* pack;
        const char* voice;
        SpeechFailureReason expected;
    };
    // The two front ends fail with different error types, but both must end up as assetsInvalid.
    const std::vector<Case> cases{
        {"kokoro-fr-FR", "ff_siwis", SpeechFailureReason::assetsInvalid},
        {"kokoro-ja-JP", "jf_alpha", SpeechFailureReason::assetsInvalid},
    };
    for (const Case& c : cases) {
        KokoroPackFixture kokoro;
        // Just the voice is installed. Preparation can get past it and then has to stop at the
        // front end, whose files are not in this folder.
        const QUrl models = kokoro.installVoice(QString::fromLatin1(c.voice));
        const PronunciationFrontends frontends;
        const bool japanese = QByteArrayView(c.pack) == "kokoro-ja-JP";
        auto engine = OptionalKokoroEngine::create(fixtureEntry(QString::fromLatin1(c.pack)), models,
                                                   japanese ? frontends.makeJapanese(models)
                                                            : frontends.makeLexical(models, QStringLiteral("fr-FR")),
                                                   kokoro.runtime());
        ASSERT_TRUE(engine) << c.pack;
        auto prepared = runTask((*engine)->prepare());
        // The outer check is that the task delivered a result, the inner one that this result is a
        // failure. Both must hold before error() may be read.
        ASSERT_TRUE(prepared && !*prepared) << c.pack;
        const EngineError& error = prepared->error();
        // The lexical front end reports an OptionalSpeechError. If the error has another type,
        // as() gives null, and the fallback to runtimeFailure makes the comparison fail instead of
        // reading through a null pointer.
        if (japanese)
            EXPECT_TRUE(error.is<JapaneseFrontendError>()) << error.description().toStdString();
        else
            EXPECT_EQ(error.as<OptionalSpeechError>() ? *error.as<OptionalSpeechError>()
                                                      : OptionalSpeechError::runtimeFailure,
                      OptionalSpeechError::unsafeAsset);
        // The engine must classify the very error it returned, so the error is passed back
        // unchanged, whichever front end it came from.
        EXPECT_EQ((*engine)->failureReason(error), c.expected) << c.pack;
    }
}

// The loader exists, so callers may hold it and call it, but loading has to come back as an
// ordinary notPrepared error that they can handle.
TEST(PronunciationFrontends, TheMandarinLoaderIsNotPreparedYet)
{
    const auto loader = PronunciationFrontends().mandarinLoader();
    ASSERT_NE(loader, nullptr);
    const auto loaded = loader->loadResources(QByteArray("{}"), QString(64, u'0'), CancellationToken());
    ASSERT_FALSE(loaded);
    // Checked first because the next line reads through this pointer.
    ASSERT_NE(loaded.error().as<OptionalSpeechError>(), nullptr);
    EXPECT_EQ(*loaded.error().as<OptionalSpeechError>(), OptionalSpeechError::notPrepared);
}

} // namespace
} // namespace lumavoce::testing
