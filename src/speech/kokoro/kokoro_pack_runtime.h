#pragma once

// What the Kokoro-voiced pack engines share: the process-wide Kokoro session, the token
// vocabulary of the built-in voice folder (read only when it matches its pin), the catalogue
// entries they trust, and one worker that reads pack files off the GUI thread.

#include "foundation/serial_worker.h"
#include "speech/engine/voice_pack_catalogue.h"
#include "speech/inference/onnx_kokoro_session.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace lumavoce {

struct KokoroPackRuntime {
    // Outlives every engine and task that uses it (the process-wide session does).
    ONNXKokoroSession* session = nullptr;
    // The folder holding "tokenizer.json" and the pinned digest of that file.
    QString vocabularyFolder;
    QString tokenizerSha256;
    // The pack entries the engines accept and whose pins their voice files must match.
    QList<SelectedLanguagePack> catalog;
    // Blocking pack-file reads run here, one at a time.
    std::shared_ptr<SerialWorker> fileWorker;

    std::optional<SelectedLanguagePack> catalogEntry(const QString& id) const;

    // The application's: the shared session, the shipped voice folder, the shipped tokenizer's pin
    // and the static catalogue.
    static KokoroPackRuntime shipped();
};

} // namespace lumavoce
