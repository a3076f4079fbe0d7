#pragma once

// ONNXKokoroSession: the one Kokoro-family voice model of the process. It verifies the built-in
// voice folder against its pins and manifest, opens the model once from the verified bytes, keeps
// the style tables of the built-in voice and of installed pack voices, and turns one chunk of
// token ids, a voice and a speed into level-normalised 24 kHz mono samples.
//
// Threads: a serial worker. Every operation runs on the session's own worker thread, one at a
// time, so a load blocks the runs queued behind it and the runs of all Kokoro-family engines
// follow one another; the loaded model and tables are touched only there. Callers await the
// asynchronous operations from a thread that runs a Qt event loop (the GUI thread).
// Lifetime: shared() is created on first use and lives until the process ends; other instances
// (tests) finish the jobs already queued before they are destroyed.

#include "foundation/cancellation.h"
#include "foundation/safe_file.h"
#include "foundation/serial_worker.h"
#include "platform/onnx/onnx_runtime.h"
#include "speech/inference/kokoro_assets.h"
#include "speech/inference/onnx_kokoro_error.h"
#include "speech/inference/verified_kokoro_voice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace lumavoce {

// What the session fails with: its own error, cancellation, or a file-system error passed on.
using KokoroSessionFailure = std::variant<ONNXKokoroError, CancellationError, SafeFileError>;

struct KokoroAudio {
    QList<float> samples;
    double sampleRate = 24000;
};

inline constexpr qsizetype kokoroMaximumSamples = 2880000;

class ONNXKokoroSession {
public:
    // `assetsFolder` is the "NeuralReaderAssets" folder (it may be missing: loading then fails
    // with assetsUnavailable); `pins` the table its files are checked against.
    ONNXKokoroSession(QString assetsFolder, KokoroAssetPins pins);
    ~ONNXKokoroSession();
    ONNXKokoroSession(const ONNXKokoroSession&) = delete;
    ONNXKokoroSession& operator=(const ONNXKokoroSession&) = delete;

    // The process-wide session over the application's resources, with the shipped pins.
    static ONNXKokoroSession& shared();

    // Loads the model and built-in voice tables on the first successful call; later calls
    // return at once without reading anything.
    QCoro::Task<Status<KokoroSessionFailure>> loadPack(CancellationToken token);
    // Makes a verified pack voice usable by synthesize (the latest install of an id wins).
    QCoro::Task<Status<KokoroSessionFailure>> installOptionalVoice(VerifiedKokoroVoice voice, CancellationToken token);
    // Drops an installed pack voice, if any; never fails. Queued behind running work.
    void removeOptionalVoice(const QString& voiceID);
    // One chunk: ids framed by a 0 at each end (3 to 512 ids, inner ids 1...177), a voice and a
    // speed of 0.5...2.0.
    QCoro::Task<Result<KokoroAudio, KokoroSessionFailure>> synthesize(std::vector<std::int64_t> ids, QString voiceID,
                                                                      float speed, CancellationToken token);

    // The style row for a chunk of n ids (pads included): the phoneme count, at most 509.
    static qsizetype styleRow(qsizetype idCount);
    // The sample count of a "waveform" shape [n] or [1, n] (1 <= n <= 2880000); else invalidOutput.
    static Result<qsizetype, ONNXKokoroError> checkOutputShape(const std::vector<std::int64_t>& shape);
    // One model run with the output checks; no level rule.
    static Result<QList<float>, KokoroSessionFailure> runModel(ONNXSession& session,
                                                               const std::vector<std::int64_t>& ids,
                                                               const QList<float>& styleTable, float speed,
                                                               const CancellationToken& token);

private:
    struct State;
    std::unique_ptr<State> m_state;
    // Declared last: destroyed first, so queued jobs finish while the state still exists.
    SerialWorker m_worker;
};

// The application's "NeuralReaderAssets" folder inside the resources folder; empty when it
// does not exist.
QString neuralReaderAssetsFolder();

} // namespace lumavoce
