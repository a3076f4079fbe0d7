#pragma once

// The pronunciation layer's front ends for the optional-pack engine factory: the lexical
// phonemizer for the eight lexical languages, the Japanese phonemizer (reading Latin-script
// words with the process-wide English phonemizer), and the Mandarin front end's loader.
//
// The Mandarin book front end is not built in this layer yet: its loader refuses every
// resource with notPrepared, so a Mandarin pack engine fails its prepare with assetsUnavailable
// instead of reading with a half-built front end. Replace `mandarinLoader` when it lands.

#include "speech/factory/optional_pack_engine_factory.h"

namespace lumavoce {

class PronunciationFrontends final : public OptionalPackFrontends {
public:
    OptionalLanguagePhonemizerRef makeLexical(const QUrl& modelsFolder, const QString& locale) const override;
    OptionalLanguagePhonemizerRef makeJapanese(const QUrl& modelsFolder) const override;
    std::shared_ptr<const MandarinFrontendLoader> mandarinLoader() const override;
};

} // namespace lumavoce
