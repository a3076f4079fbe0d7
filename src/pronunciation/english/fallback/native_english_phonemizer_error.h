#pragma once

// The errors of the English phonemizer and its neural speller, with the texts users see.

#include <QString>

namespace lumavoce {

struct NativeEnglishPhonemizerError {
    enum class Kind {
        invalidGeneratedToken, // carries the offending token id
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

    Kind kind = Kind::assetsInvalid;
    qint64 tokenID = 0; // only for invalidGeneratedToken

    static NativeEnglishPhonemizerError of(Kind kind) { return {kind, 0}; }
    static NativeEnglishPhonemizerError invalidGeneratedToken(qint64 id) { return {Kind::invalidGeneratedToken, id}; }

    QString message() const;
    bool operator==(const NativeEnglishPhonemizerError&) const = default;
};

} // namespace lumavoce
