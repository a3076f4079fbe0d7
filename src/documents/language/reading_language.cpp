/*
 * Turns a book's language metadata into a reading outcome and holds the table behind the user's
 * own choice. resolveReadingLanguage checks special tags one after another before it falls back on
 * the parsed locale, and the order of those checks affects the result. A ReadingLanguageChoice is
 * in effect an index into choiceRows, through which its stored tag, display name and lookup all
 * go.
 */
#include "documents/language/reading_language.h"

#include "documents/language/speech_voice_locale.h"

#include <array>

namespace lumavoce {

namespace SpeechLanguagePolicy {

ResolvedReadingLanguage resolveReadingLanguage(const std::optional<DocumentLanguageMetadata>& metadata)
{
    if (!metadata)
        return ResolvedReadingLanguage::english();
    // This also turns away an empty list, which makes front() below valid.
    if (metadata->containsUnrecognizedTags || metadata->tags.size() != 1)
        return ResolvedReadingLanguage::choiceRequired();

    const QString& tag = metadata->tags.front().identifier;
    const QString primary = primaryLanguageSubtag(tag);
    const std::optional<SpeechVoiceLocale> locale = parseVoiceLocale(tag);
    // Regions are dropped: "en-gb" reads as plain English. An English tag that does not parse as a
    // locale asks the user instead.
    if (primary == u"en" || primary == u"eng")
        return locale ? ResolvedReadingLanguage::english() : ResolvedReadingLanguage::choiceRequired();
    // Has to come before the check for a missing locale: parseVoiceLocale rejects these codes, so
    // they would otherwise end as unusable instead of asking.
    if (primary == u"und" || primary == u"mul")
        return ResolvedReadingLanguage::choiceRequired();
    if (primary == u"zxx" || primary == u"mis")
        return ResolvedReadingLanguage::unusable();
    if (tag == u"zh" || tag == u"zh-cn" || tag == u"zh-hans" || tag == u"zh-hans-cn")
        return ResolvedReadingLanguage::mandarin();
    if (!locale)
        return ResolvedReadingLanguage::unusable();
    // "zh-hant" stops here because it names no region, while "zh-tw" goes on and becomes "zh-TW".
    if (locale->language == u"zh" && !locale->region)
        return ResolvedReadingLanguage::choiceRequired();
    return ResolvedReadingLanguage::other(locale->tag());
}

} // namespace SpeechLanguagePolicy

namespace {

struct ChoiceRow {
    const char16_t* rawValue;
    const char16_t* displayName;
};

// Row n belongs to enumerator n of Case, so both must keep the same order and length. A changed
// stored tag would no longer be found by fromRawValue.
constexpr std::array<ChoiceRow, 12> choiceRows = {{
    {u"", u"Automatic"},
    {u"en-US", u"English"},
    {u"zh-CN", u"Mandarin Chinese"},
    {u"nl-NL", u"Dutch"},
    {u"fr-FR", u"French"},
    {u"hi-IN", u"Hindi"},
    {u"de-DE", u"German"},
    {u"it-IT", u"Italian"},
    {u"ja-JP", u"Japanese"},
    {u"pt-BR", u"Brazilian Portuguese"},
    {u"es", u"Spanish"},
    {u"uk-UA", u"Ukrainian"},
}};

} // namespace

QList<ReadingLanguageChoice> ReadingLanguageChoice::allCases()
{
    QList<ReadingLanguageChoice> cases;
    for (std::size_t index = 0; index < choiceRows.size(); ++index)
        cases.append(ReadingLanguageChoice(Case(index)));
    return cases;
}

std::optional<ReadingLanguageChoice> ReadingLanguageChoice::fromRawValue(const QString& rawValue)
{
    for (std::size_t index = 0; index < choiceRows.size(); ++index) {
        if (rawValue == QStringView(choiceRows[index].rawValue))
            return ReadingLanguageChoice(Case(index));
    }
    return std::nullopt;
}

QString ReadingLanguageChoice::rawValue() const
{
    return QString::fromUtf16(choiceRows[std::size_t(m_case)].rawValue);
}

QString ReadingLanguageChoice::displayName() const
{
    return QString::fromUtf16(choiceRows[std::size_t(m_case)].displayName);
}

size_t qHash(const ReadingLanguageChoice& choice, size_t seed) noexcept
{
    return ::qHash(choice.rawValue(), seed);
}

} // namespace lumavoce
