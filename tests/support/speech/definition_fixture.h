/*
 * Builds an OptionalLanguagePackDefinition from its catalogue entry, so a test can take a valid
 * one and change a single field. definitionFor copies voice, language and audition pin from the
 * entry, lets frontendFor choose the front end by language code, and then lists the assets: the
 * model, the configuration for Piper packs, the front end's resources and the licence notice. The
 * model and the Piper configuration carry catalogued sizes and digests; the other assets take the
 * defaults of asset().
 */
#pragma once

// Optional-language definitions that pass validation for each catalogue pack, to edit in tests.

#include "speech/optional/optional_language_pack_definition.h"
#include "speech/optional/piper_model_identity.h"

#include <gtest/gtest.h>

namespace lumavoce::testing {

// Sixteen hex digits repeated four times give 64 characters, the length of a SHA-256 digest in
// hex.
inline const QString someDigest = QStringLiteral("0123456789abcdef").repeated(4);

inline ModelPackAsset asset(const QString& path, qint64 bytes = 10, const QString& digest = someDigest)
{
    return {path, bytes, digest, std::nullopt};
}

// The match is on the whole code, so "zh-TW" would get lexicalV1 like every other language not
// named here.
inline OptionalLanguageFrontendKind frontendFor(const QString& language)
{
    if (language == u"ja-JP")
        return OptionalLanguageFrontendKind::japaneseV1;
    if (language == u"zh-CN")
        return OptionalLanguageFrontendKind::mandarinV2;
    return OptionalLanguageFrontendKind::lexicalV1;
}

inline QList<ModelPackAsset> frontendAssets(OptionalLanguageFrontendKind kind)
{
    switch (kind) {
    case OptionalLanguageFrontendKind::japaneseV1: {
        QList<ModelPackAsset> assets{asset("Models/Japanese/cutlet.json")};
        // Each name becomes one asset, such as Models/Japanese/UniDic/sys.dic, which makes six
        // with cutlet.json.
        for (const char* name : {"char.bin", "dicrc", "matrix.bin", "sys.dic", "unk.dic"})
            assets.append(asset(QStringLiteral("Models/Japanese/UniDic/") + QLatin1String(name)));
        return assets;
    }
    case OptionalLanguageFrontendKind::mandarinV2:
        return {asset("Models/mandarin-book-native-v2.json")};
    case OptionalLanguageFrontendKind::lexicalV1:
        return {asset("Models/Pronunciation/pronunciation-lexicon.json"), asset("Models/Pronunciation/language.json"),
                asset("Models/Pronunciation/weights4.json.zlib")};
    }
    return {};
}

// A definition that passes validation for the catalogue pack `id`.
inline OptionalLanguagePackDefinition definitionFor(const QString& id)
{
    // The optional is dereferenced unchecked, so `id` must be in the catalogue.
    const SelectedLanguagePack entry = *SelectedLanguagePack::catalogEntry(id);
    const bool piper = entry.engineKind == LanguagePackEngineKind::piper;
    OptionalLanguagePackDefinition definition;
    definition.schemaVersion = 1;
    definition.voiceID = entry.voiceID;
    definition.languageCode = entry.languageCode;
    definition.frontend = frontendFor(entry.languageCode);
    // For "piper-nl-NL" the tag is "lumavoce-piper-nl-nl-v1", while the folder keeps the case:
    // "Optional-piper-nl-NL".
    definition.resourceTag = QStringLiteral("lumavoce-") + id.toLower() + QStringLiteral("-v1");
    definition.resourceFolder = QStringLiteral("Optional-") + id;
    ModelPackManifest& manifest = definition.manifest;
    manifest.id = id;
    manifest.displayName = entry.languageName;
    manifest.version = QStringLiteral("1.0.0");
    manifest.runtime = QStringLiteral("onnxruntime-cpu");
    manifest.sourceRepository = QUrl(QStringLiteral("https://example.org/packs"));
    manifest.sourceRevision = QStringLiteral("5f3a9c1");
    manifest.rightsStatus = ModelPackRightsStatus::approvedForDistribution;
    manifest.licenses = {
        {QStringLiteral("Voice"), QStringLiteral("Apache-2.0"), QUrl(QStringLiteral("https://example.org/l")), true}};
    // The first audition asset pins the voice file itself, so the manifest repeats its size and
    // digest to agree with the catalogue.
    const LanguagePackAuditionAsset& audition = entry.verifiedAuditionAssets.first();
    manifest.assets = {asset(QStringLiteral("Models/") + entry.voiceID + (piper ? ".onnx" : ".bin"), audition.byteCount,
                             audition.sha256)};
    if (piper) {
        // A Piper voice has a second pinned file, its JSON configuration; the voice needs a known
        // identity, since this lookup is not checked either.
        const PiperModelIdentity identity = *PiperModelIdentity::forVoice(entry.voiceID);
        manifest.assets.append(asset(QStringLiteral("Models/") + entry.voiceID + ".onnx.json",
                                     identity.configurationBytes, identity.configurationSHA256));
    }
    manifest.assets.append(frontendAssets(definition.frontend));
    manifest.assets.append(asset("Notices/LICENSE.txt"));
    return definition;
}

} // namespace lumavoce::testing
