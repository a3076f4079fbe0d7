/*
 * Judges whether the white space between two offsets disappears when lines are joined, by looking
 * at the whole characters on either side of it. The gap must hold a line break; then either both
 * neighbours belong to a spaceless script, or a hyphen that follows a letter stands before it and
 * a letter after it. The offsets are in UTF-16 units, so the neighbours are read with surrogate
 * pairs put together.
 */
#include "documents/colors/word_break_gap.h"

#include "platform/text/unicode_properties.h"

namespace lumavoce {

namespace {

// `index` must lie inside the text. An unpaired surrogate is returned as it stands, and it matches
// none of the script ranges.
char32_t scalarAtView(QStringView text, qsizetype index)
{
    const char16_t unit = text[index].unicode();
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && QChar::isLowSurrogate(text[index + 1].unicode()))
        return QChar::surrogateToUcs4(unit, text[index + 1].unicode());
    return unit;
}

// Reads backwards from `end`, which must be at least 1; a pair takes the two units before it.
char32_t scalarBefore(QStringView text, qsizetype end)
{
    const char16_t unit = text[end - 1].unicode();
    if (QChar::isLowSurrogate(unit) && end >= 2 && QChar::isHighSurrogate(text[end - 2].unicode()))
        return QChar::surrogateToUcs4(text[end - 2].unicode(), unit);
    return unit;
}

bool isWordBreakHyphen(char16_t unit)
{
    return unit == u'-' || unit == 0x2010 || unit == 0x2011 || unit == 0x00AD;
}

} // namespace

bool isSpacelessScriptCharacter(char32_t scalar)
{
    // The first range starts after U+3000, the ideographic space, which is white space and so part
    // of a gap and not a neighbour of one.
    return (scalar >= 0x3001 && scalar <= 0x303F)    // ideographic punctuation and symbols
        || (scalar >= 0x3040 && scalar <= 0x30FF)    // hiragana, katakana
        || (scalar >= 0x3100 && scalar <= 0x312F)    // bopomofo
        || (scalar >= 0x31F0 && scalar <= 0x31FF)    // katakana extensions
        || (scalar >= 0x3400 && scalar <= 0x4DBF)    // Han extension A
        || (scalar >= 0x4E00 && scalar <= 0x9FFF)    // Han
        || (scalar >= 0xF900 && scalar <= 0xFAFF)    // Han compatibility
        || (scalar >= 0xFE10 && scalar <= 0xFE1F)    // vertical forms
        || (scalar >= 0xFE30 && scalar <= 0xFE4F)    // compatibility forms
        || (scalar >= 0xFF01 && scalar <= 0xFF60)    // full-width forms
        || (scalar >= 0xFF61 && scalar <= 0xFF9F)    // half-width katakana and punctuation
        || (scalar >= 0x20000 && scalar <= 0x3FFFF); // Han supplementary planes
}

bool liesBetweenSpacelessCharacters(QStringView text, qsizetype gapStart, qsizetype gapEnd)
{
    if (gapStart < 1 || gapEnd < gapStart || gapEnd >= text.size())
        return false;
    return isSpacelessScriptCharacter(scalarBefore(text, gapStart))
        && isSpacelessScriptCharacter(scalarAtView(text, gapEnd));
}

bool joinsReaderWordAcrossGap(QStringView text, qsizetype gapStart, qsizetype gapEnd)
{
    if (gapStart < 1 || gapEnd >= text.size())
        return false;
    const QStringView gap = text.sliced(gapStart, gapEnd - gapStart);
    // A gap of plain spaces within a line stays a space, even between two Han characters.
    if (!gap.contains(u'\n') && !gap.contains(u'\r') && !gap.contains(QChar(0x2028)))
        return false;
    if (liesBetweenSpacelessCharacters(text, gapStart, gapEnd))
        return true;
    // A hyphen at the very start of the text has no letter before it, so at least two units must
    // precede the gap.
    if (gapStart < 2 || !isWordBreakHyphen(text[gapStart - 1].unicode()))
        return false;
    // In "elec-\ntric" the gap runs from 5 to 6: the scalar before the hyphen is "c" and the one
    // after the gap is "t", so the word joins. "3-\n4" keeps its space, since digits are not
    // letters.
    return isLetterOrMark(scalarBefore(text, gapStart - 1)) && isLetterOrMark(scalarAtView(text, gapEnd));
}

} // namespace lumavoce
