#pragma once

// Character-level helpers the English stages share. forEachCharacter walks a text by composed
// character (extended grapheme cluster): most texts the stages walk (words, phoneme strings) are
// made of plain units (no surrogate, combining mark, joiner or carriage return), between any two
// of which the character break rules put a boundary; those are walked unit by unit, without a
// break iterator, and any other text goes through the platform's character breaks.

#include "platform/text/graphemes.h"

#include <QString>
#include <QStringView>

namespace lumavoce {

// A unit that neither joins its neighbours nor is joined to them: Latin letters with the IPA
// and spacing modifier blocks, the phonetic extensions, and the common punctuation (dashes,
// quotes, ellipsis).
inline bool isPlainUnit(char16_t unit)
{
    return (unit < 0x0300 && unit != u'\r') || (unit >= 0x1D00 && unit <= 0x1DBF) || (unit >= 0x2010 && unit <= 0x2027)
        || (unit >= 0x2030 && unit <= 0x205E);
}

inline bool isPlainText(QStringView text)
{
    for (const QChar unit : text) {
        if (!isPlainUnit(unit.unicode()))
            return false;
    }
    return true;
}

// Only the ASCII letters A-Z and a-z (true for the empty text).
inline bool isAsciiLetters(QStringView text)
{
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

// The first Unicode scalar of a character; 0 for the empty text.
inline char32_t firstScalarOf(QStringView character)
{
    if (character.isEmpty())
        return 0;
    if (character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(character[0], character[1]);
    return character[0].unicode();
}

// Calls `visit` (bool(QStringView character)) with each character in order until it returns
// false.
template<class Visit>
void forEachCharacter(const QString& text, Visit&& visit)
{
    if (isPlainText(text)) {
        for (qsizetype index = 0; index < text.size(); ++index) {
            if (!visit(QStringView(text).mid(index, 1)))
                return;
        }
        return;
    }
    forEachComposedCharacter(
        text, [&](TextRange range) { return bool(visit(QStringView(text).mid(range.location, range.length))); });
}

} // namespace lumavoce
