#pragma once

// The Mandarin voice's front end for book text: the normaliser's tokens read by the segmenter
// (Han text and Mandarin rewrites of numbers, dates and symbols), by the English phonemizer in
// its US dialect (Latin words) or kept as punctuation, assembled into one phoneme string with a
// span per word; and that pronunciation cut into chunks the voice reads in one run.

#include "pronunciation/languages/mandarin/mandarin_legacy_frontend.h"
#include "speech/engine/engine_error.h"
#include "speech/mandarin/mandarin_frontend.h"

#include <QString>

#include <functional>
#include <memory>

namespace lumavoce {

class EnglishPhonemizer;

// Reads one Latin-script word in US English; gives its whole phoneme string.
using MandarinEnglishReading =
    std::function<QCoro::Task<Result<QString, EngineError>>(QString word, CancellationToken token)>;

// The process-wide English phonemizer, or `english` (tests), as a reading of Latin words; its
// errors pass on unchanged.
MandarinEnglishReading mandarinEnglishReading();
MandarinEnglishReading mandarinEnglishReading(std::shared_ptr<EnglishPhonemizer> english);

class NativeMandarinBookFrontend final : public MandarinBookFrontend {
public:
    static constexpr qsizetype maximumPhonemeLimit = 65536;

    NativeMandarinBookFrontend(MandarinLegacyFrontend han, MandarinEnglishReading english);

    QCoro::Task<Result<MandarinPronunciation, EngineError>> phonemize(QString text, qsizetype phonemeLimit,
                                                                      CancellationToken token) const override;
    Result<QList<MandarinSpeechChunk>, EngineError> makeChunks(const MandarinPronunciation& pronunciation,
                                                               qsizetype phonemeLimit,
                                                               const CancellationToken& token) const override;

    const MandarinLegacyFrontend& han() const { return m_han; }

private:
    MandarinLegacyFrontend m_han;
    MandarinEnglishReading m_english;
};

// Builds the book front end from the pack's resource file, reading Latin words with `english`.
class NativeMandarinFrontendLoader final : public MandarinFrontendLoader {
public:
    // The process-wide English phonemizer reads Latin words.
    NativeMandarinFrontendLoader();
    explicit NativeMandarinFrontendLoader(MandarinEnglishReading english);

    Result<std::shared_ptr<const MandarinBookFrontend>, EngineError> loadResources(
        const QByteArray& json, const QString& expectedSha256, const CancellationToken& token) const override;

private:
    MandarinEnglishReading m_english;
};

} // namespace lumavoce
