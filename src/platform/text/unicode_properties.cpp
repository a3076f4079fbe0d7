/*
 * Answers questions about single code points from ICU's data. Category questions share one lookup
 * with a table for ASCII; its result is either translated into the project's own enum or tested
 * against a bit mask for a group of categories. Binary properties, numeric values and scripts are
 * asked of ICU on each call. Apart from the ASCII table, which is filled once, no state is kept.
 */
#include "platform/text/unicode_properties.h"

#include <QChar>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <array>
#include <cmath>
#include <limits>

namespace lumavoce {

namespace {

// ASCII dominates most texts: its categories are asked of ICU once, not per character.
int8_t characterType(char32_t scalar)
{
    // C++ runs this initialiser once even when several threads make the first call together;
    // afterwards the table is only read.
    static const std::array<int8_t, 128> asciiTypes = [] {
        std::array<int8_t, 128> types{};
        for (UChar32 c = 0; c < 128; ++c)
            types[size_t(c)] = u_charType(c);
        return types;
    }();
    return scalar < 128 ? asciiTypes[scalar] : u_charType(UChar32(scalar));
}

} // namespace

GeneralCategory generalCategory(char32_t scalar)
{
    // Mapped case by case rather than cast, so the order of the project's enum is independent of
    // ICU's numbering.
    switch (characterType(scalar)) {
    case U_UPPERCASE_LETTER:
        return GeneralCategory::uppercaseLetter;
    case U_LOWERCASE_LETTER:
        return GeneralCategory::lowercaseLetter;
    case U_TITLECASE_LETTER:
        return GeneralCategory::titlecaseLetter;
    case U_MODIFIER_LETTER:
        return GeneralCategory::modifierLetter;
    case U_OTHER_LETTER:
        return GeneralCategory::otherLetter;
    case U_NON_SPACING_MARK:
        return GeneralCategory::nonspacingMark;
    case U_COMBINING_SPACING_MARK:
        return GeneralCategory::spacingMark;
    case U_ENCLOSING_MARK:
        return GeneralCategory::enclosingMark;
    case U_DECIMAL_DIGIT_NUMBER:
        return GeneralCategory::decimalNumber;
    case U_LETTER_NUMBER:
        return GeneralCategory::letterNumber;
    case U_OTHER_NUMBER:
        return GeneralCategory::otherNumber;
    case U_CONNECTOR_PUNCTUATION:
        return GeneralCategory::connectorPunctuation;
    case U_DASH_PUNCTUATION:
        return GeneralCategory::dashPunctuation;
    case U_START_PUNCTUATION:
        return GeneralCategory::openPunctuation;
    case U_END_PUNCTUATION:
        return GeneralCategory::closePunctuation;
    case U_INITIAL_PUNCTUATION:
        return GeneralCategory::initialPunctuation;
    case U_FINAL_PUNCTUATION:
        return GeneralCategory::finalPunctuation;
    case U_OTHER_PUNCTUATION:
        return GeneralCategory::otherPunctuation;
    case U_MATH_SYMBOL:
        return GeneralCategory::mathSymbol;
    case U_CURRENCY_SYMBOL:
        return GeneralCategory::currencySymbol;
    case U_MODIFIER_SYMBOL:
        return GeneralCategory::modifierSymbol;
    case U_OTHER_SYMBOL:
        return GeneralCategory::otherSymbol;
    case U_SPACE_SEPARATOR:
        return GeneralCategory::spaceSeparator;
    case U_LINE_SEPARATOR:
        return GeneralCategory::lineSeparator;
    case U_PARAGRAPH_SEPARATOR:
        return GeneralCategory::paragraphSeparator;
    case U_CONTROL_CHAR:
        return GeneralCategory::control;
    case U_FORMAT_CHAR:
        return GeneralCategory::format;
    case U_SURROGATE:
        return GeneralCategory::surrogate;
    case U_PRIVATE_USE_CHAR:
        return GeneralCategory::privateUse;
    // ICU's unassigned category has no case of its own and ends here.
    default:
        return GeneralCategory::unassigned;
    }
}

bool isUnreadableScalar(char32_t scalar)
{
    // The range stops before U+007F: delete is a control character and must reach the switch,
    // which reports it as unreadable.
    if (scalar >= 0x20 && scalar < 0x7F)
        return false;
    switch (generalCategory(scalar)) {
    case GeneralCategory::control:
        // Tab and line feed are controls too, but count as readable; U+0000 does not.
        return !QChar::isSpace(scalar);
    case GeneralCategory::unassigned:
    case GeneralCategory::privateUse:
    case GeneralCategory::surrogate:
        return true;
    // Format characters such as the zero-width joiner U+200D count as readable.
    default:
        return false;
    }
}

namespace {

bool inMask(char32_t scalar, uint32_t mask)
{
    // U_MASK turns a category number into a single bit: "A" has category 1, hence bit value 2,
    // which the letter mask contains. One test thus covers a whole group.
    return (U_MASK(characterType(scalar)) & mask) != 0;
}

} // namespace

bool isLetter(char32_t scalar)
{
    return inMask(scalar, U_GC_L_MASK);
}
bool isMark(char32_t scalar)
{
    return inMask(scalar, U_GC_M_MASK);
}
bool isLetterOrMark(char32_t scalar)
{
    return inMask(scalar, U_GC_L_MASK | U_GC_M_MASK);
}
// Digits of other scripts count, but a superscript two does not: its category is other number,
// though it has a numeric type.
bool isDecimalDigit(char32_t scalar)
{
    return inMask(scalar, U_GC_ND_MASK);
}
// Several ASCII signs, such as "$", "+" and "<", are symbols in Unicode and give false here.
bool isPunctuation(char32_t scalar)
{
    return inMask(scalar, U_GC_P_MASK);
}
bool isSymbol(char32_t scalar)
{
    return inMask(scalar, U_GC_S_MASK);
}
// Tab and line feed are controls, not separators; the White_Space property below includes them.
bool isSeparator(char32_t scalar)
{
    return inMask(scalar, U_GC_Z_MASK);
}
// Narrower than Unicode's whole "other" group: surrogates, private-use and unassigned scalars give
// false.
bool isControlOrFormat(char32_t scalar)
{
    return inMask(scalar, U_GC_CC_MASK | U_GC_CF_MASK);
}

bool hasWhiteSpaceProperty(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_WHITE_SPACE);
}
// Wider than the letter test: it also takes in letter numbers such as U+2163 and many combining
// vowel signs.
bool isAlphabetic(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_ALPHABETIC);
}
bool isIdeographic(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_IDEOGRAPHIC);
}
bool isUppercase(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_UPPERCASE);
}
bool isLowercase(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_LOWERCASE);
}
bool isDiacritic(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_DIACRITIC);
}
// Goes by the property, not the dash category, so the minus sign U+2212 counts although its
// category is math symbol.
bool isDash(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_DASH);
}
bool isQuotationMark(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_QUOTATION_MARK);
}
bool isExtendedPictographic(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_EXTENDED_PICTOGRAPHIC);
}

bool hasNumericType(char32_t scalar)
{
    return u_getIntPropertyValue(UChar32(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

double numericValue(char32_t scalar)
{
    const double value = u_getNumericValue(UChar32(scalar));
    // ICU marks a missing value with a fixed constant, so exact comparison works. Callers need
    // std::isnan for the result, as NaN compares unequal even to itself. A one-half sign gives
    // 0.5.
    return value == U_NO_NUMERIC_VALUE ? std::numeric_limits<double>::quiet_NaN() : value;
}

QString scriptCode(char32_t scalar)
{
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(UChar32(scalar), &status);
    // A failed lookup and a script without a short name both give the code for an unknown script,
    // so the result is never empty.
    if (U_FAILURE(status))
        return QStringLiteral("Zzzz");
    const char* name = uscript_getShortName(script);
    return name ? QString::fromLatin1(name) : QStringLiteral("Zzzz");
}

} // namespace lumavoce
