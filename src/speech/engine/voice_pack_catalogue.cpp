#include "speech/engine/voice_pack_catalogue.h"

#include <QHash>

#include <cstdlib>

namespace lumavoce {

QString rawValue(LanguagePackEngineKind kind)
{
    return kind == LanguagePackEngineKind::kokoro ? QStringLiteral("Kokoro") : QStringLiteral("Piper");
}

namespace {

// Until a pack's files are delivered its pin is this value, which no real file of the pinned size
// has. The Piper voices are still in that state: no package registry carries them.
const char* const undeliveredDigest = "0000000000000000000000000000000000000000000000000000000000000000";

// The Kokoro-82M v1.0 export's style tables, as the npm package kokoro-js 1.2.1 carries them
// ("voices/<id>.bin", 522240 bytes each).
QString kokoroVoiceDigest(const QString& voiceID)
{
    static const QHash<QString, QString> digests = {
        {QStringLiteral("ff_siwis"),
         QStringLiteral("a35f5675ad08948e326ae75fd0ea16ba5d0042e4f76b5f3d1df77d0a48c54861")},
        {QStringLiteral("hf_beta"), QStringLiteral("cd83ae0bb9b2e4e4fb92b4973bd8d1822ca0036d3c498bf4fc89aa8e33917cc7")},
        {QStringLiteral("if_sara"), QStringLiteral("409b69248798fcdc2542330c76953d230710f19b057e59cb82fdc3c4cf71265c")},
        {QStringLiteral("jf_alpha"),
         QStringLiteral("56b479360aad9f367aeb8cef908f9201cf48b4555e488c5f4590c9dfcd978bb6")},
        {QStringLiteral("zm_yunxi"),
         QStringLiteral("7243892fb4e560d47014090ddf010f8b8b790f3c6b029ff82b2ac06aa4e27c8b")},
        {QStringLiteral("pm_santa"),
         QStringLiteral("8b012db3185778afe2e45a62cbad69db73021774fe68dda634bcc748a982eede")},
        {QStringLiteral("em_alex"), QStringLiteral("27809e9eafdcbcfff90a3016c697568676531de2a2c39cee29c96c7bd6b83e95")},
    };
    return digests.value(voiceID, QLatin1String(undeliveredDigest));
}

const char* const piperRevision = "https://huggingface.co/rhasspy/piper-voices/resolve/v1.0.0/";

QUrl httpsUrl(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    // A malformed address here is a programming error.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.isRelative())
        std::abort();
    return url;
}

QString stripSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

const QString kokoroReleaseNote = QStringLiteral(
    "The style digest comes from the local audition report and the size from a retained copy of the voice; "
    "no remote source is pinned for the style. Pronunciation assets, runtime compatibility, notices, rights "
    "review and long-form narration checks remain required. The audition's pronunciation front end is not "
    "cleared for redistribution.");

QString piperReleaseNote(const QString& addition)
{
    const QString base = QStringLiteral(
        " The audition covers the model weights only; configuration, pronunciation assets and a complete runtime "
        "manifest remain required. The licences of the audition's synthesis tools need their own review. Notices, "
        "rights review, pronunciation and long-form narration checks remain before release. ");
    return stripSpacesAndTabs(base + addition);
}

LanguagePackLicenseSource kokoroWeights()
{
    return {
        QStringLiteral("Kokoro 82M upstream weights and stock voices"), QStringLiteral("Apache-2.0"),
        httpsUrl(QStringLiteral("https://huggingface.co/hexgrad/Kokoro-82M")),
        QStringLiteral("The retained audition audit records the publisher's Apache-2.0 licence declaration. Keep "
                       "the licence and NOTICE material. This is no complete commercial or voice-rights clearance.")};
}

QList<LanguagePackLicenseSource> piperSources(const QString& voiceID, const QString& modelCardPath)
{
    return {
        {QStringLiteral("Piper voice collection"), QStringLiteral("MIT (repository metadata)"),
         httpsUrl(QStringLiteral("https://huggingface.co/rhasspy/piper-voices/tree/v1.0.0")),
         QStringLiteral("The collection's metadata neither overrides the voice's dataset terms nor grants clearance "
                        "to distribute the runtime.")},
        {voiceID + QStringLiteral(" model card"), QStringLiteral("Voice-specific provenance"),
         httpsUrl(QLatin1String(piperRevision) + modelCardPath),
         QStringLiteral("Keep the model card with the source dataset licences and training history.")},
    };
}

LanguagePackAuditionAsset kokoroVoiceAsset(const QString& voiceID, const QString& report)
{
    return {QStringLiteral("voices/") + voiceID + QStringLiteral(".bin"), 522240, kokoroVoiceDigest(voiceID),
            std::nullopt, report};
}

LanguagePackAuditionAsset piperModelAsset(const QString& voiceID, qint64 byteCount, const QString& upstreamPath)
{
    return {voiceID + QStringLiteral(".onnx"), byteCount, QLatin1String(undeliveredDigest),
            httpsUrl(QLatin1String(piperRevision) + upstreamPath),
            QStringLiteral("audition/european-validation-and-provenance.json")};
}

SelectedLanguagePack kokoroPack(const char* id, const char* code, const char* languageName, const char* voiceID,
                                const char* voiceName, const char* report = "audition/kokoro-audition.json")
{
    SelectedLanguagePack pack;
    pack.id = QLatin1String(id);
    pack.languageCode = QLatin1String(code);
    pack.languageName = QLatin1String(languageName);
    pack.voiceID = QLatin1String(voiceID);
    pack.voiceName = QLatin1String(voiceName);
    pack.engineKind = LanguagePackEngineKind::kokoro;
    pack.runtimeAvailability = LanguagePackRuntimeAvailability::requiresLanguageFrontend;
    pack.licenseSources = {kokoroWeights()};
    pack.verifiedAuditionAssets = {kokoroVoiceAsset(pack.voiceID, QLatin1String(report))};
    pack.releaseNotes = kokoroReleaseNote;
    return pack;
}

SelectedLanguagePack piperPack(const char* id, const char* code, const char* languageName, const char* voiceID,
                               const char* voiceName, qint64 byteCount, const char* upstreamFolder)
{
    SelectedLanguagePack pack;
    pack.id = QLatin1String(id);
    pack.languageCode = QLatin1String(code);
    pack.languageName = QLatin1String(languageName);
    pack.voiceID = QLatin1String(voiceID);
    pack.voiceName = QLatin1String(voiceName);
    pack.engineKind = LanguagePackEngineKind::piper;
    pack.runtimeAvailability = LanguagePackRuntimeAvailability::requiresEngineAndFrontend;
    const QString folder = QLatin1String(upstreamFolder);
    pack.licenseSources = piperSources(pack.voiceID, folder + QStringLiteral("MODEL_CARD"));
    pack.verifiedAuditionAssets = {
        piperModelAsset(pack.voiceID, byteCount, folder + pack.voiceID + QStringLiteral(".onnx"))};
    pack.releaseNotes = piperReleaseNote(QString());
    return pack;
}

QList<SelectedLanguagePack> buildCatalog()
{
    SelectedLanguagePack dutch = piperPack("piper-nl-NL", "nl-NL", "Dutch (Netherlands)", "nl_NL-alex-medium", "Alex",
                                           63531476, "nl/nl_NL/alex/medium/");
    dutch.licenseSources += {
        {QStringLiteral("Alex dataset"), QStringLiteral("CC0"),
         httpsUrl(QStringLiteral("https://huggingface.co/datasets/rhasspy/piper-checkpoints")),
         QStringLiteral("The voice was fine-tuned from a base voice whose model card declares a CC0 dataset.")},
        {QStringLiteral("Dutch base voice training base"), QStringLiteral("CC0-1.0"),
         httpsUrl(QStringLiteral("https://creativecommons.org/publicdomain/zero/1.0/")),
         QStringLiteral("The base voice was trained from scratch on the CC0 dataset.")},
    };

    SelectedLanguagePack french = kokoroPack("kokoro-fr-FR", "fr-FR", "French", "ff_siwis", "Siwis");
    french.licenseSources += LanguagePackLicenseSource{
        QStringLiteral("SIWIS French dataset"), QStringLiteral("CC-BY-4.0"),
        httpsUrl(QStringLiteral("https://datashare.ed.ac.uk/handle/10283/2353")),
        QStringLiteral("Credit: Honnet, Lazaridis, Garner and Yamagishi, \"The SIWIS French Speech Synthesis "
                       "Database\", 2017, doi:10.7488/ds/1705.")};

    SelectedLanguagePack german =
        piperPack("piper-de-DE", "de-DE", "German", "de_DE-mls-medium", "MLS 2037", 76961079, "de/de_DE/mls/medium/");
    german.speakerID = 2;
    german.sourceSpeakerID = QStringLiteral("2037");
    german.licenseSources += LanguagePackLicenseSource{
        QStringLiteral("Multilingual LibriSpeech dataset"), QStringLiteral("CC-BY-4.0"),
        httpsUrl(QStringLiteral("https://www.openslr.org/94/")),
        QStringLiteral("The model was trained from scratch. Credit: Pratap et al., \"MLS: A Large-Scale Multilingual "
                       "Dataset for Speech Research\", 2020. Source speaker 2037 maps to Piper speaker index 2.")};

    SelectedLanguagePack ukrainian =
        piperPack("piper-uk-UA", "uk-UA", "Ukrainian", "uk_UA-lada-x_low", "Lada", 20628813, "uk/uk_UA/lada/x_low/");
    ukrainian.licenseSources += LanguagePackLicenseSource{
        QStringLiteral("Lada dataset"), QStringLiteral("Apache-2.0"),
        httpsUrl(QStringLiteral("https://github.com/egorsmkv/ukrainian-tts-datasets/tree/main/lada")),
        QStringLiteral(
            "The Lada model card says trained from scratch. Preserve the dataset license and applicable notices.")};
    ukrainian.releaseNotes = piperReleaseNote(QStringLiteral(
        "The audition's phoneme table lacked the dental diacritic U+032A, which the audition front end skipped; "
        "this must be resolved or assessed before release.\t"));

    return {
        dutch,
        french,
        kokoroPack("kokoro-hi-IN", "hi-IN", "Hindi", "hf_beta", "Beta"),
        german,
        kokoroPack("kokoro-it-IT", "it-IT", "Italian", "if_sara", "Sara"),
        kokoroPack("kokoro-ja-JP", "ja-JP", "Japanese", "jf_alpha", "Alpha"),
        kokoroPack("kokoro-zh-CN", "zh-CN", "Mandarin", "zm_yunxi", "Yunxi"),
        kokoroPack("kokoro-pt-BR", "pt-BR", "Brazilian Portuguese", "pm_santa", "Santa",
                   "audition/kokoro-audition-portuguese.json"),
        kokoroPack("kokoro-es", "es", "Spanish", "em_alex", "Alex"),
        ukrainian,
    };
}

} // namespace

const QList<SelectedLanguagePack>& SelectedLanguagePack::catalog()
{
    static const QList<SelectedLanguagePack> entries = buildCatalog();
    return entries;
}

std::optional<SelectedLanguagePack> SelectedLanguagePack::catalogEntry(const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    for (const SelectedLanguagePack& entry : catalog()) {
        if (entry.id == *id)
            return entry;
    }
    return std::nullopt;
}

std::optional<SelectedLanguagePack> SelectedLanguagePack::catalogEntryForLanguageCode(const QString& languageCode)
{
    for (const SelectedLanguagePack& entry : catalog()) {
        if (entry.languageCode == languageCode)
            return entry;
    }
    return std::nullopt;
}

} // namespace lumavoce
