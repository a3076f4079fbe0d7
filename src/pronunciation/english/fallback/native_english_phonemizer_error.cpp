#include "pronunciation/english/fallback/native_english_phonemizer_error.h"

#include <QCoreApplication>

namespace lumavoce {

QString NativeEnglishPhonemizerError::message() const
{
    switch (kind) {
    case Kind::assetsUnavailable:
        return QCoreApplication::translate("NativeEnglishPhonemizer",
                                           "The on-device pronunciation assets are unavailable.");
    case Kind::assetsInvalid:
    case Kind::unsafeAsset:
    case Kind::assetIntegrityFailure:
        return QCoreApplication::translate("NativeEnglishPhonemizer",
                                           "The on-device pronunciation assets failed validation.");
    case Kind::incompatibleModel:
        return QCoreApplication::translate("NativeEnglishPhonemizer",
                                           "The pronunciation model is incompatible with this build.");
    case Kind::runtimeFailure:
        return QCoreApplication::translate("NativeEnglishPhonemizer", "The CPU pronunciation model could not run.");
    case Kind::unsupportedText:
        return QCoreApplication::translate(
            "NativeEnglishPhonemizer",
            "This text contains a word or symbol the neural reader cannot safely pronounce.");
    case Kind::invalidGeneratedToken:
    case Kind::invalidEncoderOutput:
    case Kind::invalidDecoderLogits:
    case Kind::emptyModelOutput:
    case Kind::unterminatedModelOutput:
        break;
    }
    return QCoreApplication::translate("NativeEnglishPhonemizer", "The pronunciation model returned invalid output.");
}

} // namespace lumavoce
