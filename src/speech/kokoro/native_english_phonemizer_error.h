#pragma once

// The error of the English pronunciation front end. It is declared here, below the front end,
// because the Kokoro-family engines classify it.

#include <QString>

namespace lumavoce {

struct NativeEnglishPhonemizerError {
    enum class Kind {
        invalidGeneratedToken, // `token` holds the offending token id
        assetsUnavailable,
        assetsInvalid,
        unsafeAsset,
        assetIntegrityFailure,
        incompatibleModel,
        runtimeFailure,
        unsupportedText,
        invalidEncoderOutput,
        invalidDecoderLogits,
        emptyModelOutput,
        unterminatedModelOutput,
    };

    Kind kind = Kind::runtimeFailure;
    qint64 token = 0;

    NativeEnglishPhonemizerError(Kind k = Kind::runtimeFailure, qint64 generatedToken = 0)
        : kind(k)
        , token(generatedToken)
    {
    }

    static NativeEnglishPhonemizerError of(Kind kind) { return {kind, 0}; }
    static NativeEnglishPhonemizerError invalidGeneratedToken(qint64 id) { return {Kind::invalidGeneratedToken, id}; }

    // The text users see.
    QString message() const;
    bool operator==(const NativeEnglishPhonemizerError&) const = default;
};

} // namespace lumavoce
