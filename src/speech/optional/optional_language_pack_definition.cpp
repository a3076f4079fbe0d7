#include "speech/optional/optional_language_pack_definition.h"

#include "foundation/digest.h"
#include "speech/optional/piper_model_identity.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <limits>

namespace lumavoce {

namespace {

constexpr qint64 maximumPackBytes = 536870912; // 512 MiB
constexpr qsizetype maximumAssets = 256;

bool containsControl(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

bool isSafeToken(const QString& text)
{
    return text != u"." && text != u".." && isPathSafeIdentifier(text);
}

bool isSafeRevision(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t scalar = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            scalar = QChar::surrogateToUcs4(c, text.at(++i));
        if (QChar::isSpace(scalar) || scalar == u'/' || scalar == u'\\')
            return false;
    }
    return true;
}

// An address a pack may name as its source: https (as written), a host, no user or password.
bool isAcceptedSourceAddress(const QUrl& url)
{
    return url.scheme() == u"https" && !url.host().isEmpty() && url.userName().isEmpty() && url.password().isEmpty();
}

// Saturating: a sum past the largest 64-bit value stays there (and so exceeds the cap).
qint64 declaredBytes(const QList<ModelPackAsset>& assets)
{
    qint64 total = 0;
    for (const ModelPackAsset& asset : assets) {
        if (__builtin_add_overflow(total, asset.byteCount, &total))
            return asset.byteCount < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    return total;
}

const ModelPackAsset* findAsset(const QList<ModelPackAsset>& assets, const QString& path)
{
    for (const ModelPackAsset& asset : assets) {
        if (asset.relativePath == path)
            return &asset;
    }
    return nullptr;
}

bool checkAssets(const QList<ModelPackAsset>& assets)
{
    QSet<QString> seen;
    for (const ModelPackAsset& asset : assets) {
        // A control character (NUL above all) would cut or bend the path the file system sees.
        if (containsControl(asset.relativePath))
            return false;
        const QStringList components = asset.relativePath.split(u'/', Qt::KeepEmptyParts);
        if (components.size() < 2 || (components.first() != u"Models" && components.first() != u"Notices"))
            return false;
        for (const QString& component : components) {
            if (component.isEmpty() || component == u"." || component == u".." || component.contains(u'\\'))
                return false;
        }
        const QString folded = asset.relativePath.normalized(QString::NormalizationForm_C).toLower();
        if (seen.contains(folded))
            return false;
        seen.insert(folded);
        if (asset.byteCount < 1 || !isHexDigest(asset.sha256) || asset.remoteUrl)
            return false;
    }
    return true;
}

bool hasFrontendFiles(const OptionalLanguagePackDefinition& definition)
{
    QSet<QString> paths;
    for (const ModelPackAsset& asset : definition.manifest.assets)
        paths.insert(asset.relativePath);
    const auto containsAll = [&](const QString& folder, std::initializer_list<const char*> names) {
        return std::all_of(names.begin(), names.end(),
                           [&](const char* name) { return paths.contains(folder + QLatin1String(name)); });
    };
    const QString& language = definition.languageCode;
    switch (definition.frontend) {
    case OptionalLanguageFrontendKind::japaneseV1:
        return language == u"ja-JP" && paths.contains(QStringLiteral("Models/Japanese/cutlet.json"))
            && containsAll(QStringLiteral("Models/Japanese/UniDic/"),
                           {"char.bin", "dicrc", "matrix.bin", "sys.dic", "unk.dic"});
    case OptionalLanguageFrontendKind::mandarinV2:
        return language == u"zh-CN" && paths.contains(QStringLiteral("Models/mandarin-book-native-v2.json"));
    case OptionalLanguageFrontendKind::lexicalV1:
        return language != u"zh-CN" && language != u"ja-JP"
            && containsAll(QStringLiteral("Models/Pronunciation/"),
                           {"pronunciation-lexicon.json", "language.json", "weights4.json.zlib"});
    }
    return false;
}

constexpr std::array<JsonCase<OptionalLanguageFrontendKind>, 3> frontendCases{{
    {OptionalLanguageFrontendKind::lexicalV1, QLatin1StringView("lexicalV1")},
    {OptionalLanguageFrontendKind::japaneseV1, QLatin1StringView("japaneseV1")},
    {OptionalLanguageFrontendKind::mandarinV2, QLatin1StringView("mandarinV2")},
}};

} // namespace

QString rawValue(OptionalLanguageFrontendKind kind)
{
    return encodeJsonCase(kind, frontendCases).toString();
}

std::optional<SelectedLanguagePack> OptionalLanguagePackDefinition::selectedLanguagePack() const
{
    return SelectedLanguagePack::catalogEntry(manifest.id);
}

Status<OptionalSpeechError> OptionalLanguagePackDefinition::validate() const
{
    const auto invalid = fail(OptionalSpeechError::invalidAsset);
    if (schemaVersion != 1)
        return invalid;
    const std::optional<SelectedLanguagePack> entry = selectedLanguagePack();
    if (!entry || voiceID != entry->voiceID || languageCode != entry->languageCode)
        return invalid;
    if (manifest.rightsStatus != ModelPackRightsStatus::approvedForDistribution)
        return invalid;
    if (!isSafeToken(manifest.version) || !isSafeRevision(manifest.sourceRevision)
        || !isAcceptedSourceAddress(manifest.sourceRepository))
        return invalid;
    if (manifest.licenses.isEmpty())
        return invalid;
    for (const ModelPackLicense& license : manifest.licenses) {
        if (license.component.trimmed().isEmpty() || license.identifier.trimmed().isEmpty()
            || !isAcceptedSourceAddress(license.sourceUrl))
            return invalid;
    }
    if (resourceTag != QStringLiteral("lumavoce-") + manifest.id.toLower() + QStringLiteral("-v1")
        || resourceFolder != QStringLiteral("Optional-") + manifest.id)
        return invalid;
    const QList<ModelPackAsset>& assets = manifest.assets;
    const qint64 total = declaredBytes(assets);
    if (assets.isEmpty() || assets.size() > maximumAssets || total <= 0 || total > maximumPackBytes)
        return invalid;
    if (!checkAssets(assets))
        return invalid;

    // The shipped voice file must be the catalogue's pinned one.
    if (entry->verifiedAuditionAssets.isEmpty())
        return invalid;
    const bool piper = entry->engineKind == LanguagePackEngineKind::piper;
    const LanguagePackAuditionAsset& audition = entry->verifiedAuditionAssets.first();
    const ModelPackAsset* voice = findAsset(
        assets, QStringLiteral("Models/") + voiceID + (piper ? QStringLiteral(".onnx") : QStringLiteral(".bin")));
    if (!voice || voice->byteCount != audition.byteCount || voice->sha256 != audition.sha256)
        return invalid;
    if (std::none_of(assets.cbegin(), assets.cend(),
                     [](const ModelPackAsset& asset) { return asset.relativePath.startsWith(u"Notices/"); }))
        return invalid;
    if (piper) {
        const auto identity = PiperModelIdentity::forVoice(voiceID);
        const ModelPackAsset* configuration =
            findAsset(assets, QStringLiteral("Models/") + voiceID + QStringLiteral(".onnx.json"));
        if (!identity || !configuration || configuration->byteCount != identity->configurationBytes
            || configuration->sha256 != identity->configurationSHA256)
            return invalid;
    } else if (std::any_of(assets.cbegin(), assets.cend(), [](const ModelPackAsset& asset) {
                   return asset.relativePath.toLower().endsWith(u".onnx");
               })) {
        // A Kokoro pack carries voices and pronunciation data, never a model.
        return invalid;
    }
    if (!hasFrontendFiles(*this))
        return invalid;
    return success();
}

QJsonValue JsonCoder<OptionalLanguageFrontendKind>::encode(OptionalLanguageFrontendKind value)
{
    return encodeJsonCase(value, frontendCases);
}

Result<OptionalLanguageFrontendKind, JsonError> JsonCoder<OptionalLanguageFrontendKind>::decode(const QJsonValue& value,
                                                                                                const JsonPath& path)
{
    return decodeJsonCase(value, path, frontendCases);
}

QJsonValue JsonCoder<OptionalLanguagePackDefinition>::encode(const OptionalLanguagePackDefinition& value)
{
    QJsonObject object;
    insertJson(object, u"schemaVersion", value.schemaVersion);
    insertJson(object, u"voiceID", value.voiceID);
    insertJson(object, u"languageCode", value.languageCode);
    insertJson(object, u"frontend", value.frontend);
    insertJson(object, u"resourceTag", value.resourceTag);
    insertJson(object, u"resourceFolder", value.resourceFolder);
    insertJson(object, u"manifest", value.manifest);
    return object;
}

Result<OptionalLanguagePackDefinition, JsonError> JsonCoder<OptionalLanguagePackDefinition>::decode(
    const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    OptionalLanguagePackDefinition definition;
    definition.schemaVersion = read.required<qint64>(u"schemaVersion");
    definition.voiceID = read.required<QString>(u"voiceID");
    definition.languageCode = read.required<QString>(u"languageCode");
    definition.frontend = read.required<OptionalLanguageFrontendKind>(u"frontend");
    definition.resourceTag = read.required<QString>(u"resourceTag");
    definition.resourceFolder = read.required<QString>(u"resourceFolder");
    definition.manifest = read.required<ModelPackManifest>(u"manifest");
    if (!read)
        return fail(read.error());
    return definition;
}

Result<QList<OptionalLanguagePackDefinition>, DefinitionLoadError> loadBundledDefinitions(const QString& resourcesRoot)
{
    using Definitions = QList<OptionalLanguagePackDefinition>;
    const QString folderPath = resourcesRoot + u'/' + languagePackManifestsFolderName;
    if (!QFileInfo(folderPath).exists() && !QFileInfo(folderPath).isSymLink())
        return Definitions();
    auto folder = SafeDirectory::openRoot(folderPath);
    if (!folder)
        return fail(DefinitionLoadError(folder.error()));
    auto names = folder->entries();
    if (!names)
        return fail(DefinitionLoadError(names.error()));
    if (names->size() != bundledDefinitionCount)
        return fail(DefinitionLoadError(OptionalSpeechError::invalidAsset));

    // Unicode scalar order of the composed names (plain byte order for ASCII names).
    QStringList ordered = *names;
    std::sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
        return a.normalized(QString::NormalizationForm_C).toUcs4()
            < b.normalized(QString::NormalizationForm_C).toUcs4();
    });

    Definitions definitions;
    for (const QString& name : ordered) {
        const QFileInfo entry(folder->path() + u'/' + name);
        const bool plain = entry.isFile() && !entry.isSymLink();
        if (!plain || entry.size() < 1 || entry.size() > maximumDefinitionFileBytes || entry.suffix() != u"json")
            return fail(DefinitionLoadError(OptionalSpeechError::unsafeAsset));
        // Read without following links and within the cap, whatever happened since the listing.
        // These are shipped read-only resources, so a hard-linked installation is fine.
        auto contents =
            folder->readFile(name, FileReadOptions{maximumDefinitionFileBytes, LinkPolicy::allowHardLinks, false});
        if (!contents) {
            switch (contents.error().kind) {
            case SafeFileError::Kind::symbolicLink:
            case SafeFileError::Kind::notRegularFile:
            case SafeFileError::Kind::tooLarge:
                return fail(DefinitionLoadError(OptionalSpeechError::unsafeAsset));
            default:
                return fail(DefinitionLoadError(contents.error()));
            }
        }
        if (contents->bytes.isEmpty())
            return fail(DefinitionLoadError(OptionalSpeechError::unsafeAsset));
        auto definition = decodeJson<OptionalLanguagePackDefinition>(contents->bytes);
        if (!definition)
            return fail(DefinitionLoadError(definition.error()));
        if (auto valid = definition->validate(); !valid)
            return fail(DefinitionLoadError(valid.error()));
        if (name != definition->id() + QStringLiteral(".json"))
            return fail(DefinitionLoadError(OptionalSpeechError::invalidAsset));
        definitions.append(std::move(*definition));
    }

    QSet<QString> identifiers;
    QSet<QString> tags;
    for (const OptionalLanguagePackDefinition& definition : definitions) {
        identifiers.insert(definition.id());
        tags.insert(definition.resourceTag);
    }
    QSet<QString> catalogued;
    for (const SelectedLanguagePack& entry : SelectedLanguagePack::catalog())
        catalogued.insert(entry.id);
    if (identifiers != catalogued || tags.size() != definitions.size())
        return fail(DefinitionLoadError(OptionalSpeechError::invalidAsset));
    return definitions;
}

} // namespace lumavoce
