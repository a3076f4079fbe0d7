/*
 * Runs the Kokoro session against small fixture models, from loading a pinned folder to levelled
 * audio, and tests the manifest, asset name and voice table checks on their own. Most session
 * tests build a temporary voice folder whose pins and manifest agree with its files, then damage
 * it or send a request and compare the error kind. Results come in two layers: whether the task
 * yielded anything, then whether the operation succeeded. Damage has to be done before the first
 * successful load, because a loaded session no longer reads the folder.
 */
#include "support/run_task.h"
#include "speech/inference/kokoro_assets.h"
#include "speech/inference/onnx_kokoro_session.h"
#include "speech/inference/verified_kokoro_voice.h"

#include "foundation/digest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace lumavoce {
namespace {

using testing::runTask;

// The macro has to expand to a string literal, as it is joined to the one after it at compile
// time. The closing slash lets callers append relative names.
const QString fixtures = QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/");

QByteArray readFixture(const QString& relative)
{
    QFile file(fixtures + relative);
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value. A
    // missing fixture marks the test as failed and yields empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    return file.readAll();
}

// The pins of the fixture voice folder, from the generated pin table.
KokoroAssetPins fixturePins()
{
    const QJsonObject table = QJsonDocument::fromJson(readFixture("pins.json")).object();
    // A path absent from the table gives a pin of 0 bytes with an empty digest, not an error at
    // this point.
    const auto pin = [&](const char* path, bool isVoice) {
        const QJsonObject entry = table.value(QLatin1String(path)).toObject();
        return KokoroPinnedAsset{entry.value("byteCount").toInteger(), entry.value("sha256").toString(), isVoice};
    };
    KokoroAssetPins pins;
    // The table's paths carry the folder name, but the pins are keyed by the plain file name
    // inside the voice folder.
    pins.assets.insert("model.onnx", pin("NeuralReaderAssets/model.onnx", false));
    pins.assets.insert("bf_emma.bin", pin("NeuralReaderAssets/bf_emma.bin", true));
    pins.builtInVoices.insert("bf_emma", "bf_emma.bin");
    return pins;
}

// Builds the manifest that repeats the given pins. The model comes first and the voice second, an
// order the manifest tests rely on when they edit a[0] or a[1].
QJsonObject manifestFor(const KokoroAssetPins& pins)
{
    QJsonArray assets;
    for (const QString& path : {QStringLiteral("model.onnx"), QStringLiteral("bf_emma.bin")})
        assets.append(
            QJsonObject{{"path", path}, {"bytes", pins.assets[path].byteCount}, {"sha256", pins.assets[path].sha256}});
    return QJsonObject{
        {"schemaVersion", 1},  {"modelFile", "model.onnx"},
        {"sampleRate", 24000}, {"paragraphGapFrames", 4320},
        {"assets", assets},    {"voices", QJsonArray{QJsonObject{{"id", "bf_emma"}, {"file", "bf_emma.bin"}}}}};
}

// A writable copy of a voice folder, optionally with another fixture model; its pins follow.
struct VoiceFolder {
    // Deletes the folder when the struct goes out of scope, so a VoiceFolder has to live as long
    // as a session may still load from it.
    QTemporaryDir dir;
    QString path;
    KokoroAssetPins pins = fixturePins();

    explicit VoiceFolder(const QString& model = QStringLiteral("NeuralReaderAssets/model.onnx"))
    {
        // One level below the temporary folder, which leaves room beside it for a file moved out
        // of the voice folder.
        path = QDir(dir.path()).canonicalPath() + "/NeuralReaderAssets";
        QDir().mkpath(path);
        const QByteArray modelBytes = readFixture(model);
        // Pins whichever model was copied. A faulty model thus passes the integrity check and is
        // refused for what it is, not for a wrong digest.
        pins.assets["model.onnx"] = {modelBytes.size(), hexDigest(sha256(modelBytes)), false};
        write("model.onnx", modelBytes);
        write("bf_emma.bin", readFixture("NeuralReaderAssets/bf_emma.bin"));
        // Written after the model's pin is replaced, since the manifest has to repeat the final
        // pins.
        write("manifest.json", QJsonDocument(manifestFor(pins)).toJson());
    }

    // Replaces the file's contents but leaves pins and manifest alone, so writing other bytes
    // later creates a mismatch.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path + '/' + name);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
};

// Gives null both for success and for a failure of another type, such as cancellation. The pointer
// leads into the result, which therefore has to be a named variable that outlives its use.
template<class T>
const ONNXKokoroError* kokoroError(const Result<T, KokoroSessionFailure>& result)
{
    return result ? nullptr : std::get_if<ONNXKokoroError>(&result.error());
}

// Builds the id sequence for a number of phonemes, with a zero pad at each end: chunk(3) is 0, 5,
// 5, 5, 0. The id count is therefore always two more than the argument.
std::vector<std::int64_t> chunk(qsizetype phonemes, std::int64_t id = 5)
{
    std::vector<std::int64_t> ids(size_t(phonemes + 2), id);
    ids.front() = 0;
    ids.back() = 0;
    return ids;
}

TEST(KokoroSession, SynthesizesLevelledAudioAt24kHz)
{
    VoiceFolder folder;
    ONNXKokoroSession session(folder.path, folder.pins);
    const auto audio = runTask(session.synthesize(chunk(3), "bf_emma", 1.0f, CancellationToken()));
    ASSERT_TRUE(audio && *audio) << (kokoroError(*audio) ? kokoroError(*audio)->message().toStdString() : "");
    EXPECT_EQ((*audio)->sampleRate, 24000);
    // The fixture model gives 64 samples per id.
    ASSERT_EQ((*audio)->samples.size(), 5 * 64);
    float peak = 0;
    double sum = 0;
    for (float s : (*audio)->samples) {
        peak = std::max(peak, std::fabs(s));
        sum += double(s) * s;
    }
    const double rms = std::sqrt(sum / (*audio)->samples.size());
    // The gain is the smaller of two, so one level reaches its target and the other stays at or
    // below its own. Which one depends on the waveform, so either is accepted.
    EXPECT_TRUE(std::fabs(peak - 0.95f) < 1e-4 || std::fabs(rms - 0.075) < 1e-4) << peak << " " << rms;
}

TEST(KokoroSession, LoadsOnceAndThenReadsNothing)
{
    VoiceFolder folder;
    ONNXKokoroSession session(folder.path, folder.pins);
    ASSERT_TRUE(*runTask(session.loadPack(CancellationToken())));
    // With the folder gone, the second load and the synthesis can succeed only from what the first
    // load kept in memory, the voice table included.
    ASSERT_TRUE(QDir(folder.path).removeRecursively());
    EXPECT_TRUE(*runTask(session.loadPack(CancellationToken())));
    EXPECT_TRUE(*runTask(session.synthesize(chunk(1), "bf_emma", 2.0f, CancellationToken())));
}

TEST(KokoroSession, CancelledLoadLeavesNothingLoaded)
{
    VoiceFolder folder;
    ONNXKokoroSession session(folder.path, folder.pins);
    CancellationToken cancelled;
    cancelled.cancel();
    const auto first = runTask(session.loadPack(cancelled));
    ASSERT_TRUE(first && !*first);
    EXPECT_TRUE(isCancellation(first->error()));
    // Damages the voice after the cancelled load. Had that load kept anything as loaded, the next
    // one could succeed without reading; the integrity error shows that it went back to the
    // folder.
    folder.write("bf_emma.bin", "x");
    const auto second = runTask(session.loadPack(CancellationToken()));
    ASSERT_TRUE(second);
    ASSERT_TRUE(kokoroError(*second));
    EXPECT_EQ(*kokoroError(*second), ONNXKokoroError::integrityFailure("bf_emma.bin"));
}

TEST(KokoroSession, RefusesBadFoldersAndModels)
{
    struct Case {
        const char* name;
        QString model;
        // Runs once the folder is complete, so the pins and the manifest still describe the
        // undamaged files. Empty for the rows where the model itself is at fault.
        std::function<void(VoiceFolder&)> damage;
        ONNXKokoroError expected;
    };
    const auto modelPath = QStringLiteral("NeuralReaderAssets/model.onnx");
    // The tokenizer file is pinned like a model, so it gets as far as the runtime before failing.
    // The large manifest is 256 KiB plus one byte of spaces; it is refused as unsafe for its size,
    // not as invalid JSON.
    const Case cases[] = {
        {"wrong input names", "kokoro_wrong_inputs.onnx", {}, {ONNXKokoroError::Kind::incompatibleModel}},
        {"wrong output names", "kokoro_wrong_outputs.onnx", {}, {ONNXKokoroError::Kind::incompatibleModel}},
        {"not a model", "tokenizer.json", {}, {ONNXKokoroError::Kind::runtimeFailure}},
        {"missing folder",
         modelPath,
         [](VoiceFolder& f) { QDir(f.path).removeRecursively(); },
         {ONNXKokoroError::Kind::assetsUnavailable}},
        {"manifest not JSON",
         modelPath,
         [](VoiceFolder& f) { f.write("manifest.json", "{"); },
         {ONNXKokoroError::Kind::invalidManifest}},
        {"manifest too large",
         modelPath,
         [](VoiceFolder& f) { f.write("manifest.json", QByteArray(262145, ' ')); },
         {ONNXKokoroError::Kind::unsafeAsset}},
        {"changed voice table", modelPath,
         [](VoiceFolder& f) {
             QByteArray table = readFixture("NeuralReaderAssets/bf_emma.bin");
             // Flips a single bit and keeps the length, so the digest is what must catch it.
             table[100] = char(table[100] ^ 1);
             f.write("bf_emma.bin", table);
         },
         ONNXKokoroError::integrityFailure("bf_emma.bin")},
        {"linked model",
         modelPath,
         [](VoiceFolder& f) {
             // The real file moves out and a link takes its place. The bytes still match the pin,
             // so the link itself is the reason for refusal.
             QFile::rename(f.path + "/model.onnx", f.path + "/../real.onnx");
             QFile::link(f.path + "/../real.onnx", f.path + "/model.onnx");
         },
         {ONNXKokoroError::Kind::unsafeAsset}},
        {"model not pinned size", modelPath, [](VoiceFolder& f) { f.write("model.onnx", "short"); },
         ONNXKokoroError::integrityFailure("model.onnx")},
    };
    for (const Case& c : cases) {
        VoiceFolder folder(c.model);
        if (c.damage)
            c.damage(folder);
        ONNXKokoroSession session(folder.path, folder.pins);
        const auto loaded = runTask(session.loadPack(CancellationToken()));
        ASSERT_TRUE(loaded) << c.name;
        ASSERT_TRUE(kokoroError(*loaded)) << c.name;
        EXPECT_EQ(*kokoroError(*loaded), c.expected) << c.name << ": " << kokoroError(*loaded)->message().toStdString();
    }
}

TEST(KokoroSession, ChecksRequestsBeforeLoading)
{
    // No folder: any check that passed would reach the load and report assetsUnavailable.
    ONNXKokoroSession session(QString(), fixturePins());
    using K = ONNXKokoroError::Kind;
    // Comparisons with NaN are false, so a test for "too low or too high" would let it through.
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<std::int64_t> ids;
        QString voice;
        float speed;
        K expected;
    };
    // Seven ids, of which the first and last are pads. Index 3 is an inner one, where 0 is not
    // allowed.
    std::vector<std::int64_t> innerZero = chunk(5);
    innerZero[3] = 0;
    std::vector<std::int64_t> inner178 = chunk(5);
    // One above 177, the highest id that the valid row below uses.
    inner178[2] = 178;
    std::vector<std::int64_t> nonZeroPad = chunk(5);
    nonZeroPad.back() = 3;
    // The last two rows mark the accepted edges: 512 ids, inner id 177 and the speeds 0.5 and 2.0.
    // Faults in the ids are reported as invalidManifest, the kind also used for a bad manifest
    // file.
    const Case cases[] = {
        {"speed 0.49", chunk(5), "bf_emma", 0.49f, K::invalidRate},
        {"speed 2.01", chunk(5), "bf_emma", 2.01f, K::invalidRate},
        {"speed NaN", chunk(5), "bf_emma", nan, K::invalidRate},
        {"unknown voice", chunk(5), "ff_siwis", 1.0f, K::unsupportedVoice},
        {"2 ids", {0, 0}, "bf_emma", 1.0f, K::invalidManifest},
        {"513 ids", chunk(511), "bf_emma", 1.0f, K::invalidManifest},
        {"non-zero pad", nonZeroPad, "bf_emma", 1.0f, K::invalidManifest},
        {"inner 0", innerZero, "bf_emma", 1.0f, K::invalidManifest},
        {"inner 178", inner178, "bf_emma", 1.0f, K::invalidManifest},
        {"valid chunk reaches the load", chunk(510, 177), "bf_emma", 2.0f, K::assetsUnavailable},
        {"speed 0.5 reaches the load", chunk(1), "bf_emma", 0.5f, K::assetsUnavailable},
    };
    for (const Case& c : cases) {
        const auto audio = runTask(session.synthesize(c.ids, c.voice, c.speed, CancellationToken()));
        ASSERT_TRUE(audio && kokoroError(*audio)) << c.name;
        EXPECT_EQ(kokoroError(*audio)->kind, c.expected) << c.name;
    }
}

TEST(KokoroSession, TheToneVoiceSingsAThousandHertzForEveryToken)
{
    // The real-road test's stand-in for the real model: 600 samples of a 1000 Hz sine per id.
    VoiceFolder folder(QStringLiteral("kokoro_tone.onnx"));
    ONNXKokoroSession session(folder.path, folder.pins);
    const auto audio = runTask(session.synthesize(chunk(20), QStringLiteral("bf_emma"), 1.0f, CancellationToken()));
    ASSERT_TRUE(audio && *audio);
    const QList<float>& samples = (*audio)->samples;
    // 20 phonemes and two pads make 22 ids, so 13,200 samples or 0.55 s.
    ASSERT_EQ(samples.size(), 22 * 600);
    // 24 samples a period: the quarter periods' signs, and 2 zero crossings a millisecond.
    EXPECT_GT(samples[6], 0.05f);
    EXPECT_LT(samples[18], -0.05f);
    int crossings = 0;
    for (qsizetype i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    // For 13,200 samples this expects 2 * 1000 * 13200 / 24000 = 1100 crossings. The tolerance of
    // 2 covers the ends of the signal. Zero counts as positive above, so a sample exactly on zero
    // is not counted twice.
    EXPECT_NEAR(crossings, 2 * 1000 * samples.size() / 24000, 2);
}

TEST(KokoroSession, StyleRowFollowsThePhonemeCount)
{
    // The argument is the id count with both pads, so 3 ids mean one phoneme and row 1. 512 ids
    // would mean row 510, which is past the last row, so it is held at 509.
    EXPECT_EQ(ONNXKokoroSession::styleRow(3), 1);
    EXPECT_EQ(ONNXKokoroSession::styleRow(511), 509);
    EXPECT_EQ(ONNXKokoroSession::styleRow(512), 509);

    // A table whose row r holds the value r: the fixture model adds the row's mean to each sample.
    QList<float> table(kokoroStyleValues);
    // Whole-number division gives the row, so each value in a row equals the row's index and the
    // mean of a row identifies it.
    for (qsizetype i = 0; i < table.size(); ++i)
        table[i] = float(i / kokoroStyleWidth);
    auto model = ONNXSession::fromBytes(readFixture("kokoro.onnx"));
    ASSERT_TRUE(model);
    // Row 1 gives 0.002 and row 509 gives 0.51. The 510-phoneme case must match the 509 one, which
    // proves the cap inside runModel too. These values are the model's own, before any levelling.
    for (const auto& [phonemes, row] : {std::pair{1, 1}, {509, 509}, {510, 509}}) {
        const auto samples = ONNXKokoroSession::runModel(**model, chunk(phonemes), table, 1.0f, CancellationToken());
        ASSERT_TRUE(samples);
        // Sample 0 comes from the leading pad: 0.001 * ((0 + 1) * speed + row).
        EXPECT_FLOAT_EQ(samples->first(), 0.001f * (1 + row)) << phonemes;
    }
    // Ten phonemes select row 10, but a table of ten rows ends at row 9, so the row would start
    // just past the data.
    const auto tooShort =
        ONNXKokoroSession::runModel(**model, chunk(10), QList<float>(10 * 256), 1.0f, CancellationToken());
    ASSERT_TRUE(kokoroError(tooShort));
    EXPECT_EQ(kokoroError(tooShort)->kind, ONNXKokoroError::Kind::invalidVoiceData);
}

TEST(KokoroSession, RefusesBadModelOutput)
{
    using Shape = std::vector<std::int64_t>;
    // An output may be one row of samples or a flat list. Two rows, three dimensions, a scalar, no
    // samples and one sample over the limit are all refused.
    for (const Shape& shape :
         {Shape{1, 1, 5}, Shape{2, 5}, Shape{1, 2880001}, Shape{2880001}, Shape{0}, Shape{1, 0}, Shape{}})
        EXPECT_FALSE(ONNXKokoroSession::checkOutputShape(shape)) << shape.size();
    // The limit is 120 s at 24 kHz: 120 * 24000 = 2,880,000 samples.
    EXPECT_EQ(ONNXKokoroSession::checkOutputShape({1, 2880000}), 2880000);
    EXPECT_EQ(ONNXKokoroSession::checkOutputShape({7}), 7);

    // Here the fault is reported as invalidOutput, unlike wrong input or output names, which count
    // as an incompatible model.
    for (const char* model : {"kokoro_waveform_3d.onnx", "kokoro_silent.onnx", "kokoro_double.onnx"}) {
        VoiceFolder folder(model);
        ONNXKokoroSession session(folder.path, folder.pins);
        const auto audio = runTask(session.synthesize(chunk(4), "bf_emma", 1.0f, CancellationToken()));
        ASSERT_TRUE(audio && kokoroError(*audio)) << model;
        EXPECT_EQ(kokoroError(*audio)->kind, ONNXKokoroError::Kind::invalidOutput) << model;
    }
}

TEST(KokoroSession, PackVoicesAreInstalledAndRemoved)
{
    VoiceFolder folder;
    ONNXKokoroSession session(folder.path, folder.pins);
    const VerifiedKokoroVoice french{"ff_siwis", "fr-FR", QString(64, '0'), QList<float>(kokoroStyleValues, 0.5f)};
    // A pack voice may not take the id of the built-in voice, even with a well-formed table.
    VerifiedKokoroVoice emma = french;
    emma.voiceID = "bf_emma";
    // The language has to be the full fr-FR; the bare language code is not enough.
    VerifiedKokoroVoice wrongLanguage = french;
    wrongLanguage.languageCode = "fr";
    for (const VerifiedKokoroVoice& refused : {emma, wrongLanguage}) {
        const auto installed = runTask(session.installOptionalVoice(refused, CancellationToken()));
        ASSERT_TRUE(installed && kokoroError(*installed));
        EXPECT_EQ(kokoroError(*installed)->kind, ONNXKokoroError::Kind::unsupportedVoice);
    }
    ASSERT_TRUE(*runTask(session.installOptionalVoice(french, CancellationToken())));
    EXPECT_TRUE(*runTask(session.synthesize(chunk(2), "ff_siwis", 1.0f, CancellationToken())));
    // Takes effect without a task to wait for: the very next request finds the voice unknown, with
    // the same error as for one never installed.
    session.removeOptionalVoice("ff_siwis");
    const auto removed = runTask(session.synthesize(chunk(2), "ff_siwis", 1.0f, CancellationToken()));
    ASSERT_TRUE(removed && kokoroError(*removed));
    EXPECT_EQ(kokoroError(*removed)->kind, ONNXKokoroError::Kind::unsupportedVoice);
}

TEST(KokoroManifest, MustRepeatThePinsExactly)
{
    const KokoroAssetPins pins = fixturePins();
    const QJsonObject good = manifestFor(pins);
    // Starts from a fresh copy of the good manifest each time, so a row differs from it by its own
    // edit alone.
    const auto edited = [&](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject manifest = good;
        edit(manifest);
        return QJsonDocument(manifest).toJson();
    };
    // toArray gives a copy, so the edited array has to be stored back or the change would be lost.
    // The same goes for the objects taken out of the array in the rows below.
    const auto assetsWith = [&](const std::function<void(QJsonArray&)>& edit) {
        return edited([&](QJsonObject& m) {
            QJsonArray assets = m["assets"].toArray();
            edit(assets);
            m["assets"] = assets;
        });
    };
    // The duplicate rows matter because each repeated entry is valid taken alone; a check that
    // only looks up entries one by one would accept them.
    const std::pair<const char*, QByteArray> refused[] = {
        {"third asset", assetsWith([](QJsonArray& a) {
             a.append(QJsonObject{{"path", "x.bin"}, {"bytes", 1}, {"sha256", "00"}});
         })},
        {"asset twice", assetsWith([](QJsonArray& a) { a[1] = a[0]; })},
        {"upper-case digest", assetsWith([](QJsonArray& a) {
             QJsonObject o = a[0].toObject();
             o["sha256"] = o["sha256"].toString().toUpper();
             a[0] = o;
         })},
        {"wrong byte count", assetsWith([](QJsonArray& a) {
             QJsonObject o = a[1].toObject();
             o["bytes"] = 522241;
             a[1] = o;
         })},
        {"duplicated voice", edited([](QJsonObject& m) {
             QJsonArray voices = m["voices"].toArray();
             voices.append(voices[0]);
             m["voices"] = voices;
         })},
        {"gap frames", edited([](QJsonObject& m) { m["paragraphGapFrames"] = 4321; })},
        {"schema", edited([](QJsonObject& m) { m["schemaVersion"] = 2; })},
        {"model file", edited([](QJsonObject& m) { m["modelFile"] = "bf_emma.bin"; })},
        {"sample rate", edited([](QJsonObject& m) { m["sampleRate"] = 22050; })},
        {"voice file", edited([](QJsonObject& m) {
             m["voices"] = QJsonArray{QJsonObject{{"id", "bf_emma"}, {"file", "model.onnx"}}};
         })},
    };
    for (const auto& [name, bytes] : refused) {
        const auto manifest = ProbeManifest::decode(bytes);
        // Each of these has to decode, which makes sure the refusal comes from the comparison with
        // the pins and not from the parser.
        ASSERT_TRUE(manifest) << name;
        EXPECT_FALSE(validateKokoroManifest(*manifest, pins)) << name;
    }
    // Unknown keys are ignored whatever they hold; g2pAssets even contains plain numbers here.
    const auto withExtras = ProbeManifest::decode(edited([](QJsonObject& m) {
        m["g2pAssets"] = QJsonArray{1, 2};
        m["note"] = "extra keys are fine";
    }));
    ASSERT_TRUE(withExtras);
    EXPECT_TRUE(validateKokoroManifest(*withExtras, pins));
    // A missing key or a fractional version already fails in decoding, whereas the whole number 2
    // decodes and is refused later by validation.
    EXPECT_FALSE(ProbeManifest::decode(edited([](QJsonObject& m) { m.remove("voices"); })));
    EXPECT_FALSE(ProbeManifest::decode(edited([](QJsonObject& m) { m["schemaVersion"] = 1.5; })));
}

TEST(KokoroAssetNames, MustBePlainNamesInTheFolder)
{
    // The backslash and the colon are refused too, although a Unix file name may contain them.
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "a:b", "../model.onnx"})
        EXPECT_FALSE(validateKokoroAssetName(QString::fromUtf8(name), "/srv/assets")) << name;
    // The longest accepted name has 64 characters.
    EXPECT_FALSE(validateKokoroAssetName(QString(65, 'a'), "/srv/assets"));
    EXPECT_EQ(validateKokoroAssetName(QString(64, 'a'), "/srv/assets"), "/srv/assets/" + QString(64, 'a'));
    // A slash at the end of the folder must not be doubled in the resulting path.
    EXPECT_EQ(validateKokoroAssetName("model.onnx", "/srv/assets/"), QStringLiteral("/srv/assets/model.onnx"));
}

// A catalogue whose French voice is pinned to `bytes`.
QList<SelectedLanguagePack> catalogPinning(const QByteArray& bytes)
{
    // Works on its own copy, so the changed pin does not reach the catalogue other callers get.
    QList<SelectedLanguagePack> catalog = SelectedLanguagePack::catalog();
    for (SelectedLanguagePack& entry : catalog) {
        // Replaces the digest of the first asset, so the entry must have at least one. The other
        // entries keep their pins.
        if (entry.voiceID == "ff_siwis")
            entry.verifiedAuditionAssets[0].sha256 = hexDigest(sha256(bytes));
    }
    return catalog;
}

TEST(VerifiedKokoroVoice, LoadsOnlyThePinnedTable)
{
    const QByteArray table = readFixture("style_table.bin");
    const auto loaded = VerifiedKokoroVoice::load(table, "ff_siwis", CancellationToken(), catalogPinning(table));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->languageCode, "fr-FR");
    EXPECT_EQ(loaded->sha256, hexDigest(sha256(table)));
    ASSERT_EQ(loaded->samples.size(), kokoroStyleValues);
    // About 0.001. Reading the four bytes in the wrong order or from the wrong offset would not
    // give this value.
    EXPECT_FLOAT_EQ(loaded->samples[1], float(0.1 * std::sin(0.01)));

    QByteArray nanLast = table;
    // The bit pattern of a quiet NaN, stored in the table's little-endian order whatever the host
    // uses.
    const quint32 nanBits = qToLittleEndian<quint32>(0x7fc00000u);
    // Overwrites the last four bytes, so a scan for non-finite values that stops early would miss
    // it.
    std::memcpy(nanLast.data() + nanLast.size() - 4, &nanBits, 4);
    QByteArray changed = table;
    // One flipped bit with the size unchanged, for the digest to find.
    changed[5] = char(changed[5] ^ 0x10);

    using E = KokoroVoiceAssetError;
    struct Case {
        const char* name;
        QByteArray bytes;
        QString voice;
        QList<SelectedLanguagePack> catalog;
        E expected;
    };
    // Where the catalogue pins the altered bytes themselves, the digest is right and the size or
    // the NaN must be the reason. An unselected voice is refused although its bytes are good.
    const Case cases[] = {
        {"a Piper voice", table, "nl_NL-alex-medium", catalogPinning(table), E::unselectedVoice},
        {"no catalogue entry", table, "zz_nobody", catalogPinning(table), E::unselectedVoice},
        {"the built-in voice", table, "bf_emma", catalogPinning(table), E::unselectedVoice},
        {"one byte short", table.chopped(1), "ff_siwis", catalogPinning(table.chopped(1)), E::invalidSize},
        {"one byte more", table + 'x', "ff_siwis", catalogPinning(table + 'x'), E::invalidSize},
        {"changed byte", changed, "ff_siwis", catalogPinning(table), E::integrityFailure},
        {"NaN last value", nanLast, "ff_siwis", catalogPinning(nanLast), E::nonfiniteValue},
        // The size is tested before the digest, and the digest before the values.
        {"one byte short, other pin", table.chopped(1), "ff_siwis", catalogPinning(table), E::invalidSize},
        {"one byte more, other pin", table + 'x', "ff_siwis", catalogPinning(table), E::invalidSize},
        {"NaN last value, other pin", nanLast, "ff_siwis", catalogPinning(table), E::integrityFailure},
    };
    for (const Case& c : cases) {
        const auto result = VerifiedKokoroVoice::load(c.bytes, c.voice, CancellationToken(), c.catalog);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), KokoroVoiceLoadFailure(c.expected)) << c.name;
    }
    CancellationToken cancelled;
    cancelled.cancel();
    // The same arguments loaded successfully at the start, so the cancelled token is the only
    // difference.
    const auto result = VerifiedKokoroVoice::load(table, "ff_siwis", cancelled, catalogPinning(table));
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(result.error()));
}

} // namespace
} // namespace lumavoce
