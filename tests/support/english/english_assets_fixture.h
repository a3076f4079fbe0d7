#pragma once

// A complete, valid "NeuralReaderAssets" folder for the English phonemizer: tiny dictionaries for
// both dialects, the fixture speller's models and configurations, a tokenizer and a manifest
// that lists all eleven under the fixture's own pins. Include as
// "support/english/english_assets_fixture.h"; the test program depends on the `fixtures` target.

#include "foundation/digest.h"
#include "pronunciation/english/service/native_english_phonemizer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace lumavoce::english_assets {

inline QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline QByteArray fixtureBytes(const QString& name)
{
    QFile file(QStringLiteral(LUMAVOCE_FIXTURE_DIR "/onnx/bart/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// A complete, valid folder: tiny dictionaries for both dialects, the fixture speller's models and
// configurations, a tokenizer and a manifest that lists all eleven under the fixture's pins.
class AssetsFixture {
public:
    AssetsFixture()
    {
        QDir(m_root.path()).mkpath(QStringLiteral("NeuralReaderAssets"));
        put(QStringLiteral("us_gold.json"),
            json({{"hello", "həlˈO"},
                  {"good", "ɡˈʊd"},
                  {"morning", "mˈɔɹnɪŋ"},
                  {"anna", "ˈænə"},
                  {"said", "sˈɛd"},
                  {"cat", "kˈæt"}}));
        put(QStringLiteral("us_silver.json"), json({{"world", "wˈɜɹld"}}));
        put(QStringLiteral("gb_gold.json"),
            json({{"hello", "həlˈQ"},
                  {"good", "ɡˈʊd"},
                  {"morning", "mˈɔːnɪŋ"},
                  {"anna", "ˈanə"},
                  {"said", "sˈɛd"},
                  {"cat", "kˈat"}}));
        put(QStringLiteral("gb_silver.json"), json({{"world", "wˈɜːld"}}));
        put(QStringLiteral("tokenizer.json"), QByteArrayLiteral("{\"model\":{\"vocab\":{\"$\":0}}}"));
        for (const char* dialect : {"us", "gb"}) {
            const QString prefix = QString::fromLatin1(dialect);
            put(prefix + QStringLiteral("_bart_config.json"),
                fixtureBytes(prefix + QStringLiteral("_bart_config.json")));
            put(prefix + QStringLiteral("_bart_encoder.onnx"), fixtureBytes(QStringLiteral("encoder.onnx")));
            put(prefix + QStringLiteral("_bart_decoder.onnx"), fixtureBytes(QStringLiteral("decoder_good.onnx")));
        }
        writeManifest();
    }

    QString folder() const { return m_root.filePath(QStringLiteral("NeuralReaderAssets")); }
    QString path(const QString& name) const { return folder() + u'/' + name; }
    G2PExpectedAssets& pins() { return m_pins; }

    // Writes a file and pins it as written.
    void put(const QString& name, const QByteArray& bytes)
    {
        writeRaw(name, bytes);
        m_pins.insert(name, {bytes.size(), hexDigest(sha256(bytes))});
    }
    // Writes a file without touching its pin.
    void writeRaw(const QString& name, const QByteArray& bytes)
    {
        QFile::remove(path(name));
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QJsonArray listed() const
    {
        QJsonArray assets;
        for (auto pin = m_pins.cbegin(); pin != m_pins.cend(); ++pin)
            assets.append(QJsonObject{{"path", pin.key()}, {"bytes", pin->bytes}, {"sha256", pin->sha256}});
        return assets;
    }
    void writeManifest(const QJsonArray& assets, qint64 version = 1)
    {
        writeRaw(QStringLiteral("manifest.json"), json({{"schemaVersion", version}, {"g2pAssets", assets}}));
    }
    void writeManifest() { writeManifest(listed()); }

    std::shared_ptr<NativeEnglishPhonemizer> phonemizer() const
    {
        return std::make_shared<NativeEnglishPhonemizer>(folder(), m_pins);
    }

private:
    QTemporaryDir m_root;
    G2PExpectedAssets m_pins;
};

} // namespace lumavoce::english_assets
