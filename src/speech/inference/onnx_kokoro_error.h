#pragma once

// ONNXKokoroError: the error of the shared Kokoro inference session (and, for
// unsupportedPronunciation, of the Kokoro-family engines' phoneme encoding).

#include <QString>

namespace lumavoce {

struct ONNXKokoroError {
    enum class Kind {
        assetIntegrityFailure, // `asset` names the file
        assetsUnavailable,
        invalidManifest,
        unsafeAsset,
        unsupportedVoice,
        invalidVoiceData,
        incompatibleModel,
        runtimeFailure,
        invalidOutput,
        invalidRate,
        unsupportedPronunciation,
    };

    Kind kind = Kind::runtimeFailure;
    QString asset;

    ONNXKokoroError(Kind k = Kind::runtimeFailure, QString assetName = {})
        : kind(k)
        , asset(std::move(assetName))
    {
    }
    static ONNXKokoroError integrityFailure(const QString& assetName)
    {
        return {Kind::assetIntegrityFailure, assetName};
    }

    QString message() const;
    bool operator==(const ONNXKokoroError&) const = default;
};

} // namespace lumavoce
