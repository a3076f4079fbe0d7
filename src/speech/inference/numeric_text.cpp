/*
 * Looks at the first scalar of each composed character; returning false ends the walk, so a later
 * number cannot overwrite the result.
 */
#include "speech/inference/numeric_text.h"

#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"

namespace lumavoce {

bool isAllNumberCharacters(const QString& text)
{
    bool allNumbers = true;
    forEachComposedCharacter(text, [&](TextRange character) {
        allNumbers = hasNumericType(scalarAt(text, character.location));
        return allNumbers;
    });
    return allNumbers;
}

} // namespace lumavoce
