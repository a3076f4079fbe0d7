#pragma once

// The reader's display text: a source text cut at its white-space characters, the empty pieces
// dropped, the rest joined with one U+0020, except where a word is broken at a line end
// ("elec-" / "tric"): there the pieces join with nothing between them ("elec-tric"). A character is an extended grapheme cluster and is
// white space when its first scalar has the White_Space property (CR LF is one such character, a
// no-break space is one, a zero-width space is not). Every other character keeps its code units
// as they are (no normalisation), so display offsets map one to one onto source offsets within a
// word. The presentation builders, its validation, the display-to-source map and book search all
// use this one rule.

#include "documents/colors/word_break_gap.h"

#include <QString>
#include <QStringView>

namespace lumavoce {

QString readerDisplayText(QStringView source);

// True when the text is empty or every character of it is white space by the rule above.
bool isReaderWhitespaceOnly(QStringView text);

// Whether the character starting at `index` of `text` counts as white space (its first scalar
// has White_Space). `index` must lie within the text.
bool startsReaderWhitespaceCharacter(QStringView text, qsizetype index);

} // namespace lumavoce
