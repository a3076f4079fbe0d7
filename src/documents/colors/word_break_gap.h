#pragma once

// Where the reader shows a word broken at a line end ("elec-" / "tric") joined, with nothing in
// place of the white space between its parts. The display text and the colour runs mapped onto
// it follow this one rule, so that the runs stay within the text they colour.

#include <QStringView>

namespace lumavoce {

// Whether the white space from `gapStart` to `gapEnd` of `text` breaks a word at a line end: it
// holds a line break, follows a letter or mark and a hyphen (hard or soft), and is followed by a
// letter or mark. Such a gap shows as nothing.
bool joinsReaderWordAcrossGap(QStringView text, qsizetype gapStart, qsizetype gapEnd);

} // namespace lumavoce
