/*
 * Decodes the voice folder's manifest and decides whether it may be used. ProbeManifest::decode
 * reads the JSON through the two JsonCoder specialisations, validateKokoroManifest then compares
 * the result with the pins, and validateKokoroAssetName turns a listed name into a path. None of
 * them opens a file or keeps state, so checking the files' contents is left to the caller.
 */
#include "speech/inference/kokoro_assets.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace lumavoce {

// Has to stand before ProbeManifest::decode, which reads a list of these.
template<>
struct JsonCoder<ProbeAsset> {
    static Result<ProbeAsset, JsonError> decode(const QJsonValue& value, const JsonPath& path)
    {
        JsonObjectReader read(value, path);
        ProbeAsset asset{read.required<QString>(u"path"), read.required<qint64>(u"bytes"),
                         read.required<QString>(u"sha256")};
        // The fields above are filled even when a key is missing or of the wrong type, so the
        // asset may be handed out only after this check.
        if (!read)
            return fail(read.error());
        return asset;
    }
};

template<>
struct JsonCoder<ProbeVoice> {
    static Result<ProbeVoice, JsonError> decode(const QJsonValue& value, const JsonPath& path)
    {
        JsonObjectReader read(value, path);
        ProbeVoice voice{read.required<QString>(u"id"), read.required<QString>(u"file")};
        if (!read)
            return fail(read.error());
        return voice;
    }
};

Result<ProbeManifest, JsonError> ProbeManifest::decode(QByteArrayView bytes)
{
    const auto document = parseJson(bytes);
    if (!document)
        return document.failure();
    JsonObjectReader read(*document, JsonPath::root());
    ProbeManifest manifest;
    manifest.schemaVersion = read.required<qint64>(u"schemaVersion");
    manifest.modelFile = read.required<QString>(u"modelFile");
    manifest.sampleRate = read.required<qint64>(u"sampleRate");
    manifest.paragraphGapFrames = read.required<qint64>(u"paragraphGapFrames");
    manifest.assets = read.required<QList<ProbeAsset>>(u"assets");
    manifest.voices = read.required<QList<ProbeVoice>>(u"voices");
    if (!read)
        return fail(read.error());
    return manifest;
}

Status<ONNXKokoroError> validateKokoroManifest(const ProbeManifest& manifest, const KokoroAssetPins& pins)
{
    const auto invalid = fail(ONNXKokoroError(ONNXKokoroError::Kind::invalidManifest));
    if (manifest.schemaVersion != kokoroManifestSchemaVersion || manifest.modelFile != kokoroModelFile
        || manifest.sampleRate != kokoroSampleRate || manifest.paragraphGapFrames != kokoroParagraphGapFrames)
        return invalid;
    // Equal counts, with unknown and repeated entries refused below, mean that no pin is left out.
    // With pins A and B, the list A, A has the right count but fails at the second A.
    if (manifest.assets.size() != pins.assets.size() || manifest.voices.size() != pins.builtInVoices.size())
        return invalid;
    QSet<QString> paths;
    for (const ProbeAsset& asset : manifest.assets) {
        const auto pin = pins.assets.constFind(asset.path);
        if (pin == pins.assets.cend() || paths.contains(asset.path) || asset.bytes != pin->byteCount
            || asset.sha256 != pin->sha256)
            return invalid;
        paths.insert(asset.path);
    }
    if (paths.size() != pins.assets.size())
        return invalid;
    QMap<QString, QString> voices;
    // Each voice must name the very file its pin names, so two voices cannot swap style tables.
    for (const ProbeVoice& voice : manifest.voices) {
        const auto file = pins.builtInVoices.constFind(voice.id);
        if (file == pins.builtInVoices.cend() || voices.contains(voice.id) || voice.file != *file)
            return invalid;
        voices.insert(voice.id, voice.file);
    }
    if (voices != pins.builtInVoices)
        return invalid;
    return success();
}

Result<QString, ONNXKokoroError> validateKokoroAssetName(const QString& name, const QString& folder)
{
    const auto unsafe = fail(ONNXKokoroError(ONNXKokoroError::Kind::unsafeAsset));
    // The limit counts UTF-8 bytes, not characters: 32 letters "é" make 64 bytes and pass, 33 make
    // 66 and fail.
    const qsizetype utf8Length = name.toUtf8().size();
    if (utf8Length < 1 || utf8Length > 64 || name == u"." || name == u"..")
        return unsafe;
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(u':'))
        return unsafe;
    // Cleaning the folder first drops a trailing slash, which would otherwise make the parent
    // comparison below fail: "/a/b/" with "model.onnx" gives "/a/b/model.onnx", whose parent is
    // "/a/b".
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(cleanFolder + u'/' + name);
    if (QFileInfo(path).path() != cleanFolder)
        return unsafe;
    return path;
}

} // namespace lumavoce
