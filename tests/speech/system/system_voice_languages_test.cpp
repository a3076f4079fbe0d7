// The languages a book is commonly read in, against the installed espeak-ng: which voices the
// system-voice engine offers for each, and whether that agrees with espeak-ng's own phoneme
// output for the language's sample, read by the espeak-ng command (a voice whose output marks a
// change of language, such as "(en)tS'aIni:z(ja)l'et@", reads part of the sample in another
// language and is not offered).

#include "speech/system/system_tts_engine.h"

#include "documents/language/speech_voice_locale.h"
#include "speech/system/language_samples.h"
#include "support/run_task.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using namespace std::chrono_literals;

// The voices that declare a language matching `language`, best first, each once.
QStringList declaredVoices(const QList<SystemVoiceDescription>& installed, const QString& language)
{
    QList<SystemVoiceCandidate> candidates;
    for (const SystemVoiceDescription& voice : installed)
        for (const SystemVoiceLanguage& declared : voice.languages)
            candidates.append({voice.identifier, voice.name, declared.tag, declared.quality, false, false});
    QStringList ids;
    for (const SystemVoiceCandidate& candidate : SpeechLanguagePolicy::rankSystemVoices(candidates, language))
        if (!ids.contains(candidate.id))
            ids.append(candidate.id);
    return ids;
}

// espeak-ng's phoneme mnemonics for the text in the voice, from the command; none when it fails.
std::optional<QString> commandPhonemes(const QString& voice, const QString& text)
{
    QProcess process;
    process.start(QStringLiteral("espeak-ng"),
                  {QStringLiteral("-q"), QStringLiteral("-x"), QStringLiteral("-v"), voice, text});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(SystemVoiceLanguages, OfferedVoicesAgreeWithEspeakOnEachSample)
{
    // The first voice offered for each language; empty when none is.
    const struct {
        const char* language;
        const char* firstVoice;
    } rows[] = {
        {"en-US", "gmw/en-US"},
        {"de-DE", "gmw/de"},
        {"fr-FR", "roa/fr"},
        {"es", "roa/es"},
        {"it-IT", "roa/it"},
        {"pt-BR", "roa/pt-BR"},
        {"nl-NL", "gmw/nl"},
        {"ru", "zle/ru"},
        {"uk-UA", "zle/uk"},
        {"ar", "sem/ar"},
        {"fa", "ira/fa"},
        {"hi-IN", "inc/hi"},
        {"zh-CN", "sit/cmn-Latn-pinyin"},
        {"zh-HK", "sit/yue-Latn-jyutping"},
        {"ja-JP", ""},
        {"ko", "ko"},
    };
    const QList<SystemVoiceDescription> installed = makeSystemSpeechSynthesizer()->voices();
    ASSERT_FALSE(installed.isEmpty());
    const QRegularExpression languageMark(QStringLiteral("\\([a-z][a-z0-9-]*\\)"));
    for (const auto& row : rows) {
        const QString language = QString::fromLatin1(row.language);
        SCOPED_TRACE(row.language);
        const auto sample = languageSampleFor(language);
        ASSERT_TRUE(sample);

        QStringList readers;
        for (const QString& voice : declaredVoices(installed, language)) {
            const std::optional<QString> phonemes = commandPhonemes(voice, sample->text);
            ASSERT_TRUE(phonemes) << voice.toStdString();
            if (!phonemes->contains(languageMark))
                readers.append(voice);
        }

        SystemTTSEngine engine(language);
        const auto prepared = testing::runTask(engine.prepare(), 60s);
        ASSERT_TRUE(prepared);
        EXPECT_EQ(prepared->hasValue(), !readers.isEmpty());
        QStringList offered;
        for (const TTSVoice& voice : engine.availableVoices())
            offered.append(voice.id);
        EXPECT_EQ(offered, readers);
        EXPECT_EQ(offered.value(0), QString::fromLatin1(row.firstVoice));
    }
}

} // namespace
} // namespace lumavoce
