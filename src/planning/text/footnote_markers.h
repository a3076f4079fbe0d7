#pragma once

// Footnote and endnote markers in the running text of a page ("over a modem.1 Nobody"): a number
// of up to three digits (or a superscript number, an asterisk, a dagger) glued to the end of a
// word, directly or after closing punctuation, and followed by white space or the end of the
// text. It is a marker when its mark opens one of the page's own footnotes, or when it is printed
// raised (the page's raised ranges), whether its note is on the page or at the end of the book.
// The marker is not spoken in the sentence; the note keeps its own place. The plan builder and
// the plan check both ask this one function. Pure; any thread.
//
// Never a marker: digits inside a token that holds other digits, dots, braces or signs
// ("libgdbm.so.3.0.0", "-O3", ".tar.{gz,bz2,xz}", "3.4+b2.2"), after a word of one letter or an
// operator ("x2", "E = mc2"), or before anything but white space.

#include "documents/source_page.h"
#include "documents/source_range.h"

#include <QList>

namespace lumavoce {

// The page's markers, in text order, outside its footnotes. `furniture`: the page's running heads,
// feet and page numbers, which open no footnote even where extraction took one for a note
// ("2 FREE CULTURE" at the foot of a page).
QList<SourceRange> footnoteMarkerRanges(const SourcePage& page, const QList<SourceRange>& furniture = {});

} // namespace lumavoce
