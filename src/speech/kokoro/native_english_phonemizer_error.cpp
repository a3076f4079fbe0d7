#include "speech/kokoro/native_english_phonemizer_error.h"

namespace lumavoce {

QString NativeEnglishPhonemizerError::message() const
{
    switch (kind) {
    case Kind::invalidGeneratedToken:
    case Kind::invalidEncoderOutput:
    case Kind::invalidDecoderLogits:
    case Kind::emptyModelOutput:
    case Kind::unterminatedModelOutput:
        return QStringLiteral("The pronunciation model returned invalid output.");
    case Kind::assetsUnavailable:
        return QStringLiteral("The on-device pronunciation assets are unavailable.");
    case Kind::assetsInvalid:
    case Kind::unsafeAsset:
    case Kind::assetIntegrityFailure:
        return QStringLiteral("The on-device pronunciation assets failed validation.");
    case Kind::incompatibleModel:
        return QStringLiteral("The pronunciation model is incompatible with this build.");
    case Kind::runtimeFailure:
        return QStringLiteral("The CPU pronunciation model could not run.");
    case Kind::unsupportedText:
        return QStringLiteral("This text contains a word or symbol the neural reader cannot safely pronounce.");
    }
    return {};
}

} // namespace lumavoce
