#pragma once

// The pinned files of the built-in neural voice folder ("NeuralReaderAssets") and its manifest,
// which repeats the pins: a folder passes only when the manifest and the pins agree entry by entry.

#include "foundation/json.h"
#include "foundation/result.h"
#include "speech/inference/onnx_kokoro_error.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace lumavoce {

// The fixed values of the voice's part of "manifest.json".
inline constexpr qint64 kokoroManifestSchemaVersion = 1;
inline constexpr QStringView kokoroModelFile = u"model.onnx";
inline constexpr qint64 kokoroSampleRate = 24000;
inline constexpr qint64 kokoroParagraphGapFrames = 4320;

struct KokoroPinnedAsset {
    qint64 byteCount = 0;
    // 64 lower-case hexadecimal digits.
    QString sha256;
    // A style table rather than the model.
    bool isVoice = false;

    bool operator==(const KokoroPinnedAsset&) const = default;
};

// The pins the session checks the folder against: the files by name, and the built-in voices
// with the file of each one's style table.
struct KokoroAssetPins {
    QMap<QString, KokoroPinnedAsset> assets;
    QMap<QString, QString> builtInVoices;

    // The pins of the voice shipped with the application (kokoro_shipped_pins.cpp, a file of its
    // own so that a test program can link a stand-in model's pins instead).
    static KokoroAssetPins shipped();
};

struct ProbeAsset {
    QString path;
    qint64 bytes = 0;
    QString sha256;
    bool operator==(const ProbeAsset&) const = default;
};

struct ProbeVoice {
    QString id;
    QString file;
    bool operator==(const ProbeVoice&) const = default;
};

struct ProbeManifest {
    qint64 schemaVersion = 0;
    QString modelFile;
    qint64 sampleRate = 0;
    qint64 paragraphGapFrames = 0;
    QList<ProbeAsset> assets;
    QList<ProbeVoice> voices;

    // Strict decoding of "manifest.json"; keys other than the six are ignored.
    static Result<ProbeManifest, JsonError> decode(QByteArrayView bytes);
};

// ONNXKokoroError::invalidManifest unless the manifest holds the fixed values and exactly the
// pinned assets and built-in voices, each once.
Status<ONNXKokoroError> validateKokoroManifest(const ProbeManifest& manifest, const KokoroAssetPins& pins);

// The path of `name` inside `folder`, when the name is a plain file name of 1 to 64 UTF-8 bytes
// (not "." or "..", without "/", "\" or ":"); else ONNXKokoroError::unsafeAsset.
Result<QString, ONNXKokoroError> validateKokoroAssetName(const QString& name, const QString& folder);

} // namespace lumavoce
