/*
 * Adapts the English phonemizer to the callable that the Mandarin front end awaits for Latin
 * words. The form without arguments wraps the shared instance and hands it to the other, whose
 * closure shares ownership of the phonemizer.
 */
#include "pronunciation/english/service/native_english_phonemizer.h"
#include "pronunciation/languages/mandarin/mandarin_book_frontend.h"

namespace lumavoce {

MandarinEnglishReading mandarinEnglishReading()
{
    return mandarinEnglishReading(NativeEnglishPhonemizer::shared());
}

MandarinEnglishReading mandarinEnglishReading(std::shared_ptr<EnglishPhonemizer> english)
{
    return [english](QString word, CancellationToken token) -> QCoro::Task<Result<QString, EngineError>> {
        // Keeps the phonemizer alive while the reading runs, even if the closure goes first.
        const std::shared_ptr<EnglishPhonemizer> phonemizer = english;
        auto reading = phonemizer->phonemize(std::move(word), false, token);
        auto result = co_await std::move(reading);
        if (!result)
            co_return fail(EngineError(result.error()));
        // Only the phoneme string is passed on; the rest of the result is dropped.
        co_return std::move(result->phonemes);
    };
}

} // namespace lumavoce
