#pragma once

// Characters that carry nothing to say: format characters (soft hyphens outside a word, zero
// width spaces and joiners, byte order marks, bidi controls). Speech engines refuse or misread
// them, so the planner removes them from spoken text with a recorded action and skips a passage
// made of nothing else. Pure functions; any thread.

#include "documents/source_range.h"

#include <QList>
#include <QString>

namespace lumavoce {

// Whether a scalar is never spoken.
bool isUnspokenScalar(char32_t scalar);

// The maximal runs of unspoken scalars of a text, in text order (ranges relative to the text).
QList<SourceRange> unspokenCharacterRuns(const QString& text);

// True when the text holds at least one unspoken scalar and nothing else but white space: a
// passage with nothing to read aloud that is not empty either.
bool isOnlyUnspokenText(const QString& text);

} // namespace lumavoce
