/*
 * Gives each error kind one fixed English sentence; the integrity failure alone adds the asset's
 * name, and the other kinds ignore `asset`.
 */
#include "speech/inference/onnx_kokoro_error.h"

namespace lumavoce {

QString ONNXKokoroError::message() const
{
    // Without a default label, compilers can warn when a new kind has no sentence here.
    switch (kind) {
    case Kind::assetIntegrityFailure:
        return QStringLiteral("The neural reader asset failed integrity verification: ") + asset + u'.';
    case Kind::assetsUnavailable:
        return QStringLiteral("The neural reader assets are unavailable.");
    case Kind::invalidManifest:
        return QStringLiteral("The neural reader manifest is invalid.");
    case Kind::unsafeAsset:
        return QStringLiteral("The neural reader contains an unsafe asset path or symbolic link.");
    case Kind::unsupportedVoice:
        return QStringLiteral("That voice is not included in the neural reader.");
    case Kind::invalidVoiceData:
        return QStringLiteral("The neural reader voice data is invalid.");
    case Kind::incompatibleModel:
        return QStringLiteral("The neural reader model has incompatible inputs or outputs.");
    case Kind::runtimeFailure:
        return QStringLiteral("The neural reader could not run with the CPU inference runtime.");
    case Kind::invalidOutput:
        return QStringLiteral("The neural reader returned invalid audio.");
    case Kind::invalidRate:
        // These bounds repeat the speed check in the session's synthesizeNow, so both must change
        // together.
        return QStringLiteral("Choose a speed between 0.5 and 2.0.");
    case Kind::unsupportedPronunciation:
        return QStringLiteral("This passage produced pronunciation symbols the neural voice cannot read.");
    }
    // Reached only when `kind` holds a value outside the enumeration; the text is then empty.
    return {};
}

} // namespace lumavoce
