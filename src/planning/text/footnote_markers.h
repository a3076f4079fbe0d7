#pragma once

// Footnote markers in the running text of a page ("over a modem.1 Nobody"): a number (or a
// superscript number, an asterisk, a dagger) glued to the word or punctuation before it, whose
// mark opens one of the page's own footnotes. The marker is not spoken in the sentence; the
// footnote keeps its own place. The plan builder and the plan check both ask this one function.
// Pure; any thread.

#include "documents/source_page.h"
#include "documents/source_range.h"

#include <QList>

namespace lumavoce {

// The page's markers, in text order, outside its footnotes; none without footnotes.
QList<SourceRange> footnoteMarkerRanges(const SourcePage& page);

} // namespace lumavoce
