#include "pronunciation/languages/frontends/pronunciation_frontends.h"

#include "pronunciation/languages/japanese/native_japanese_phonemizer.h"
#include "pronunciation/languages/lexical/goruut_language_phonemizer.h"

namespace lumavoce {

namespace {

// Stands in for the Mandarin book front end until it is built: never loads.
class UnpreparedMandarinLoader final : public MandarinFrontendLoader {
public:
    Result<std::shared_ptr<const MandarinBookFrontend>, EngineError> loadResources(
        const QByteArray&, const QString&, const CancellationToken&) const override
    {
        return fail(EngineError(OptionalSpeechError::notPrepared));
    }
};

} // namespace

OptionalLanguagePhonemizerRef PronunciationFrontends::makeLexical(const QUrl& modelsFolder, const QString& locale) const
{
    return std::make_shared<GoruutLanguagePhonemizer>(modelsFolder, locale);
}

OptionalLanguagePhonemizerRef PronunciationFrontends::makeJapanese(const QUrl& modelsFolder) const
{
    return std::make_shared<NativeJapanesePhonemizer>(modelsFolder, NativeJapanesePhonemizer::englishHelper());
}

std::shared_ptr<const MandarinFrontendLoader> PronunciationFrontends::mandarinLoader() const
{
    return std::make_shared<UnpreparedMandarinLoader>();
}

} // namespace lumavoce
