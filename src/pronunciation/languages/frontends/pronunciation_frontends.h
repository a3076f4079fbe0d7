#pragma once

// The pronunciation layer's front ends for the optional-pack engine factory: the lexical
// phonemizer for the eight lexical languages, the Japanese phonemizer and the Mandarin book front
// end's loader (both reading Latin-script words with the process-wide English phonemizer).

#include "speech/factory/optional_pack_engine_factory.h"

namespace lumavoce {

class PronunciationFrontends final : public OptionalPackFrontends {
public:
    OptionalLanguagePhonemizerRef makeLexical(const QUrl& modelsFolder, const QString& locale) const override;
    OptionalLanguagePhonemizerRef makeJapanese(const QUrl& modelsFolder) const override;
    std::shared_ptr<const MandarinFrontendLoader> mandarinLoader() const override;
};

} // namespace lumavoce
