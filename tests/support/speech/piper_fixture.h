/*
 * Writes fixture voices to a temporary folder and makes a session accept them. PiperInstallation
 * stores a model and its configuration, then records their sizes and digests in FixturePins, whose
 * lookup functions a session can use in place of the catalogue. ScriptedFrontend supplies the
 * phonemes. launch, waitUntil and finish run coroutines by processing Qt events on the calling
 * thread, and describe turns the outcome into a short name to compare. Install a voice before
 * using it, because its configuration has no pin until then.
 */
#pragma once

// Installed Piper voices made of the generated fixture models, with a session that trusts the
// fixtures' pins instead of the built-in ones, and helpers to drive coroutines with bounded waits.

#include "foundation/digest.h"
#include "foundation/safe_file.h"
#include "foundation/task.h"
#include "speech/inference/onnx_kokoro_error.h"
#include "speech/optional/optional_language_phonemizer.h"
#include "speech/piper/onnx_piper_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in QString's own
// namespace, which some Qt builds wrap in a custom one.
QT_BEGIN_NAMESPACE
// Texts print as text in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace lumavoce::testing {

inline const QString dutchPack = QStringLiteral("piper-nl-NL");
inline const QString germanPack = QStringLiteral("piper-de-DE");
inline const QString ukrainianPack = QStringLiteral("piper-uk-UA");

// A file that can't be opened fails the test but does not stop it; the caller then gets an empty
// array.
inline QByteArray fixtureModel(const QString& name)
{
    QFile file(QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// A configuration the pack's voice accepts: a, b, c, space and the reserved symbols.
inline QJsonObject configurationFor(const SelectedLanguagePack& pack)
{
    // Voices starting with "uk_" get 16000 Hz and no phoneme_type, the others 22050 Hz and
    // "espeak". The symbol "c" maps to two ids, 16 and 17, so one symbol can add more than one id
    // to the input.
    QJsonObject object{
        {"audio", QJsonObject{{"sample_rate", pack.voiceID.startsWith("uk_") ? 16000 : 22050}}},
        {"inference", QJsonObject{{"noise_scale", 0.667}, {"length_scale", 1.0}, {"noise_w", 0.8}}},
        {"phoneme_id_map",
         QJsonObject{{"_", QJsonArray{0}},
                     {"^", QJsonArray{1}},
                     {"$", QJsonArray{2}},
                     {" ", QJsonArray{3}},
                     {"a", QJsonArray{14}},
                     {"b", QJsonArray{15}},
                     {"c", QJsonArray{16, 17}}}},
        {"num_symbols", 256},
        {"num_speakers", 1},
        {"speaker_id_map", QJsonObject()},
    };
    if (!pack.voiceID.startsWith("uk_"))
        object.insert("phoneme_type", "espeak");
    // Three speakers allow the indexes 0 to 2, so the mapped index 2 is the highest valid one.
    if (pack.speakerID) {
        object.insert("num_speakers", 3);
        object.insert("speaker_id_map", QJsonObject{{"2037", 2}});
    }
    return object;
}

// True only when every byte was accepted; a short write counts as failure. The file closes on
// return, so the caller can read it back at once.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Catalogue entries and configuration pins that follow the fixture files installed last.
class FixturePins {
public:
    // The two tables have different keys: entries go by pack id, identities by voice id.
    struct Table {
        QHash<QString, SelectedLanguagePack> entries;
        QHash<QString, PiperModelIdentity> identities;
    };

    FixturePins()
        : m_table(std::make_shared<Table>())
    {
    }

    // Both functions hold the shared table, not this object. They stay valid after the FixturePins
    // is gone, and they see pins added after they were handed out.
    PiperVoicePins pins() const
    {
        auto table = m_table;
        return {[table](const QString& id) -> std::optional<SelectedLanguagePack> {
                    // A pack without a pinned model falls back to its catalogue entry.
                    const auto found = table->entries.constFind(id);
                    return found == table->entries.constEnd() ? SelectedLanguagePack::catalogEntry(id)
                                                              : std::optional(*found);
                },
                [table](const QString& voiceID) -> std::optional<PiperModelIdentity> {
                    // There is no fallback here: a voice whose configuration was never pinned has
                    // no identity, even if the built-in table knows it.
                    const auto found = table->identities.constFind(voiceID);
                    return found == table->identities.constEnd() ? std::nullopt : std::optional(*found);
                }};
    }

    SelectedLanguagePack entry(const QString& packID) const { return *pins().catalogEntry(packID); }

    void pinModel(const QString& packID, const QByteArray& model)
    {
        // Starts from the catalogue entry each time and replaces only the size and digest of its
        // first audition asset, so pinning a pack again leaves nothing of the earlier pin.
        SelectedLanguagePack entry = *SelectedLanguagePack::catalogEntry(packID);
        entry.verifiedAuditionAssets[0].byteCount = model.size();
        entry.verifiedAuditionAssets[0].sha256 = hexDigest(sha256(model));
        m_table->entries.insert(packID, entry);
    }

    void pinConfiguration(const SelectedLanguagePack& pack, const QByteArray& configuration)
    {
        // The sample rate follows the same "uk_" rule as configurationFor; change both together,
        // or the pinned rate and the one in the file will differ.
        m_table->identities.insert(
            pack.voiceID,
            {pack.voiceID.startsWith("uk_") ? 16000 : 22050, configuration.size(), hexDigest(sha256(configuration))});
    }

private:
    std::shared_ptr<Table> m_table;
};

// A canonical temporary folder holding installed voices in sub-folders.
class PiperInstallation {
public:
    PiperInstallation()
        : m_root(QDir(m_temporary.path()).canonicalPath())
    {
    }

    // Installs the pack's voice from a fixture model into `folder` and pins both files.
    QUrl install(FixturePins& pins, const QString& packID, const QString& model = QStringLiteral("piper.onnx"),
                 const QString& folder = QStringLiteral("Models"),
                 std::optional<QByteArray> configuration = std::nullopt)
    {
        // `packID` must be in the catalogue, because the voice id taken from its entry names both
        // files.
        const SelectedLanguagePack catalogued = *SelectedLanguagePack::catalogEntry(packID);
        const QByteArray modelBytes = fixtureModel(model);
        // A configuration passed in is pinned as it is, so a test can install malformed JSON whose
        // size and digest still match and reach the checks that come after the pin.
        const QByteArray configurationBytes =
            configuration.value_or(QJsonDocument(configurationFor(catalogued)).toJson());
        const QString path = m_root + "/" + folder;
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_TRUE(writeFile(path + "/" + catalogued.voiceID + ".onnx", modelBytes));
        EXPECT_TRUE(writeFile(path + "/" + catalogued.voiceID + ".onnx.json", configurationBytes));
        // Pins follow the latest install. Installing the same pack again with other bytes, even
        // into another folder, leaves the earlier copy without a matching pin.
        pins.pinModel(packID, modelBytes);
        pins.pinConfiguration(catalogued, configurationBytes);
        return QUrl::fromLocalFile(path);
    }

    // Deletes the two files but keeps their pins, so a later lookup still succeeds while the files
    // are missing.
    void removeFiles(const QUrl& folder, const QString& voiceID)
    {
        QFile::remove(folder.toLocalFile() + "/" + voiceID + ".onnx");
        QFile::remove(folder.toLocalFile() + "/" + voiceID + ".onnx.json");
    }

private:
    // Declared before m_root, because the constructor reads its path to compute the root; its
    // destructor deletes the folder with everything installed in it.
    QTemporaryDir m_temporary;
    QString m_root;
};

// A front end with scripted answers and optional delays (cancellable).
class ScriptedFrontend final : public OptionalLanguagePhonemizer {
public:
    int prepareCalls = 0;
    int phonemizeCalls = 0;
    std::chrono::milliseconds prepareDelay{0};
    std::chrono::milliseconds phonemizeDelay{0};
    // The default answer is one chunk, "ab c", whose symbols are all in configurationFor's map: a
    // is 14, b is 15, the space is 3 and c is 16 and 17.
    std::function<Result<QStringList, EngineError>(const QString&)> answer = [](const QString&) {
        return Result<QStringList, EngineError>(QStringList{QStringLiteral("ab c")});
    };

    QCoro::Task<Status<EngineError>> prepare(CancellationToken token) override
    {
        // Counted before the wait, so a cancelled preparation is counted too.
        ++prepareCalls;
        if (prepareDelay.count() > 0) {
            // A named result: co_await inside a larger expression is not safe with every compiler.
            auto slept = co_await sleepFor(prepareDelay, token);
            if (!slept)
                co_return fail(EngineError(CancellationError{}));
        }
        co_return success();
    }

    QCoro::Task<Result<QStringList, EngineError>> phonemize(QString text, CancellationToken token) override
    {
        ++phonemizeCalls;
        if (phonemizeDelay.count() > 0) {
            // A named result: co_await inside a larger expression is not safe with every compiler.
            auto slept = co_await sleepFor(phonemizeDelay, token);
            if (!slept)
                co_return fail(EngineError(CancellationError{}));
        }
        // `answer` is called after the delay, so a test can replace it while a call is still
        // waiting.
        co_return answer(text);
    }
};

// Starts a task now; its value lands in the returned slot when it finishes.
template<class T>
std::shared_ptr<std::optional<T>> launch(QCoro::Task<T> task)
{
    auto slot = std::make_shared<std::optional<T>>();
    // The lambda captures nothing and takes the slot by value: its parameters live in the
    // coroutine frame, while a capture would die with the lambda when launch returns.
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<void> {
        out->emplace(co_await std::move(inner));
    };
    // QCoro tasks start at once and go on when their Task object is destroyed, so dropping this
    // one does not stop the work.
    [[maybe_unused]] auto detached = runner(std::move(task), slot);
    return slot;
}

// Spins the event loop until `done` holds or the limit passes; false when it never held.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    // `done` runs at least twice, so it must be cheap and free of side effects. Each round gives
    // events a budget of 10 ms before the condition and the deadline are checked again.
    QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    // Asked once more after the loop, so a condition met in the last round counts even if the
    // limit has passed by then.
    return done();
}

template<class T>
std::optional<T> finish(QCoro::Task<T> task)
{
    // On a timeout the test fails and the result is empty. The task may still be running then; it
    // shares ownership of the slot, so a late value has somewhere to go.
    auto slot = launch(std::move(task));
    EXPECT_TRUE(waitUntil([&] { return slot->has_value(); })) << "task did not finish in time";
    return *slot;
}

// A short name for an engine error, for tables.
inline QString describe(const EngineError& error)
{
    if (error.is<CancellationError>())
        return QStringLiteral("cancelled");
    if (const auto* speech = error.as<SpeechError>()) {
        switch (*speech) {
        case SpeechError::noVoice:
            return QStringLiteral("noVoice");
        case SpeechError::noAudio:
            return QStringLiteral("noAudio");
        case SpeechError::tooLong:
            return QStringLiteral("tooLong");
        case SpeechError::unavailable:
            return QStringLiteral("unavailable");
        }
    }
    if (const auto* optional = error.as<OptionalSpeechError>()) {
        // Indexed by the enumerator's value, so the names must keep the order in which
        // OptionalSpeechError declares them.
        static const char* const names[] = {"invalidSelection", "notPrepared",       "unsafeAsset",
                                            "invalidAsset",     "unsupportedText",   "unsupportedPhone",
                                            "invalidChunks",    "incompatibleModel", "runtimeFailure",
                                            "invalidAudio",     "invalidRate"};
        return QString::fromLatin1(names[int(*optional)]);
    }
    // Only an unsupported pronunciation has its own name; the other kinds all read "kokoro".
    if (const auto* kokoro = error.as<ONNXKokoroError>())
        return kokoro->kind == ONNXKokoroError::Kind::unsupportedPronunciation
            ? QStringLiteral("unsupportedPronunciation")
            : QStringLiteral("kokoro");
    if (error.is<SafeFileError>())
        return QStringLiteral("file");
    return QStringLiteral("other");
}

template<class T>
QString describe(const std::optional<Result<T, EngineError>>& result)
{
    // Takes what finish returns: empty means the task timed out, which stays distinct from a task
    // that ended with an error.
    if (!result)
        return QStringLiteral("unfinished");
    return *result ? QStringLiteral("ok") : describe(result->error());
}

} // namespace lumavoce::testing
