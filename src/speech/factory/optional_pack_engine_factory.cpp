#include "speech/factory/optional_pack_engine_factory.h"

#include "speech/inference/installed_files.h"
#include "speech/mandarin/onnx_mandarin_engine.h"
#include "speech/pack/optional_kokoro_engine.h"
#include "speech/piper/onnx_piper_engine.h"

#include <QHash>
#include <QSet>

namespace lumavoce {

namespace {

QStringList pieces(const QString& tag)
{
    return tag.toLower().split(u'-', Qt::SkipEmptyParts);
}

QString expectedScript(const QString& language)
{
    static const QHash<QString, QString> scripts{
        {QStringLiteral("hi"), QStringLiteral("deva")},
        {QStringLiteral("uk"), QStringLiteral("cyrl")},
        {QStringLiteral("ja"), QStringLiteral("jpan")},
        {QStringLiteral("zh"), QStringLiteral("hans")},
    };
    return scripts.value(language, QStringLiteral("latn"));
}

// The lexical front end's locale: the pack's language, with bare Spanish read as Spain's.
QString lexicalLocale(const QString& languageCode)
{
    return languageCode == u"es" ? QStringLiteral("es-ES") : languageCode;
}

template<class Engine>
Result<TTSEngineRef, EngineError> asEngine(Result<std::shared_ptr<Engine>, OptionalSpeechError> created)
{
    if (!created)
        return fail(EngineError(created.error()));
    return TTSEngineRef(std::move(*created));
}

} // namespace

std::optional<SelectedLanguagePack> optionalPackDefinitionForLanguage(const QString& readingLanguageTag)
{
    const QStringList parts = pieces(readingLanguageTag);
    if (parts.isEmpty())
        return std::nullopt;
    const QString& language = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i].size() == 4) {
            if (parts[i] != expectedScript(language))
                return std::nullopt;
            break;
        }
    }
    const QString whole = readingLanguageTag.toLower();
    if (language == u"pt") {
        static const QSet<QString> served{QStringLiteral("pt"), QStringLiteral("pt-br"), QStringLiteral("pt-latn"),
                                          QStringLiteral("pt-latn-br")};
        if (!served.contains(whole))
            return std::nullopt;
    } else if (language == u"zh") {
        static const QSet<QString> served{QStringLiteral("zh"), QStringLiteral("zh-cn"), QStringLiteral("zh-hans"),
                                          QStringLiteral("zh-hans-cn")};
        if (!served.contains(whole))
            return std::nullopt;
        return SelectedLanguagePack::catalogEntryForLanguageCode(QStringLiteral("zh-CN"));
    }
    for (const SelectedLanguagePack& entry : SelectedLanguagePack::catalog()) {
        const QStringList code = pieces(entry.languageCode);
        if (!code.isEmpty() && code.first() == language)
            return entry;
    }
    return std::nullopt;
}

Result<TTSEngineRef, EngineError> makeOptionalPackEngine(const OptionalLanguagePackDefinition& definition,
                                                         const QUrl& modelsFolder,
                                                         const OptionalPackFrontends& frontends,
                                                         const OptionalPackRuntimes& runtimes)
{
    if (auto valid = definition.validate(); !valid)
        return fail(EngineError(valid.error()));
    const std::optional<SelectedLanguagePack> pack = definition.selectedLanguagePack();
    if (!pack)
        return fail(EngineError(OptionalSpeechError::invalidSelection));
    auto folder = validatedInstalledFileURL(modelsFolder);
    if (!folder)
        return fail(EngineError(folder.error()));

    switch (definition.frontend) {
    case OptionalLanguageFrontendKind::lexicalV1: {
        OptionalLanguagePhonemizerRef frontend = frontends.makeLexical(*folder, lexicalLocale(pack->languageCode));
        if (pack->engineKind == LanguagePackEngineKind::piper)
            return asEngine(ONNXPiperEngine::create(*pack, *folder, std::move(frontend), runtimes.piper));
        return asEngine(OptionalKokoroEngine::create(*pack, *folder, std::move(frontend), runtimes.kokoro));
    }
    case OptionalLanguageFrontendKind::japaneseV1:
        return asEngine(OptionalKokoroEngine::create(*pack, *folder, frontends.makeJapanese(*folder), runtimes.kokoro));
    case OptionalLanguageFrontendKind::mandarinV2:
        return TTSEngineRef(std::make_shared<ONNXMandarinEngine>(*folder, runtimes.kokoro, frontends.mandarinLoader(),
                                                                 runtimes.mandarin));
    }
    return fail(EngineError(OptionalSpeechError::invalidSelection));
}

} // namespace lumavoce
