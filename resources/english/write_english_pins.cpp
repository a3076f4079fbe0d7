// Writes "manifest.json" of the neural reader's folder and the C++ source of the program's pins
// for the English pronunciation assets, from the files the build put in that folder. The voice's
// part of the manifest comes from KokoroAssetPins::shipped() and the tokenizer's pin from the
// Kokoro layer, so the manifest, the session's check and the program's pins share one source.
//
// Usage: write_english_pins ASSETS_FOLDER PINS_SOURCE

#include "foundation/digest.h"
#include "speech/inference/kokoro_assets.h"
#include "speech/kokoro/kokoro_tokenizer_pin.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <optional>

using namespace lumavoce;

namespace {

struct Pin {
    qint64 bytes = 0;
    QString sha256;
};

const QStringList dictionaries = {QStringLiteral("gb_gold.json"), QStringLiteral("gb_silver.json"),
                                  QStringLiteral("us_gold.json"), QStringLiteral("us_silver.json")};

// The fallback spellers' files, committed in resources/NeuralReaderAssets/ (written there by
// scripts/train-fallback) and copied by the build: each one must be present.
const QStringList fallbackFiles = {QStringLiteral("gb_bart_config.json"),  QStringLiteral("gb_bart_decoder.onnx"),
                                   QStringLiteral("gb_bart_encoder.onnx"), QStringLiteral("us_bart_config.json"),
                                   QStringLiteral("us_bart_decoder.onnx"), QStringLiteral("us_bart_encoder.onnx")};

std::optional<Pin> pinOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Sha256 digest;
    qint64 bytes = 0;
    while (!file.atEnd()) {
        const QByteArray piece = file.read(1 << 20);
        if (piece.isEmpty() && file.error() != QFileDevice::NoError)
            return std::nullopt;
        digest.add(piece);
        bytes += piece.size();
    }
    return Pin{bytes, digest.hexDigest()};
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Unchanged contents keep the old file, so nothing that depends on it is rebuilt.
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QByteArray manifest(const QMap<QString, Pin>& pins)
{
    const KokoroAssetPins voice = KokoroAssetPins::shipped();
    QJsonArray g2pAssets;
    for (auto pin = pins.cbegin(); pin != pins.cend(); ++pin)
        g2pAssets.append(QJsonObject{{"path", pin.key()}, {"bytes", pin->bytes}, {"sha256", pin->sha256}});
    QJsonArray assets;
    for (auto asset = voice.assets.cbegin(); asset != voice.assets.cend(); ++asset)
        assets.append(QJsonObject{{"path", asset.key()}, {"bytes", asset->byteCount}, {"sha256", asset->sha256}});
    QJsonArray voices;
    for (auto entry = voice.builtInVoices.cbegin(); entry != voice.builtInVoices.cend(); ++entry)
        voices.append(QJsonObject{{"id", entry.key()}, {"file", entry.value()}});
    const QJsonObject root{{"schemaVersion", kokoroManifestSchemaVersion},
                           {"g2pAssets", g2pAssets},
                           {"modelFile", kokoroModelFile.toString()},
                           {"sampleRate", kokoroSampleRate},
                           {"paragraphGapFrames", kokoroParagraphGapFrames},
                           {"assets", assets},
                           {"voices", voices}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray pinsSource(const QMap<QString, Pin>& pins)
{
    QString text;
    QTextStream out(&text);
    out << "// Written by the build (resources/english/write_english_pins.cpp); do not edit.\n\n"
        << "#include \"pronunciation/english/resources/english_resource_pins.h\"\n"
        << "#include \"speech/kokoro/kokoro_tokenizer_pin.h\"\n\n"
        << "namespace lumavoce {\n\n"
        << "const DataResourcesUtil::ExpectedAssets& expectedDictionaryAssets()\n{\n"
        << "    static const DataResourcesUtil::ExpectedAssets pins{\n";
    for (const QString& name : dictionaries)
        out << "        {QStringLiteral(\"" << name << "\"), {" << pins[name].bytes << ", QStringLiteral(\""
            << pins[name].sha256 << "\")}},\n";
    out << "    };\n    return pins;\n}\n\n"
        << "const DataResourcesUtil::ExpectedAssets& expectedG2PAssets()\n{\n"
        << "    static const DataResourcesUtil::ExpectedAssets pins = [] {\n"
        << "        DataResourcesUtil::ExpectedAssets all = expectedDictionaryAssets();\n"
        << "        all.insert(QStringLiteral(\"tokenizer.json\"), {kokoroTokenizerBytes, kokoroTokenizerSha256()});\n";
    for (const QString& name : fallbackFiles)
        out << "        all.insert(QStringLiteral(\"" << name << "\"), {" << pins[name].bytes << ", QStringLiteral(\""
            << pins[name].sha256 << "\")});\n";
    out << "        return all;\n    }();\n    return pins;\n}\n\n} // namespace lumavoce\n";
    out.flush();
    return text.toUtf8();
}

int stop(const QString& message)
{
    std::fprintf(stderr, "write_english_pins: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3)
        return stop(QStringLiteral("usage: write_english_pins ASSETS_FOLDER PINS_SOURCE"));
    const QString folder = arguments[1];

    QMap<QString, Pin> pins;
    for (const QString& name : dictionaries) {
        const auto pin = pinOf(folder + u'/' + name);
        if (!pin)
            return stop(QStringLiteral("cannot read %1").arg(name));
        pins.insert(name, *pin);
    }
    const auto tokenizer = pinOf(folder + QStringLiteral("/tokenizer.json"));
    if (!tokenizer || tokenizer->bytes != kokoroTokenizerBytes || tokenizer->sha256 != kokoroTokenizerSha256())
        return stop(QStringLiteral("tokenizer.json does not match its pin"));
    pins.insert(QStringLiteral("tokenizer.json"), *tokenizer);
    for (const QString& name : fallbackFiles) {
        const auto pin = pinOf(folder + u'/' + name);
        if (!pin)
            return stop(QStringLiteral("cannot read %1 (committed in resources/NeuralReaderAssets/)").arg(name));
        pins.insert(name, *pin);
    }

    if (!writeFile(folder + QStringLiteral("/manifest.json"), manifest(pins)))
        return stop(QStringLiteral("cannot write manifest.json"));
    if (!writeFile(arguments[2], pinsSource(pins)))
        return stop(QStringLiteral("cannot write %1").arg(arguments[2]));
    return 0;
}
