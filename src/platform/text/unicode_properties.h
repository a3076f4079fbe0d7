#pragma once

// Unicode character properties of single scalars (char32_t code points), from ICU's data, and
// the walk from UTF-16 offsets to scalars.

#include <QString>

namespace lumavoce {

// Unicode general categories (the two-letter names in comments).
enum class GeneralCategory {
    uppercaseLetter,      // Lu
    lowercaseLetter,      // Ll
    titlecaseLetter,      // Lt
    modifierLetter,       // Lm
    otherLetter,          // Lo
    nonspacingMark,       // Mn
    spacingMark,          // Mc
    enclosingMark,        // Me
    decimalNumber,        // Nd
    letterNumber,         // Nl
    otherNumber,          // No
    connectorPunctuation, // Pc
    dashPunctuation,      // Pd
    openPunctuation,      // Ps
    closePunctuation,     // Pe
    initialPunctuation,   // Pi
    finalPunctuation,     // Pf
    otherPunctuation,     // Po
    mathSymbol,           // Sm
    currencySymbol,       // Sc
    modifierSymbol,       // Sk
    otherSymbol,          // So
    spaceSeparator,       // Zs
    lineSeparator,        // Zl
    paragraphSeparator,   // Zp
    control,              // Cc
    format,               // Cf
    surrogate,            // Cs
    privateUse,           // Co
    unassigned,           // Cn
};

GeneralCategory generalCategory(char32_t scalar);

// Whether a scalar is no text at all (control other than white space, unassigned, private-use,
// surrogate): what a font without a Unicode map extracts as.
bool isUnreadableScalar(char32_t scalar);

bool isLetter(char32_t scalar);          // L*
bool isMark(char32_t scalar);            // M*
bool isLetterOrMark(char32_t scalar);    // L* or M*
bool isDecimalDigit(char32_t scalar);    // Nd
bool isPunctuation(char32_t scalar);     // P*
bool isSymbol(char32_t scalar);          // S*
bool isSeparator(char32_t scalar);       // Z*
bool isControlOrFormat(char32_t scalar); // Cc or Cf

// Unicode binary properties.
bool hasWhiteSpaceProperty(char32_t scalar);
bool isAlphabetic(char32_t scalar);
bool isIdeographic(char32_t scalar);
bool isUppercase(char32_t scalar);
bool isLowercase(char32_t scalar);
bool isDiacritic(char32_t scalar);
bool isDash(char32_t scalar);
bool isQuotationMark(char32_t scalar);
bool isExtendedPictographic(char32_t scalar);
// Numeric_Type other than None (digits, fractions, Roman numeral letters, CJK numerals...).
bool hasNumericType(char32_t scalar);
// The numeric value, or NaN when the scalar has none.
double numericValue(char32_t scalar);

// ISO 15924 four-letter script code of the scalar's Script property ("Latn", "Cyrl", "Hani",
// "Hira", "Kana", "Zyyy" for common, "Zinh" for inherited, "Zzzz" for unknown).
QString scriptCode(char32_t scalar);

// The scalar that starts at UTF-16 index `index` (a lone surrogate is returned as itself).
// `index` must lie within the text. Inline: text walks call it once a character.
inline char32_t scalarAt(const QString& text, qsizetype index)
{
    const char16_t unit = text.at(index).unicode();
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size()) {
        const char16_t next = text.at(index + 1).unicode();
        if (QChar::isLowSurrogate(next))
            return QChar::surrogateToUcs4(unit, next);
    }
    return unit;
}
// Number of UTF-16 units of `scalar` (1 or 2).
inline qsizetype utf16Length(char32_t scalar)
{
    return scalar > 0xFFFF ? 2 : 1;
}

} // namespace lumavoce
