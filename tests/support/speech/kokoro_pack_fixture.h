#pragma once

// A Kokoro session over the fixture voice folder, a pack runtime that trusts the fixture style
// table as the pinned voice of the French pack, and an installed models folder holding it.

#include "speech/kokoro/kokoro_pack_runtime.h"
#include "support/speech/piper_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumavoce::testing {

inline const QString kokoroAssets = QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/NeuralReaderAssets");

inline QJsonObject fixturePinTable()
{
    QFile file(QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/pins.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QJsonObject fixturePin(const char* path)
{
    return fixturePinTable().value(QLatin1String(path)).toObject();
}

inline KokoroAssetPins fixtureKokoroPins()
{
    const auto pinOf = [](const char* path, bool isVoice) {
        const QJsonObject entry = fixturePin(path);
        return KokoroPinnedAsset{entry.value("byteCount").toInteger(), entry.value("sha256").toString(), isVoice};
    };
    KokoroAssetPins pins;
    pins.assets.insert("model.onnx", pinOf("NeuralReaderAssets/model.onnx", false));
    pins.assets.insert("bf_emma.bin", pinOf("NeuralReaderAssets/bf_emma.bin", true));
    pins.builtInVoices.insert("bf_emma", "bf_emma.bin");
    return pins;
}

// The catalogue with every Kokoro pack's voice pinned to the fixture style table.
inline QList<SelectedLanguagePack> fixtureCatalog()
{
    const QJsonObject style = fixturePin("style_table.bin");
    QList<SelectedLanguagePack> catalog = SelectedLanguagePack::catalog();
    for (SelectedLanguagePack& entry : catalog) {
        if (entry.engineKind != LanguagePackEngineKind::kokoro)
            continue;
        entry.verifiedAuditionAssets[0].byteCount = style.value("byteCount").toInteger();
        entry.verifiedAuditionAssets[0].sha256 = style.value("sha256").toString();
    }
    return catalog;
}

inline SelectedLanguagePack fixtureEntry(const QString& id)
{
    for (const SelectedLanguagePack& entry : fixtureCatalog()) {
        if (entry.id == id)
            return entry;
    }
    ADD_FAILURE() << "no entry " << id.toStdString();
    return {};
}

class KokoroPackFixture {
public:
    KokoroPackFixture()
        : session(kokoroAssets, fixtureKokoroPins())
        , models(QDir(temporary.path()).canonicalPath())
    {
    }

    KokoroPackRuntime runtime()
    {
        return {&session, kokoroAssets, fixturePin("NeuralReaderAssets/tokenizer.json").value("sha256").toString(),
                fixtureCatalog(), worker};
    }

    // Installs the fixture style table as the pack voice `voiceID` and gives the folder.
    QUrl installVoice(const QString& voiceID, const QByteArray& bytes = fixtureModel("style_table.bin"))
    {
        EXPECT_TRUE(writeFile(models + "/" + voiceID + ".bin", bytes));
        return QUrl::fromLocalFile(models);
    }

    ONNXKokoroSession session;
    std::shared_ptr<SerialWorker> worker = std::make_shared<SerialWorker>(QStringLiteral("test-pack-files"));
    QTemporaryDir temporary;
    QString models;
};

} // namespace lumavoce::testing
