/*
 * Keeps one short text per language and picks the one that stands for a reading language. The
 * lookup parses the tag, reduces it to a key and searches the list for that exact key. Outside
 * Chinese only the language part becomes the key, so "de-AT" and "de-DE" both end at "de". An
 * empty result covers both a tag that does not parse and a language without an entry.
 */
#include "speech/system/language_samples.h"

#include "documents/language/speech_voice_locale.h"

#include <algorithm>

namespace lumavoce {

// The list is built on the first call, which C++ makes safe for simultaneous callers, and is const
// from then on, so pool threads and the GUI thread can share the reference without a lock. The
// language strings double as lookup keys: "yue" and "zh-Hant" must stay spelled as
// languageSampleFor() writes them.
const QList<LanguageSample>& languageSamples()
{
    // Plain narrative sentences in each language's everyday script: no digits, names or borrowed
    // words, so that a voice meets only what every book of the language is made of.
    static const QList<LanguageSample> samples = {
        {QStringLiteral("en"),
         QStringLiteral("The old man walked slowly along the river. He stopped to watch the "
                        "boats.")},
        {QStringLiteral("de"),
         QStringLiteral("Der alte Mann ging langsam am Fluss entlang. Er blieb stehen und sah "
                        "den Booten zu.")},
        {QStringLiteral("fr"),
         QStringLiteral("Le vieil homme marchait lentement le long de la rivière. Il s'arrêta "
                        "pour regarder les bateaux.")},
        {QStringLiteral("es"),
         QStringLiteral("El anciano caminaba despacio junto al río. Se detuvo para mirar los "
                        "barcos.")},
        {QStringLiteral("it"),
         QStringLiteral("Il vecchio camminava piano lungo il fiume. Si fermò a guardare le "
                        "barche.")},
        {QStringLiteral("pt"),
         QStringLiteral("O velho caminhava devagar ao longo do rio. Parou para olhar os "
                        "barcos.")},
        {QStringLiteral("nl"),
         QStringLiteral("De oude man liep langzaam langs de rivier. Hij bleef staan om naar de "
                        "boten te kijken.")},
        {QStringLiteral("ru"),
         QStringLiteral("Старик медленно шёл вдоль реки. Он остановился, чтобы посмотреть на "
                        "лодки.")},
        {QStringLiteral("uk"),
         QStringLiteral("Старий чоловік повільно йшов уздовж річки. Він зупинився, щоб "
                        "подивитися на човни.")},
        {QStringLiteral("ar"), QStringLiteral("مشى الرجل العجوز ببطء على طول النهر. توقف ليشاهد القوارب.")},
        {QStringLiteral("fa"),
         QStringLiteral(
             "پیرمرد آهسته در کنار رودخانه راه می‌رفت. ایستاد تا قایق‌ها را تماشا "
             "کند.")},
        {QStringLiteral("hi"),
         QStringLiteral("बूढ़ा आदमी नदी के किनारे धीरे धीरे चल रहा था। वह नावों को देखने के लिए "
                        "रुक गया।")},
        {QStringLiteral("zh"), QStringLiteral("老人沿着河边慢慢地走着。他停下来看那些船。")},
        {QStringLiteral("zh-Hant"), QStringLiteral("老人沿著河邊慢慢地走著。他停下來看那些船。")},
        {QStringLiteral("yue"), QStringLiteral("老人沿住河邊慢慢行。佢停低睇啲船。")},
        {QStringLiteral("ja"), QStringLiteral("老人は川に沿ってゆっくり歩いていた。彼は立ち止まって船を眺めた。")},
        {QStringLiteral("ko"), QStringLiteral("노인은 강을 따라 천천히 걸었다. 그는 멈춰 서서 배들을 바라보았다.")},
    };
    return samples;
}

std::optional<LanguageSample> languageSampleFor(const QString& readingLanguage)
{
    const std::optional<SpeechVoiceLocale> locale = SpeechLanguagePolicy::parseVoiceLocale(readingLanguage);
    if (!locale)
        return std::nullopt;
    QString key = locale->language;
    // The region is tested before the script, so Hant with region HK becomes "yue" and not
    // "zh-Hant". With region TW, or Hant without HK or MO, the key is "zh-Hant". Other Chinese
    // locales keep "zh", and a language that is already "yue" skips this block and matches its own
    // entry.
    if (key == u"zh") {
        const QString region = locale->region.value_or(QString());
        if (region == u"HK" || region == u"MO")
            key = QStringLiteral("yue");
        else if (locale->script == u"Hant" || region == u"TW")
            key = QStringLiteral("zh-Hant");
    }
    const QList<LanguageSample>& samples = languageSamples();
    // The comparison is exact and the first match wins, so each key may appear in the list only
    // once to be reachable.
    const auto found = std::find_if(samples.cbegin(), samples.cend(),
                                    [&](const LanguageSample& sample) { return sample.language == key; });
    if (found == samples.cend())
        return std::nullopt;
    return *found;
}

} // namespace lumavoce
