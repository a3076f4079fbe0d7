#pragma once

// The descriptor of one optional reading language: which catalogue pack it is, which front end
// reads the language, where its files lie among the resources, and the pinned asset list the
// pack store installs from. Validation is strict and fails closed with invalidAsset.

#include "foundation/json.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "packs/manifest/model_pack_manifest.h"
#include "speech/engine/optional_speech_error.h"
#include "speech/engine/voice_pack_catalogue.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace lumavoce {

enum class OptionalLanguageFrontendKind {
    lexicalV1,  // the lexical phonemizer over a pronunciation lexicon and classifier weights
    japaneseV1, // the Japanese front end over the morphological analyser
    mandarinV2, // the Mandarin front end, driven directly by the Mandarin engine
};

QString rawValue(OptionalLanguageFrontendKind kind);

struct OptionalLanguagePackDefinition {
    qint64 schemaVersion = 0;
    QString voiceID;
    QString languageCode;
    OptionalLanguageFrontendKind frontend = OptionalLanguageFrontendKind::lexicalV1;
    QString resourceTag;    // "lumavoce-" + lower-cased manifest id + "-v1"
    QString resourceFolder; // "Optional-" + manifest id
    ModelPackManifest manifest;

    // The manifest's identifier.
    const QString& id() const { return manifest.id; }

    // The catalogue entry whose id equals the manifest's, if any.
    std::optional<SelectedLanguagePack> selectedLanguagePack() const;

    // Pure: reads only the definition, the catalogue and the Piper identity pins.
    Status<OptionalSpeechError> validate() const;

    bool operator==(const OptionalLanguagePackDefinition&) const = default;
};

template<>
struct JsonCoder<OptionalLanguageFrontendKind> {
    static QJsonValue encode(OptionalLanguageFrontendKind value);
    static Result<OptionalLanguageFrontendKind, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<OptionalLanguagePackDefinition> {
    static QJsonValue encode(const OptionalLanguagePackDefinition& value);
    static Result<OptionalLanguagePackDefinition, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

// Why the bundled definitions could not be loaded: a refusal of the definitions themselves,
// or the file system's or JSON reader's own error, passed on.
using DefinitionLoadError = std::variant<OptionalSpeechError, SafeFileError, JsonError>;

// The folder of definitions among the application's resources.
inline const QString languagePackManifestsFolderName = QStringLiteral("LanguagePackManifests");
// Bounds of one definition file.
inline constexpr qint64 maximumDefinitionFileBytes = 262144;
inline constexpr qsizetype bundledDefinitionCount = 10;

// Reads the ten definitions in "LanguagePackManifests" under `resourcesRoot`, in file-name
// order, each validated and named after its identifier; together they must cover exactly the
// catalogue. Without the folder there are no optional languages: an empty list. Blocking (ten
// small files); called once while the library store opens.
Result<QList<OptionalLanguagePackDefinition>, DefinitionLoadError> loadBundledDefinitions(const QString& resourcesRoot);

} // namespace lumavoce
