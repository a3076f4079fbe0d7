/*
 * Walks a text scalar by scalar and stops at the first control or format character that the given
 * predicate does not accept; the two public checks differ only in that predicate.
 */
#include "platform/text/control_characters.h"

#include "platform/text/unicode_properties.h"

namespace lumavoce {

namespace {

template<class Accept>
bool containsControl(const QString& text, Accept accept)
{
    for (qsizetype index = 0; index < text.size();) {
        const char32_t scalar = scalarAt(text, index);
        if (isControlOrFormat(scalar) && !accept(scalar))
            return true;
        index += utf16Length(scalar);
    }
    // Also reached for an empty text, which has nothing to refuse.
    return false;
}

} // namespace

bool containsControlCharacter(const QString& text)
{
    return containsControl(text, [](char32_t) { return false; });
}

bool containsNonWhitespaceControlCharacter(const QString& text)
{
    return containsControl(
        text, [](char32_t scalar) { return scalar == 0x09 || (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85; });
}

} // namespace lumavoce
