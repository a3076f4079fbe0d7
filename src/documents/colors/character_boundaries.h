#pragma once

// Character boundaries for the collapsed-text walks, with a fast path for the common case.

#include "platform/text/graphemes.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace lumavoce {

// The boundaries of the text's characters (extended grapheme clusters) from 0 to its length.
// Below U+0300 every code unit is a character of its own except a carriage return followed by
// a line feed, so such texts need no break iterator.
inline std::vector<qsizetype> characterBoundaries(const QString& text)
{
    const bool simple = std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < 0x300; });
    if (!simple)
        return composedCharacterBoundaries(text);
    std::vector<qsizetype> boundaries;
    boundaries.reserve(size_t(text.size()) + 1);
    boundaries.push_back(0);
    for (qsizetype index = 1; index <= text.size(); ++index) {
        if (index < text.size() && text[index] == u'\n' && text[index - 1] == u'\r')
            continue;
        boundaries.push_back(index);
    }
    return boundaries;
}

} // namespace lumavoce
