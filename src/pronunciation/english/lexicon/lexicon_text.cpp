#include "pronunciation/english/lexicon/lexicon_text_p.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"
#include "pronunciation/english/tokens/character_walk.h"

#include <algorithm>

namespace lumavoce::lexicon_text {

bool isAscii(const QString& text)
{
    for (const QChar unit : text) {
        if (unit.unicode() >= 0x80)
            return false;
    }
    return true;
}

QStringList characters(const QString& text)
{
    QStringList result;
    result.reserve(text.size());
    forEachCharacter(text, [&](QStringView character) {
        result.append(character.toString());
        return true;
    });
    return result;
}

qsizetype characterCount(const QString& text)
{
    return isPlainText(text) ? text.size() : composedCharacterCount(text);
}

QString droppingFirstCharacter(const QString& text)
{
    if (text.isEmpty())
        return text;
    const TextRange first = isAscii(text) ? TextRange{0, 1} : composedCharacterAt(text, 0);
    return text.mid(first.location + first.length);
}

QString lastCharacter(const QString& text)
{
    if (text.isEmpty())
        return text;
    if (isAscii(text))
        return text.right(1);
    const TextRange last = composedCharacterAt(text, text.size() - 1);
    return text.mid(last.location, last.length);
}

bool isLetterCharacter(QStringView character)
{
    return !character.isEmpty() && isLetter(firstScalarOf(character));
}

bool isNumberCharacter(QStringView character)
{
    return !character.isEmpty() && hasNumericType(firstScalarOf(character));
}

bool allLetters(const QString& text)
{
    bool all = true;
    forEachCharacter(text, [&](QStringView character) {
        all = isLetterCharacter(character);
        return all;
    });
    return all;
}

bool allNumberCharacters(const QString& text)
{
    bool all = true;
    forEachCharacter(text, [&](QStringView character) {
        all = isNumberCharacter(character);
        return all;
    });
    return all;
}

bool anyNumberCharacter(const QString& text)
{
    bool any = false;
    forEachCharacter(text, [&](QStringView character) {
        any = isNumberCharacter(character);
        return !any;
    });
    return any;
}

QString lower(const QString& text)
{
    return isAscii(text) ? text.toLower() : lowercased(text);
}

QString upper(const QString& text)
{
    return isAscii(text) ? text.toUpper() : uppercased(text);
}

bool isLowerCase(const QString& text)
{
    if (!isAscii(text))
        return text == lowercased(text);
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

bool isUpperCase(const QString& text)
{
    if (!isAscii(text))
        return text == uppercased(text);
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

} // namespace lumavoce::lexicon_text
