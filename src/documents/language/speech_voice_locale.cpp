/*
 * Parses language identifiers into language, script and region, decides which voices suit a
 * reading language, and ranks those that do. Matching, normalizing and ranking all go through
 * parseVoiceLocale, so identifiers are compared by their parts and not by their spelling. Chinese
 * follows stricter rules than other languages, built on isSimplifiedMandarin and
 * isUsableForSpeech. rankSystemVoices filters first and sorts afterwards, so the ordering only has
 * to weigh voices that already match.
 */
#include "documents/language/speech_voice_locale.h"

#include "documents/document_language.h"
#include "platform/language/locale_codes.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace lumavoce {

QString SpeechVoiceLocale::tag() const
{
    QString result = language;
    if (script)
        result += u'-' + *script;
    if (region)
        result += u'-' + *region;
    return result;
}

// A missing part counts as agreeing: "zh", "zh-Hans" and "zh-CN" all qualify, while "zh-Hant" and
// "zh-TW" do not.
bool SpeechVoiceLocale::isSimplifiedMandarin() const
{
    return language == u"zh" && (!script || *script == u"Hans") && (!region || *region == u"CN");
}

// Refuses only Chinese that is neither Simplified Mandarin nor tied to a region, such as
// "zh-Hant"; "zh-Hant-HK" is usable.
bool SpeechVoiceLocale::isUsableForSpeech() const
{
    return language != u"zh" || isSimplifiedMandarin() || region.has_value();
}

namespace SpeechLanguagePolicy {

namespace {

bool isNonLanguage(const QString& code)
{
    return code == u"und" || code == u"mul" || code == u"mis" || code == u"zxx";
}

// The collation a file browser uses for names: the user's locale, numbers by value.
QCollator nameCollator()
{
    QLocale locale;
    // The C locale carries no collation rules of a human language, so names are then sorted as in
    // US English.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    return collator;
}

// Compares by exact tag, then region, quality, name and finally identifier, each step deciding
// only when the ones before it tie.
bool precedes(const SystemVoiceCandidate& a, const SystemVoiceCandidate& b, const SpeechVoiceLocale& reading,
              const QCollator& collator)
{
    const std::optional<SpeechVoiceLocale> localeA = parseVoiceLocale(a.language);
    const std::optional<SpeechVoiceLocale> localeB = parseVoiceLocale(b.language);
    const QString readingTag = reading.tag();
    const bool exactA = localeA && localeA->tag() == readingTag;
    const bool exactB = localeB && localeB->tag() == readingTag;
    if (exactA != exactB)
        return exactA;
    // Favours a voice of the right region that missed the exact match only by naming a script,
    // over voices from other regions.
    if (reading.region) {
        const bool regionA = localeA && localeA->region == reading.region;
        const bool regionB = localeB && localeB->region == reading.region;
        if (regionA != regionB)
            return regionA;
    }
    if (a.quality != b.quality)
        return a.quality > b.quality;
    const int names = collator.compare(a.name, b.name);
    if (names != 0)
        return names < 0;
    return a.id < b.id;
}

} // namespace

// Accepts a language, an optional script and an optional region, in that order. An unknown or
// surplus part rejects the whole identifier instead of being ignored.
std::optional<SpeechVoiceLocale> parseVoiceLocale(const QString& identifier)
{
    const std::optional<QString> canonical = canonicalLanguageTag(identifier);
    if (!canonical)
        return std::nullopt;
    const QStringList subtags = canonical->split(u'-', Qt::SkipEmptyParts);
    if (subtags.isEmpty())
        return std::nullopt;

    const QString& first = subtags[0];
    if (!isISOLanguageCode(first) || isNonLanguage(first))
        return std::nullopt;
    SpeechVoiceLocale locale;
    // A language with a two-letter code is stored under it, so that its longer code compares
    // equal.
    locale.language = twoLetterLanguageCode(first).value_or(first);
    if (subtags.size() == 1)
        return locale;

    qsizetype next = 1;
    // Four characters in second place mean a script. It is capitalized for the lookup, "hans"
    // becoming "Hans", and Zzzz is refused because it stands for an unknown script.
    if (subtags[1].size() == 4) {
        const QString script = subtags[1].left(1).toUpper() + subtags[1].mid(1);
        if (!isISOScriptCode(script) || script == u"Zzzz")
            return std::nullopt;
        locale.script = script;
        if (subtags.size() == 2)
            return locale;
        next = 2;
    }
    // The early returns above guarantee that this subtag exists, whether next is 1 or 2.
    const QString region = subtags[next].toUpper();
    // The numeric areas for the world and Latin America are let through besides the ISO codes, so
    // "es-419" parses.
    if (!isISORegionCode(region) && region != u"001" && region != u"419")
        return std::nullopt;
    locale.region = region;
    if (next + 1 != subtags.size())
        return std::nullopt;
    return locale;
}

std::optional<QString> normalizedLanguageTag(const QString& identifier)
{
    const std::optional<SpeechVoiceLocale> locale = parseVoiceLocale(identifier);
    if (!locale || !locale->isUsableForSpeech())
        return std::nullopt;
    return locale->tag();
}

bool voiceMatchesLanguage(const QString& voiceLanguage, const QString& readingLanguage)
{
    const std::optional<SpeechVoiceLocale> reading = parseVoiceLocale(readingLanguage);
    const std::optional<SpeechVoiceLocale> voice = parseVoiceLocale(voiceLanguage);
    if (!reading || !voice || !reading->isUsableForSpeech() || !voice->isUsableForSpeech())
        return false;
    if (reading->language != voice->language)
        return false;
    // Scripts conflict only when both sides name one.
    if (reading->script && voice->script && reading->script != voice->script)
        return false;
    // Outside Chinese the region does not matter for a match: an "en-GB" voice may read "en-US",
    // and ranking sorts out the preference.
    if (reading->language != u"zh")
        return true;
    if (reading->isSimplifiedMandarin())
        return voice->isSimplifiedMandarin();
    // Other Chinese needs the same region, so a "zh-TW" voice does not suit "zh-HK".
    return voice->region == reading->region;
}

bool systemVoicePrecedes(const SystemVoiceCandidate& a, const SystemVoiceCandidate& b, const SpeechVoiceLocale& reading)
{
    return precedes(a, b, reading, nameCollator());
}

QList<SystemVoiceCandidate> rankSystemVoices(const QList<SystemVoiceCandidate>& candidates,
                                             const QString& readingLanguage)
{
    const std::optional<SpeechVoiceLocale> reading = parseVoiceLocale(readingLanguage);
    if (!reading || !reading->isUsableForSpeech())
        return {};
    QList<SystemVoiceCandidate> usable;
    for (const SystemVoiceCandidate& candidate : candidates) {
        if (!candidate.isNovelty && !candidate.isPersonal && voiceMatchesLanguage(candidate.language, readingLanguage))
            usable.append(candidate);
    }
    // Built once and shared by all comparisons of the sort, where systemVoicePrecedes makes one
    // for each call.
    const QCollator collator = nameCollator();
    std::stable_sort(usable.begin(), usable.end(), [&](const SystemVoiceCandidate& a, const SystemVoiceCandidate& b) {
        return precedes(a, b, *reading, collator);
    });
    return usable;
}

} // namespace SpeechLanguagePolicy

} // namespace lumavoce
