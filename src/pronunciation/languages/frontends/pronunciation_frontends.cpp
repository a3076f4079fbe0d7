#include "pronunciation/languages/frontends/pronunciation_frontends.h"

#include "pronunciation/languages/japanese/native_japanese_phonemizer.h"
#include "pronunciation/languages/lexical/goruut_language_phonemizer.h"
#include "pronunciation/languages/mandarin/mandarin_book_frontend.h"

namespace lumavoce {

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
    return std::make_shared<NativeMandarinFrontendLoader>();
}

} // namespace lumavoce
