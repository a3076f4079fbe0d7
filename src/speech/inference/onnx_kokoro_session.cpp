/*
 * Turns a list of input ids into levelled 24 kHz audio with the Kokoro model. The coroutines only
 * pack their arguments into jobs for one worker, where State does the work: loadNow checks the
 * folder against the manifest and pins and builds the session, and synthesizeNow checks the
 * request, loads on first use, picks a style table, runs the model and levels the samples. The
 * jobs share the loaded pack and the optional voices without a lock, so both must be used on that
 * worker alone. Calling loadPack first is optional, but an optional voice must be installed before
 * it is synthesized.
 */
#include "speech/inference/onnx_kokoro_session.h"

#include "foundation/digest.h"
#include "foundation/folder_tree.h"
#include "foundation/resources_folder.h"
#include "speech/inference/model_output.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace lumavoce {

namespace {

using F = KokoroSessionFailure;
using Kind = ONNXKokoroError::Kind;

// The manifest has no pinned length, unlike the assets, so this fixed cap of 256 KiB bounds how
// much is read.
constexpr qint64 manifestCap = 262144;

Failure<F> kokoroFailure(Kind kind, const QString& asset = {})
{
    return fail(F(ONNXKokoroError(kind, asset)));
}

Failure<F> cancelled()
{
    return fail(F(CancellationError{}));
}

// Sorts an errno value into the file error kinds and keeps the number itself; a code not listed,
// such as EIO, stays an ioFailure.
SafeFileError systemError(const QString& path, int error)
{
    SafeFileError::Kind kind = SafeFileError::Kind::ioFailure;
    if (error == ENOENT)
        kind = SafeFileError::Kind::notFound;
    else if (error == EACCES || error == EPERM)
        kind = SafeFileError::Kind::accessDenied;
    else if (error == ELOOP)
        kind = SafeFileError::Kind::symbolicLink;
    return {kind, path, error};
}

// Reads a plain file (not a link) of at most `cap` bytes through one descriptor, with its digest
// when asked. A refused item is an unsafe asset, a cancelled read a cancellation; other errors
// of the system are passed on.
Result<FileContents, F> readAsset(const QString& path, qint64 cap, bool digest, const CancellationToken& token)
{
    if (cap < 0)
        return kokoroFailure(Kind::unsafeAsset);
    // Shipped resources guarded by their pins: hard links are fine.
    auto contents = readFile(path, FileReadOptions{cap, LinkPolicy::allowHardLinks, digest, token});
    if (!contents) {
        if (contents.error().kind == SafeFileError::Kind::cancelled)
            return cancelled();
        if (contents.error().isUnsafeItem())
            return kokoroFailure(Kind::unsafeAsset);
        return fail(F(contents.error()));
    }
    // A cancellation that arrives after the last byte was read still wins over the finished
    // contents.
    if (token.isCancelled())
        return cancelled();
    return std::move(*contents);
}

} // namespace

// What a successful load leaves behind. The tables are keyed by voice id, not by file name, and
// hold built-in voices only.
struct LoadedKokoroPack {
    std::unique_ptr<ONNXSession> session;
    QHash<QString, QList<float>> voiceTables;
};

struct ONNXKokoroSession::State {
    QString assetsFolder;
    KokoroAssetPins pins;
    // Worker thread only.
    std::unique_ptr<LoadedKokoroPack> loadedPack;
    // Keyed by voice id and kept apart from the loaded pack, so a voice can be installed before
    // the model is loaded.
    QHash<QString, VerifiedKokoroVoice> optionalVoices;

    Status<F> loadNow(const CancellationToken& token);
    Result<KokoroAudio, F> synthesizeNow(const std::vector<std::int64_t>& ids, const QString& voiceID, float speed,
                                         const CancellationToken& token);
};

// Builds everything in local variables and sets loadedPack as the last step. A failed or cancelled
// load therefore leaves no partial state, and the next call starts again from the folder check.
Status<F> ONNXKokoroSession::State::loadNow(const CancellationToken& token)
{
    if (loadedPack)
        return success();
    if (token.isCancelled())
        return cancelled();
    if (assetsFolder.isEmpty() || !QFileInfo::exists(assetsFolder))
        return kokoroFailure(Kind::assetsUnavailable);
    const QString folder = QDir::cleanPath(QFileInfo(assetsFolder).absoluteFilePath());
    const auto folderStatus = itemStatus(folder);
    // A status without a value means that nothing is at the path, and it is reported as ENOENT; a
    // failed query passes on its own error number.
    if (!folderStatus || !folderStatus->has_value())
        return fail(F(systemError(folder, folderStatus ? ENOENT : folderStatus.error().systemError)));
    if ((*folderStatus)->type != FileType::directory)
        return kokoroFailure(Kind::unsafeAsset);

    const auto manifestPath = validateKokoroAssetName(QStringLiteral("manifest.json"), folder);
    if (!manifestPath)
        return fail(F(manifestPath.error()));
    const auto manifestFile = readAsset(*manifestPath, manifestCap, false, token);
    if (!manifestFile)
        return manifestFile.failure();
    const auto manifest = ProbeManifest::decode(manifestFile->bytes);
    if (!manifest)
        return kokoroFailure(Kind::invalidManifest);
    // From here on the manifest lists each pinned file exactly once, so the loop below visits
    // every pin.
    if (auto valid = validateKokoroManifest(*manifest, pins); !valid)
        return fail(F(valid.error()));

    QHash<QString, QList<float>> tablesByFile;
    QByteArray modelBytes;
    for (const ProbeAsset& asset : manifest->assets) {
        if (token.isCancelled())
            return cancelled();
        const auto pin = pins.assets.constFind(asset.path);
        if (pin == pins.assets.cend())
            return kokoroFailure(Kind::invalidManifest);
        const auto path = validateKokoroAssetName(asset.path, folder);
        if (!path)
            return fail(F(path.error()));
        const ONNXKokoroError integrity = ONNXKokoroError::integrityFailure(asset.path);
        // Every file is read once and its digest taken over the very bytes that are then used:
        // the model runs from these bytes, never from a second open of the path.
        auto file = readFile(*path, FileReadOptions{pin->byteCount, LinkPolicy::allowHardLinks, true, token});
        if (!file) {
            const SafeFileError& error = file.error();
            if (error.kind == SafeFileError::Kind::cancelled)
                return cancelled();
            // Longer than its pin before the read: an integrity failure. A voice table that
            // changes while read is unsafe; a model that does is an integrity failure.
            if (error.kind == SafeFileError::Kind::tooLarge)
                return fail(F(integrity));
            if (error.kind == SafeFileError::Kind::changedWhileReading)
                return fail(F(pin->isVoice ? ONNXKokoroError(Kind::unsafeAsset) : integrity));
            if (error.isUnsafeItem())
                return kokoroFailure(Kind::unsafeAsset);
            return fail(F(error));
        }
        if (token.isCancelled())
            return cancelled();
        const QByteArray& bytes = file->bytes;
        // The read limit stops only files that are too long; a shorter one gets this far and is
        // refused by its size.
        if (bytes.size() != pin->byteCount || hexDigest(file->sha256) != pin->sha256)
            return fail(F(integrity));
        if (pin->isVoice) {
            auto table = decodeKokoroStyleTable(bytes, token);
            if (!table) {
                if (std::holds_alternative<CancellationError>(table.error()))
                    return cancelled();
                // A table of the wrong size counts as a damaged file; other decoding errors mean
                // that the content is not a usable table.
                if (std::get<KokoroVoiceAssetError>(table.error()) == KokoroVoiceAssetError::invalidSize)
                    return fail(F(integrity));
                return kokoroFailure(Kind::invalidVoiceData);
            }
            tablesByFile.insert(asset.path, std::move(*table));
        } else if (asset.path == manifest->modelFile) {
            // The byte array is implicitly shared, so this keeps the model's bytes beyond the loop
            // turn without copying them.
            modelBytes = bytes;
        }
    }
    // Tables are counted by file. Two built-in voices pinned to one file would give one table for
    // two voices and fail here, so each voice needs a file of its own.
    if (tablesByFile.size() != pins.builtInVoices.size())
        return kokoroFailure(Kind::invalidManifest);
    if (token.isCancelled())
        return cancelled();

    if (auto modelPath = validateKokoroAssetName(manifest->modelFile, folder); !modelPath)
        return fail(F(modelPath.error()));
    auto session = ONNXSession::fromBytes(modelBytes);
    // Lets go of this function's share of the model's bytes, which are large and no longer needed
    // here.
    modelBytes = QByteArray();
    if (!session)
        return kokoroFailure(Kind::runtimeFailure);
    const auto inputs = (*session)->inputNames();
    const auto outputs = (*session)->outputNames();
    if (!inputs || !outputs)
        return kokoroFailure(Kind::runtimeFailure);
    // runModel feeds and requests tensors by these names, so a model with other names is refused
    // at load, not at its first run.
    if (!sameNameSet(*inputs, {"input_ids", "style", "speed"}) || !sameNameSet(*outputs, {"waveform"}))
        return kokoroFailure(Kind::incompatibleModel);

    auto pack = std::make_unique<LoadedKokoroPack>();
    pack->session = std::move(*session);
    for (auto voice = pins.builtInVoices.cbegin(); voice != pins.builtInVoices.cend(); ++voice)
        pack->voiceTables.insert(voice.key(), tablesByFile.value(voice.value()));
    loadedPack = std::move(pack);
    return success();
}

// The row follows the number of ids between the two end markers: 10 ids give row 8. The cap keeps
// the longest input inside a table of 510 rows, as 511 and 512 ids both give row 509.
qsizetype ONNXKokoroSession::styleRow(qsizetype idCount)
{
    return std::min<qsizetype>(idCount, 511) - 2;
}

Result<qsizetype, ONNXKokoroError> ONNXKokoroSession::checkOutputShape(const std::vector<std::int64_t>& shape)
{
    const auto invalid = fail(ONNXKokoroError(Kind::invalidOutput));
    // Accepts [n] or [1, n] only. An empty shape is refused too, since its product would pass as
    // one sample.
    if (shape.size() != 1 && !(shape.size() == 2 && shape[0] == 1))
        return invalid;
    qsizetype count = 1;
    for (std::int64_t dimension : shape) {
        if (dimension < 1 || dimension > kokoroMaximumSamples)
            return invalid;
        // Cannot overflow: each dimension was bounded just before, and in a two-part shape the
        // first is 1. [1, 48000] gives 48000.
        count *= qsizetype(dimension);
    }
    if (count > kokoroMaximumSamples)
        return invalid;
    return count;
}

Result<QList<float>, F> ONNXKokoroSession::runModel(ONNXSession& session, const std::vector<std::int64_t>& ids,
                                                    const QList<float>& styleTable, float speed,
                                                    const CancellationToken& token)
{
    const auto n = qsizetype(ids.size());
    // Protects the slice below: a single id would give row -1, a start before the table.
    if (n < 3 || n > 512)
        return kokoroFailure(Kind::invalidManifest);
    const qsizetype row = styleRow(n);
    if (styleTable.size() < (row + 1) * kokoroStyleWidth)
        return kokoroFailure(Kind::invalidVoiceData);
    const std::vector<float> style(styleTable.cbegin() + row * kokoroStyleWidth,
                                   styleTable.cbegin() + (row + 1) * kokoroStyleWidth);
    // For 10 ids the shapes are [1, 10] for the ids, [1, style width] for the one chosen row, and
    // [1] for the speed.
    const QList<NamedTensor> inputs{
        {QStringLiteral("input_ids"), ONNXTensor::fromInt64(ids, {1, std::int64_t(n)})},
        {QStringLiteral("style"), ONNXTensor::fromFloat(style, {1, std::int64_t(kokoroStyleWidth)})},
        {QStringLiteral("speed"), ONNXTensor::fromFloat({speed}, {1})},
    };
    if (token.isCancelled())
        return cancelled();
    const auto outputs = session.run(inputs, {QStringLiteral("waveform")});
    if (!outputs)
        return kokoroFailure(Kind::runtimeFailure);
    if (token.isCancelled())
        return cancelled();
    const auto waveform = outputs->constFind(QStringLiteral("waveform"));
    if (waveform == outputs->cend() || waveform->elementType != TensorElementType::float32)
        return kokoroFailure(Kind::invalidOutput);
    const auto count = checkOutputShape(waveform->shape);
    if (!count)
        return fail(F(count.error()));
    // Four bytes per float32 sample; the loop below relies on this to stay inside the buffer.
    if (waveform->bytes.size() != *count * 4)
        return kokoroFailure(Kind::invalidOutput);
    QList<float> samples(*count);
    const uchar* data = reinterpret_cast<const uchar*>(waveform->bytes.constData());
    for (qsizetype i = 0; i < *count; ++i) {
        // Reads the bytes as little-endian on any machine, and memcpy moves the bits without
        // alignment or aliasing trouble: 00 00 80 3F becomes 0x3F800000, which is 1.0.
        const quint32 bits = qFromLittleEndian<quint32>(data + i * 4);
        std::memcpy(&samples[i], &bits, sizeof(float));
        if (!std::isfinite(samples[i]))
            return kokoroFailure(Kind::invalidOutput);
    }
    return samples;
}

// The request is checked before loadNow, so a bad speed, an unknown voice or malformed ids never
// cost a model load.
Result<KokoroAudio, F> ONNXKokoroSession::State::synthesizeNow(const std::vector<std::int64_t>& ids,
                                                               const QString& voiceID, float speed,
                                                               const CancellationToken& token)
{
    if (token.isCancelled())
        return cancelled();
    if (!std::isfinite(speed) || speed < 0.5f || speed > 2.0f)
        return kokoroFailure(Kind::invalidRate);
    if (!pins.builtInVoices.contains(voiceID) && !optionalVoices.contains(voiceID))
        return kokoroFailure(Kind::unsupportedVoice);
    // The ids need a 0 at both ends and 1 to 177 between them: {0, 50, 0} passes, while {0, 0} is
    // too short and {0, 0, 0} has a forbidden inner 0.
    if (ids.size() < 3 || ids.size() > 512 || ids.front() != 0 || ids.back() != 0)
        return kokoroFailure(Kind::invalidManifest);
    for (size_t i = 1; i + 1 < ids.size(); ++i) {
        if (ids[i] < 1 || ids[i] > 177)
            return kokoroFailure(Kind::invalidManifest);
    }
    if (auto loaded = loadNow(token); !loaded)
        return loaded.failure();
    // Points into one of the maps without copying the table. It stays valid during the run because
    // installing and removing voices are jobs of the same worker.
    const QList<float>* table = nullptr;
    if (const auto builtIn = loadedPack->voiceTables.constFind(voiceID); builtIn != loadedPack->voiceTables.cend())
        table = &*builtIn;
    else if (const auto optional = optionalVoices.constFind(voiceID); optional != optionalVoices.cend())
        table = &optional->samples;
    if (!table)
        return kokoroFailure(Kind::invalidVoiceData);
    auto samples = ONNXKokoroSession::runModel(*loadedPack->session, ids, *table, speed, token);
    if (!samples)
        return samples.failure();
    if (token.isCancelled())
        return cancelled();
    // Silent output has no gain and is reported as invalid audio, not returned as silence.
    const auto gain = audioLevelGain(*samples);
    if (!gain)
        return kokoroFailure(Kind::invalidOutput);
    // Cancellation is the one way applyGain fails, so its error needs no closer look.
    if (!applyGain(*samples, *gain, token))
        return cancelled();
    return KokoroAudio{std::move(*samples), 24000};
}

ONNXKokoroSession::ONNXKokoroSession(QString assetsFolder, KokoroAssetPins pins)
    : m_state(std::make_unique<State>(State{std::move(assetsFolder), std::move(pins), nullptr, {}}))
    , m_worker(QStringLiteral("kokoro-session"))
{
}

// Defined here because destroying the state needs the full State type, which only this file has.
ONNXKokoroSession::~ONNXKokoroSession() = default;

ONNXKokoroSession& ONNXKokoroSession::shared()
{
    // Created on the first call and never deleted, so no destructor runs at exit while other code
    // may still use it. The folder is looked up once: if it is missing then, later loads keep
    // failing with assetsUnavailable.
    static ONNXKokoroSession* session = new ONNXKokoroSession(neuralReaderAssetsFolder(), KokoroAssetPins::shipped());
    return *session;
}

// The job holds a bare State pointer, so the session must outlive every job it has started.
QCoro::Task<Status<F>> ONNXKokoroSession::loadPack(CancellationToken token)
{
    State* state = m_state.get();
    // The job and its task are named locals: g++ 12 mishandles temporaries inside co_await.
    auto job = [state, token]() { return state->loadNow(token); };
    auto task = m_worker.run(token, std::move(job));
    co_return co_await std::move(task);
}

QCoro::Task<Status<F>> ONNXKokoroSession::installOptionalVoice(VerifiedKokoroVoice voice, CancellationToken token)
{
    State* state = m_state.get();
    auto job = [state, token, voice = std::move(voice)]() -> Status<F> {
        if (token.isCancelled())
            return cancelled();
        // Synthesis looks among the built-in tables first, so an optional voice with a built-in id
        // would never be heard.
        if (state->pins.builtInVoices.contains(voice.voiceID))
            return kokoroFailure(Kind::unsupportedVoice);
        const auto& catalog = SelectedLanguagePack::catalog();
        // Engine, voice id and language must match in one catalogue entry; a known id with another
        // language is refused.
        const bool known = std::any_of(catalog.cbegin(), catalog.cend(), [&](const SelectedLanguagePack& entry) {
            return entry.engineKind == LanguagePackEngineKind::kokoro && entry.voiceID == voice.voiceID
                && entry.languageCode == voice.languageCode;
        });
        if (!known)
            return kokoroFailure(Kind::unsupportedVoice);
        // Installing the same id again replaces the earlier table.
        state->optionalVoices.insert(voice.voiceID, voice);
        return success();
    };
    auto task = m_worker.run(token, std::move(job));
    co_return co_await std::move(task);
}

void ONNXKokoroSession::removeOptionalVoice(const QString& voiceID)
{
    State* state = m_state.get();
    // Done on the worker so that a table is not removed under a running synthesis. The caller gets
    // no result, and an unknown id changes nothing.
    m_worker.post([state, voiceID] { state->optionalVoices.remove(voiceID); });
}

// Ids and voice are taken by value and moved into the job, so the caller's own copies may go away
// while it waits.
QCoro::Task<Result<KokoroAudio, F>> ONNXKokoroSession::synthesize(std::vector<std::int64_t> ids, QString voiceID,
                                                                  float speed, CancellationToken token)
{
    State* state = m_state.get();
    auto job = [state, token, ids = std::move(ids), voiceID = std::move(voiceID), speed]() {
        return state->synthesizeNow(ids, voiceID, speed, token);
    };
    auto task = m_worker.run(token, std::move(job));
    co_return co_await std::move(task);
}

QString neuralReaderAssetsFolder()
{
    const QString resources = resourcesFolder();
    if (resources.isEmpty())
        return {};
    const QString candidate = resources + QStringLiteral("/NeuralReaderAssets");
    // An empty text stands for a missing folder, which loadNow reports as assetsUnavailable.
    return QFileInfo(candidate).isDir() ? candidate : QString();
}

} // namespace lumavoce
