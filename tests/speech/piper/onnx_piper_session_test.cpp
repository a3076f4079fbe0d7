/*
 * Exercises the Piper session directly, without an engine or front end, by giving it phoneme
 * strings and folders of fixture files. Loading checks the selection, compares the files with
 * their pins, and then checks that configuration and model fit the voice. Running maps each string
 * to ids, levels the model's output and joins the pieces. The session keeps its loaded voice
 * between calls, and the tests make this visible by deleting files: a later load succeeds only if
 * nothing has to be read again.
 */
#include "speech/piper/onnx_piper_session.h"

#include "support/speech/piper_fixture.h"

#include <gtest/gtest.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

class PiperSession : public ::testing::Test {
protected:
    // A session remembers its loaded voice, so tests make a new one wherever an earlier load could
    // hide a result.
    std::shared_ptr<ONNXPiperSession> makeSession() { return std::make_shared<ONNXPiperSession>(pins.pins()); }

    QString load(ONNXPiperSession& session, const QString& packID, const QUrl& folder)
    {
        return describe(finish(session.load(pins.entry(packID), folder, CancellationToken())));
    }

    // Can be used without load first: several tests call it on a new session, and it then loads
    // the voice itself.
    std::optional<Result<PiperAudio, EngineError>> run(ONNXPiperSession& session, const QStringList& phonemes,
                                                       const QString& packID, const QUrl& folder, float speed = 1.0f)
    {
        return finish(session.run(phonemes, pins.entry(packID), folder, speed, CancellationToken()));
    }

    FixturePins pins;
    PiperInstallation installation;
};

} // namespace

TEST_F(PiperSession, LoadChecksTheSelectionFilesAndModelContract)
{
    using Install = std::function<QUrl()>;
    struct Case {
        const char* name;
        QString pack;
        Install install;
        QString expected;
    };
    const auto standard = [this](const QString& pack, const QString& model) {
        // Copies pack and model, because the references, and the temporary string for the model,
        // are gone by the time the function is called. The copied "this" still gives access to the
        // fixture's installation and pins.
        return Install([=, this] { return installation.install(pins, pack, model); });
    };
    // The speaker input must match in both directions: the German voice fails with a model that
    // lacks sid, and the Dutch voice fails with one that declares it. Among the configuration
    // rows, bytes that differ or do not decode give invalidAsset, while a readable configuration
    // with the wrong values gives incompatibleModel.
    const Case cases[] = {
        {"Dutch", dutchPack, standard(dutchPack, "piper.onnx"), "ok"},
        {"German with sid", germanPack, standard(germanPack, "piper_sid.onnx"), "ok"},
        {"German without sid", germanPack, standard(germanPack, "piper.onnx"), "incompatibleModel"},
        {"Dutch declaring sid", dutchPack, standard(dutchPack, "piper_sid.onnx"), "incompatibleModel"},
        {"Ukrainian", ukrainianPack, standard(ukrainianPack, "piper.onnx"), "ok"},
        {"configuration missing", dutchPack,
         [this] {
             const QUrl folder = installation.install(pins, dutchPack);
             QFile::remove(folder.toLocalFile() + "/nl_NL-alex-medium.onnx.json");
             return folder;
         },
         "unsafeAsset"},
        {"configuration changed after pinning", dutchPack,
         [this] {
             const QUrl folder = installation.install(pins, dutchPack);
             QByteArray bytes = QJsonDocument(configurationFor(pins.entry(dutchPack))).toJson();
             // Swaps a single byte after installing, so the file keeps its length and differs only
             // in content.
             bytes[bytes.size() - 2] = ' ';
             writeFile(folder.toLocalFile() + "/nl_NL-alex-medium.onnx.json", bytes);
             return folder;
         },
         "invalidAsset"},
        {"configuration not decodable", dutchPack,
         [this] { return installation.install(pins, dutchPack, "piper.onnx", "Models", QByteArray("{\"audio\": 3}")); },
         "invalidAsset"},
        {"configuration for another rate", dutchPack,
         [this] {
             QJsonObject object = configurationFor(pins.entry(dutchPack));
             // insert replaces the existing "audio" entry. The JSON stays well formed, but 16000
             // does not match the 22050 of the Dutch voice.
             object.insert("audio", QJsonObject{{"sample_rate", 16000}});
             return installation.install(pins, dutchPack, "piper.onnx", "Models", QJsonDocument(object).toJson());
         },
         "incompatibleModel"},
        {"model differs from its pin", dutchPack,
         [this] {
             const QUrl folder = installation.install(pins, dutchPack);
             // Moves the pin and leaves the installed model as it is, so file and pin disagree.
             pins.pinModel(dutchPack, fixtureModel("piper_sid.onnx"));
             return folder;
         },
         "unsafeAsset"}, // another size: refused before reading
    };
    for (const Case& c : cases) {
        // With a shared session, a voice kept from an earlier row in the same folder could answer
        // "ok" without reading this row's files.
        auto session = makeSession();
        const QUrl folder = c.install();
        EXPECT_EQ(load(*session, c.pack, folder), c.expected) << c.name;
    }

    auto session = makeSession();
    // The files are good from here on, so the remaining refusals come from the selection or the
    // token.
    const QUrl folder = installation.install(pins, dutchPack);
    SelectedLanguagePack kokoro = *SelectedLanguagePack::catalogEntry("kokoro-fr-FR");
    EXPECT_EQ(describe(finish(session->load(kokoro, folder, CancellationToken()))), "invalidSelection");
    SelectedLanguagePack renamed = pins.entry(dutchPack);
    renamed.voiceName = "Alexander";
    EXPECT_EQ(describe(finish(session->load(renamed, folder, CancellationToken()))), "invalidSelection");
    CancellationToken cancelled;
    // Cancelled before the load begins: the session must notice it even though everything else
    // would succeed.
    cancelled.cancel();
    EXPECT_EQ(describe(finish(session->load(pins.entry(dutchPack), folder, cancelled))), "cancelled");
}

TEST_F(PiperSession, KeepsTheLoadedVoiceUntilAnotherFolderOrAnUnload)
{
    auto session = makeSession();
    // The same voice in two folders, which shows that the folder is part of what identifies a
    // loaded voice.
    const QUrl first = installation.install(pins, dutchPack, "piper.onnx", "First");
    const QUrl second = installation.install(pins, dutchPack, "piper.onnx", "Second");
    ASSERT_EQ(load(*session, dutchPack, first), "ok");

    // Same voice, same folder: nothing is read again.
    installation.removeFiles(first, "nl_NL-alex-medium");
    EXPECT_EQ(load(*session, dutchPack, first), "ok");
    EXPECT_EQ(describe(run(*session, {"ab"}, dutchPack, first)), "ok");

    // Unloading another voice changes nothing.
    auto unloaded = launch([](std::shared_ptr<ONNXPiperSession> s) -> QCoro::Task<bool> {
        co_await s->unloadVoice("de_DE-mls-medium");
        co_return true;
    }(session));
    ASSERT_TRUE(waitUntil([&] { return unloaded->has_value(); }));
    EXPECT_EQ(load(*session, dutchPack, first), "ok");

    // Another folder reloads; the first folder's files are then needed again, and a failed
    // load leaves no voice behind.
    EXPECT_EQ(load(*session, dutchPack, second), "ok");
    // The first folder has been empty of this voice since the removal above, and loading the
    // second folder replaced the kept copy, so this load has to read and fails.
    EXPECT_EQ(load(*session, dutchPack, first), "unsafeAsset");
    installation.removeFiles(second, "nl_NL-alex-medium");
    // The second folder was loaded successfully just before the failure. If the session still kept
    // it, this would be "ok" in spite of the deleted files.
    EXPECT_EQ(load(*session, dutchPack, second), "unsafeAsset");
}

TEST_F(PiperSession, UnloadDropsOnlyThatVoice)
{
    auto session = makeSession();
    const QUrl folder = installation.install(pins, dutchPack);
    ASSERT_EQ(load(*session, dutchPack, folder), "ok");
    // Deleted while the voice is loaded; without the unload below, the session would go on
    // answering "ok" from what it keeps.
    installation.removeFiles(folder, "nl_NL-alex-medium");
    auto unloaded = launch([](std::shared_ptr<ONNXPiperSession> s) -> QCoro::Task<bool> {
        co_await s->unloadVoice("nl_NL-alex-medium");
        co_return true;
    }(session));
    ASSERT_TRUE(waitUntil([&] { return unloaded->has_value(); }));
    EXPECT_EQ(load(*session, dutchPack, folder), "unsafeAsset");
}

TEST_F(PiperSession, RunJoinsLevelledChunksAtTheVoiceRate)
{
    auto session = makeSession();
    const QUrl dutch = installation.install(pins, dutchPack, "piper.onnx", "Dutch");
    // Run once together and once apart. Equality below shows that each string is levelled on its
    // own and that the results are joined without a gap; levelling over the joined audio could
    // scale the parts differently.
    auto both = run(*session, {"ab", "c"}, dutchPack, dutch);
    auto first = run(*session, {"ab"}, dutchPack, dutch);
    auto second = run(*session, {"c"}, dutchPack, dutch);
    ASSERT_EQ(describe(both), "ok");
    ASSERT_EQ(describe(first), "ok");
    ASSERT_EQ(describe(second), "ok");
    // "ab" maps to 1 0 14 0 15 0 2 (7 ids), "c" to 1 0 16 17 0 2 (6 ids); 256 samples per id.
    EXPECT_EQ((*first)->samples.size(), 7 * 256);
    EXPECT_EQ((*second)->samples.size(), 6 * 256);
    EXPECT_EQ((*both)->samples, (*first)->samples + (*second)->samples);
    EXPECT_EQ((*both)->sampleRate, 22050.0);
    float peak = 0;
    for (float sample : (*first)->samples)
        peak = std::max(peak, std::fabs(sample));
    // Levelling keeps the peak at or below 0.95; the small margin allows for float rounding.
    EXPECT_LE(peak, 0.95f + 1e-6f);

    // Speed 2 halves the length scale, which the fixture model multiplies into every sample;
    // levelling removes the factor again, so only the run's acceptance is visible.
    EXPECT_EQ(describe(run(*session, {"ab"}, dutchPack, dutch, 2.0f)), "ok");

    // The same session now moves to other voices. Each run reports the rate of its own voice, so
    // 16000 here must not be left at the 22050 of the Dutch one.
    const QUrl ukrainian = installation.install(pins, ukrainianPack, "piper.onnx", "Ukrainian");
    auto lada = run(*session, {"ab"}, ukrainianPack, ukrainian);
    ASSERT_EQ(describe(lada), "ok");
    EXPECT_EQ((*lada)->sampleRate, 16000.0);

    const QUrl german = installation.install(pins, germanPack, "piper_sid.onnx", "German");
    auto mls = run(*session, {"ab"}, germanPack, german);
    ASSERT_EQ(describe(mls), "ok");
    EXPECT_EQ((*mls)->sampleRate, 22050.0);
}

TEST_F(PiperSession, RunRefusals)
{
    auto session = makeSession();
    const QUrl folder = installation.install(pins, dutchPack);
    struct Case {
        const char* name;
        QStringList phonemes;
        float speed;
        QString expected;
    };
    // The list may hold 1 to 64 strings, and a speed outside 0.5 to 2 is refused. The underscore
    // is reserved for padding, so it is rejected inside a string just like a symbol without a
    // mapping. With "ab" before "x", the valid first string does not save the request.
    const Case cases[] = {
        {"no strings", {}, 1.0f, "invalidChunks"},
        {"65 strings", QStringList(65, "ab"), 1.0f, "invalidChunks"},
        {"64 strings", QStringList(64, "ab"), 1.0f, "ok"},
        {"reserved pad", {"a_b"}, 1.0f, "unsupportedPhone"},
        {"unmapped symbol", {"abx"}, 1.0f, "unsupportedPhone"},
        {"bad second string, no run", {"ab", "x"}, 1.0f, "unsupportedPhone"},
        {"spaces only", {" \t "}, 1.0f, "invalidChunks"},
        {"empty string", {""}, 1.0f, "tooLong"},
        {"speed 0.4", {"ab"}, 0.4f, "invalidRate"},
        {"speed 2.01", {"ab"}, 2.01f, "invalidRate"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(run(*session, c.phonemes, dutchPack, folder, c.speed)), c.expected) << c.name;
}

TEST_F(PiperSession, OutputChecks)
{
    // These models pass loading but give output the session cannot use, so the error is
    // invalidAudio and not incompatibleModel. The name is passed twice, as the model file and as
    // the folder, which gives each model its own installation.
    for (const char* model : {"piper_output_3d.onnx", "piper_silent.onnx", "piper_double.onnx"}) {
        auto session = makeSession();
        const QUrl folder = installation.install(pins, dutchPack, model, model);
        EXPECT_EQ(describe(run(*session, {"ab"}, dutchPack, folder)), "invalidAudio") << model;
    }
}
