#pragma once

// The rules a page's semantic ranges follow, shared by the extractors that record them and the
// planner and plan check that rely on them. Pure, never fail, any thread.

#include "documents/source_page.h"
#include "documents/source_range.h"

#include <QString>

#include <optional>

namespace lumavoce {

// Generic words for an image ("illustration", "[image]", ...), compared after trimming and
// lower-casing.
bool isGenericImageLabel(const QString& text);

// The value 1...3999 of a canonical upper-case Roman numeral; absent for anything else
// ("IIII", "IM", "iv", the empty text).
std::optional<int> romanNumeralValue(const QString& text);
// The canonical numeral of 1...3999; the empty text outside that range.
QString canonicalRomanNumeral(int value);

// Whether a page's structural and semantic ranges agree with each other and with its text:
// blocks ascending, whole characters, separated only by whitespace; reading order, footnotes
// and continuations consistent with the blocks; labels, ordinals and omissions disjoint and
// well placed; raised characters ascending, apart and within the text.
bool hasValidSemanticRanges(const SourcePage& page);

} // namespace lumavoce
