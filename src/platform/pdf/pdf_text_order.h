#pragma once

// Private to this folder: the page text of a page that holds right-to-left script, assembled
// from what poppler gives so that each line reads in logical order and every character keeps
// its own glyph box.
//
// What poppler gives on such a page (seen with poppler 22.12): each right-to-left word wrapped
// in U+202B ... U+202C with its letters in logical order but its glyph boxes still in drawing
// order (so the boxes of the word's letters are mirrored); left-to-right words wrapped in
// U+202B U+202A ... U+202C U+202C when the page reads right to left; the words of a line in
// visual order on pages that read left to right, in logical order on pages that read right to
// left but with the spaces between words shifted by one word; glyphs drawn one by one as words
// of their own, marks among them. The layout (one box per character) leaves the wrappers out.

#include "platform/pdf/pdf_geometry.h"

#include <QString>

#include <optional>
#include <vector>

namespace lumavoce::pdf_detail {

struct OrderedPageText {
    QString text;
    // One box per code point of `text`, in poppler's device space (y down); a line break's box
    // is poppler's, an inserted space's spans the gap it stands for.
    std::vector<PDFRect> glyphBoxes;
    // Per code point of `text`: the index of the code point of poppler's text without its bidi
    // controls it came from, or -1 for a space put between two words.
    std::vector<qsizetype> sources;
};

// Poppler's text of a page with a space put wherever two glyphs it joined into one word stand
// further apart than a word space (runs placed one by one on a baseline, as table cells are,
// which poppler joins when the gap is wide). Nothing when no space is missing or the layout
// (one box per code point, device space) does not line up with the text.
std::optional<OrderedPageText> spacedPageText(const QString& popplerText, const std::vector<PDFRect>& glyphBoxes);

// True when poppler's text of a page needs `orderedPageText`: it holds bidi controls.
bool needsOrdering(const QString& popplerText);

// `glyphBoxes`: poppler's layout, one box per code point of its text without bidi controls, in
// device space; `fontSizes`: the point size of each such code point (0 when unknown). Nothing
// when the layout does not line up with the text.
std::optional<OrderedPageText> orderedPageText(const QString& popplerText, const std::vector<PDFRect>& glyphBoxes,
                                               const std::vector<double>& fontSizes);

} // namespace lumavoce::pdf_detail
