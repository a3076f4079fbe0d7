#pragma once

// The two files of an installed Mandarin pack, read directly inside its models folder: the
// book-mode pronunciation resources and the "zm_yunxi" style table. Each must be a regular file
// with one link and exactly its pinned size; a file that changes while read is refused.
// Blocking: call on a worker.

#include "foundation/cancellation.h"
#include "foundation/safe_file.h"
#include "speech/engine/engine_error.h"
#include "speech/engine/voice_pack_catalogue.h"
#include "speech/inference/verified_kokoro_voice.h"
#include "speech/mandarin/mandarin_frontend.h"
#include "speech/mandarin/onnx_mandarin_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace lumavoce {

// The pins of the resource file (its size and digest are fixed in the program).
struct MandarinResourcePins {
    qint64 resourceBytes = 8090067;
    QString resourceSha256;

    static MandarinResourcePins shipped();
};

inline const QString mandarinResourceFileName = QStringLiteral("mandarin-book-native-v2.json");
inline const QString mandarinVoiceID = QStringLiteral("zm_yunxi");

struct MandarinInstalledAssets {
    struct Loaded {
        std::shared_ptr<const MandarinBookFrontend> frontend;
        VerifiedKokoroVoice voice;
    };

    // Reads both files, builds the front end and verifies the voice against `catalog`.
    // Errors: ONNXMandarinError, the front end's and the voice's errors, cancellation, or a
    // read error of the system (SafeFileError).
    static Result<Loaded, EngineError> load(const QUrl& folder, const MandarinResourcePins& pins,
                                            const MandarinFrontendLoader& loader,
                                            const QList<SelectedLanguagePack>& catalog, const CancellationToken& token);

    // One file of exactly `expectedBytes` directly inside `folder` (an open, link-free folder).
    static Result<QByteArray, EngineError> readFile(const QString& name, qint64 expectedBytes,
                                                    const SafeDirectory& folder, const CancellationToken& token);
};

} // namespace lumavoce
