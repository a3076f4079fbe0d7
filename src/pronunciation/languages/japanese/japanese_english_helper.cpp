#include "pronunciation/english/service/native_english_phonemizer.h"
#include "pronunciation/languages/japanese/native_japanese_phonemizer.h"

namespace lumavoce {

EnglishPronunciation NativeJapanesePhonemizer::englishHelper()
{
    return englishHelper(NativeEnglishPhonemizer::shared());
}

EnglishPronunciation NativeJapanesePhonemizer::englishHelper(std::shared_ptr<EnglishPhonemizer> english)
{
    return [english](QString word, CancellationToken token) -> QCoro::Task<Result<QString, EngineError>> {
        // Keeps the phonemizer alive while the reading runs, even if the closure goes first.
        const std::shared_ptr<EnglishPhonemizer> phonemizer = english;
        auto reading = phonemizer->phonemize(std::move(word), false, token);
        auto result = co_await std::move(reading);
        if (!result) {
            // The English phonemizer's errors pass on unchanged.
            if (const auto* own = std::get_if<NativeEnglishPhonemizerError>(&result.error()))
                co_return fail(EngineError(*own));
            co_return fail(EngineError(CancellationError{}));
        }
        co_return std::move(result->phonemes);
    };
}

} // namespace lumavoce
