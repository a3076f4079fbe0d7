#include "planning/text/contextual_roman_speech.h"

#include "planning/text/english_number_words.h"
#include "planning/text/speech_text_helpers.h"
#include "platform/text/case_mapping.h"
#include "platform/text/regular_expression.h"
#include "platform/text/unicode_properties.h"

#include <algorithm>

namespace lumavoce {

const QSet<QString>& regnalNames()
{
    static const QSet<QString> names{
        u"alexander"_qs, u"anne"_qs,      u"benedict"_qs, u"catherine"_qs, u"charles"_qs,  u"edward"_qs,
        u"elizabeth"_qs, u"ferdinand"_qs, u"francis"_qs,  u"frederick"_qs, u"george"_qs,   u"gregory"_qs,
        u"haakon"_qs,    u"harold"_qs,    u"henry"_qs,    u"innocent"_qs,  u"james"_qs,    u"john"_qs,
        u"leo"_qs,       u"louis"_qs,     u"mary"_qs,     u"nicholas"_qs,  u"otto"_qs,     u"paul"_qs,
        u"peter"_qs,     u"philip"_qs,    u"pius"_qs,     u"richard"_qs,   u"victoria"_qs, u"william"_qs};
    return names;
}

namespace {

// Steps shared by both passes: a numeral range inside the text, not yet replaced, with a
// canonical upper-case value, and not a lone letter that is read as one (C, D, L, M).
// `taken` holds the ranges already replaced, so a text full of numerals stays linear.
std::optional<int> acceptedNumeral(const QString& text, const std::optional<TextRange>& numeral,
                                   const QSet<SourceRange>& taken)
{
    if (!numeral || numeral->length < 1 || numeral->end() > text.size())
        return std::nullopt;
    if (taken.contains(SourceRange{numeral->location, numeral->length}))
        return std::nullopt;
    if (numeral->length == 1) {
        const QChar letter = text.at(numeral->location);
        if (letter == u'C' || letter == u'D' || letter == u'L' || letter == u'M')
            return std::nullopt;
    }
    return romanNumeralValue(text.mid(numeral->location, numeral->length));
}

// A one-letter numeral followed by a full stop, white space and a capital: a middle initial.
bool isInitial(const QString& text, const TextRange& numeral)
{
    if (numeral.length != 1)
        return false;
    qsizetype index = numeral.end();
    if (index >= text.size() || text.at(index) != u'.')
        return false;
    ++index;
    const qsizetype spaces = index;
    while (index < text.size() && (text.at(index).isSpace()))
        ++index;
    return index > spaces && index < text.size() && isUppercase(scalarAt(text, index));
}

// Whether some upper-case numeral letter follows white space: every numeral either pattern
// accepts does (a numeral must be canonical, so upper case). Most texts have none and skip both
// patterns.
bool mayHoldNumeral(const QString& text)
{
    for (qsizetype index = 1; index < text.size(); ++index) {
        switch (text.at(index).unicode()) {
        case u'I':
        case u'V':
        case u'X':
        case u'L':
        case u'C':
        case u'D':
        case u'M': {
            const char16_t before = text.at(index - 1).unicode();
            if (before == u' ' || before == u'\t' || before == u'\r' || before == u'\n'
                || (before >= 0x80 && isSeparator(before)))
                return true;
            break;
        }
        default:
            break;
        }
    }
    return false;
}

} // namespace

QList<ContextualRomanSpeechReplacement> contextualRomanReplacements(const QString& text)
{
    QList<ContextualRomanSpeechReplacement> found;
    if (!mayHoldNumeral(text))
        return found;
    QSet<SourceRange> taken;

    // Compiled once: a compiled pattern is immutable, so this gives the same matches as
    // compiling on every call.
    static const auto sectioned = makeRegularExpression(
        QStringLiteral("\\b(chapter|book|part|volume|section|act|scene|appendix|war)[\\p{Z}\\t\\r\\n]+([IVXLCDM]+)\\b"),
        RegularExpressionOption::caseInsensitive);
    if (sectioned) {
        sectioned->forEachMatch(text, [&](const RegularExpressionMatch& match) {
            const QString keyword = match.captured(1);
            // "chapter I" in lower case reads as the pronoun.
            if (match.captured(2) == u"I" && !(keyword.size() > 0 && keyword.at(0).isUpper()))
                return true;
            const std::optional<TextRange> numeral = match.groupRange(2);
            if (const std::optional<int> value = acceptedNumeral(text, numeral, taken)) {
                found.append({SourceRange{numeral->location, numeral->length}, englishCardinalWords(*value)});
                taken.insert(found.last().range);
            }
            return true;
        });
    }

    static const auto regnal = makeRegularExpression(
        QStringLiteral("\\b([\\p{Lu}][\\p{L}'\u2019\\-]{1,30})[\\p{Z}\\t\\r\\n]+([IVXLCDM]+)\\b"));
    if (regnal) {
        regnal->forEachMatch(text, [&](const RegularExpressionMatch& match) {
            if (!regnalNames().contains(lowercased(match.captured(1))))
                return true;
            const std::optional<TextRange> numeral = match.groupRange(2);
            if (numeral && isInitial(text, *numeral))
                return true;
            if (const std::optional<int> value = acceptedNumeral(text, numeral, taken)) {
                found.append(
                    {SourceRange{numeral->location, numeral->length}, u"the "_qs + englishOrdinalWords(*value)});
                taken.insert(found.last().range);
            }
            return true;
        });
    }

    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.range.location < b.range.location; });
    return found;
}

std::optional<ContextualRomanSpeechReplacement> contextualRomanReplacement(const QString& text,
                                                                           const SourceRange& range)
{
    for (const ContextualRomanSpeechReplacement& replacement : contextualRomanReplacements(text)) {
        if (replacement.range == range)
            return replacement;
    }
    return std::nullopt;
}

} // namespace lumavoce
