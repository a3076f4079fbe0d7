// The shipped voice's pins, alone in this file: a test program may link its own definition of
// KokoroAssetPins::shipped() in place of this one (the real-road test's generated stand-in model,
// tests/app/CMakeLists.txt); the application always links this one.

#include "speech/inference/kokoro_assets.h"

namespace lumavoce {

KokoroAssetPins KokoroAssetPins::shipped()
{
    // The Kokoro-82M v1.0 ONNX export's model and the "bf_emma" style table. The model is fetched
    // on request by set-up; without it the session's load fails and the system voice reads.
    KokoroAssetPins pins;
    pins.assets.insert(
        QStringLiteral("model.onnx"),
        {325532232, QStringLiteral("8fbea51ea711f2af382e88c833d9e288c6dc82ce5e98421ea61c058ce21a34cb"), false});
    pins.assets.insert(
        QStringLiteral("bf_emma.bin"),
        {522240, QStringLiteral("669fe0647f9dd04fcab92f1439a40eeb4c8b4ab1f82e4996fe3d918ce4a63b73"), true});
    pins.builtInVoices.insert(QStringLiteral("bf_emma"), QStringLiteral("bf_emma.bin"));
    return pins;
}

} // namespace lumavoce
