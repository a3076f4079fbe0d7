#include "speech/kokoro/kokoro_failure_reason.h"

#include "foundation/safe_file.h"
#include "speech/engine/optional_speech_error.h"
#include "speech/inference/kokoro_assets.h"
#include "speech/inference/onnx_kokoro_error.h"
#include "speech/kokoro/native_english_phonemizer_error.h"

#include <QFileInfo>

namespace lumavoce {

namespace {

SpeechFailureReason classifyNativeEnglish(const NativeEnglishPhonemizerError& error)
{
    using K = NativeEnglishPhonemizerError::Kind;
    using R = SpeechFailureReason;
    switch (error.kind) {
    case K::assetsUnavailable:
        return R::assetsUnavailable;
    case K::assetsInvalid:
    case K::unsafeAsset:
    case K::assetIntegrityFailure:
        return R::assetsInvalid;
    case K::incompatibleModel:
        return R::modelIncompatible;
    case K::runtimeFailure:
        return R::pronunciationRuntimeFailure;
    case K::unsupportedText:
        return R::unsupportedText;
    case K::invalidGeneratedToken:
    case K::invalidEncoderOutput:
    case K::invalidDecoderLogits:
    case K::emptyModelOutput:
    case K::unterminatedModelOutput:
        return R::pronunciationInvalidOutput;
    }
    return R::unknownEngineFailure;
}

SpeechFailureReason classifyKokoro(const ONNXKokoroError& error)
{
    using K = ONNXKokoroError::Kind;
    using R = SpeechFailureReason;
    switch (error.kind) {
    case K::assetIntegrityFailure:
    case K::invalidManifest:
    case K::unsafeAsset:
        return R::assetsInvalid;
    case K::assetsUnavailable:
        return R::assetsUnavailable;
    case K::unsupportedVoice:
        return R::unsupportedVoice;
    case K::invalidVoiceData:
        return R::invalidVoiceData;
    case K::incompatibleModel:
        return R::modelIncompatible;
    case K::runtimeFailure:
        return R::synthesisRuntimeFailure;
    case K::invalidOutput:
        return R::synthesisInvalidOutput;
    case K::invalidRate:
        return R::invalidRate;
    case K::unsupportedPronunciation:
        return R::unsupportedPronunciation;
    }
    return R::unknownEngineFailure;
}

} // namespace

SpeechFailureReason kokoroFailureReason(const EngineError& error)
{
    if (const auto* optional = error.as<OptionalSpeechError>())
        return failureReason(*optional);
    if (const auto* english = error.as<NativeEnglishPhonemizerError>())
        return classifyNativeEnglish(*english);
    if (const auto* kokoro = error.as<ONNXKokoroError>())
        return classifyKokoro(*kokoro);
    // The session passes file errors on as they are; the model's absence is the one a listener
    // can remedy.
    if (const auto* file = error.as<SafeFileError>();
        file && file->kind == SafeFileError::Kind::notFound && QFileInfo(file->path).fileName() == kokoroModelFile)
        return SpeechFailureReason::voiceNotInstalled;
    return fromSpeechError(error);
}

} // namespace lumavoce
