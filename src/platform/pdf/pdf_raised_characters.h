#pragma once

// Characters set raised above the line they sit on, or smaller than it: note marks ("modem.¹"
// printed as a small raised 1), superscripts. Told from a page's glyph boxes and font sizes, the
// only place where a page says so: its text does not. Internal to the PDF layer; pure.

#include "platform/pdf/pdf_document.h"

#include <QString>

#include <vector>

namespace lumavoce::pdf_detail {

// Per visual line (the text between two line breaks), the line's own size is the size most of its
// characters are set in (their font size; their box height when the page has no font runs), and
// its middle the median middle of their boxes. A character is marked when the middle of its box
// lies at least 0.12 of the line's size above the line's middle, or when it is set at most 0.85 of
// the line's size and its middle lies no lower than the line's: a smaller character set on the
// baseline (inline code, small capitals) or below it (a subscript) sits lower. A line whose own
// characters do not share one baseline (vertical or slanted text) is not judged. The result holds only characters other than white space, as ascending ranges of the
// text that neither overlap nor touch; empty when the boxes do not line up with the text.
std::vector<PDFTextRange> raisedCharacterRanges(const QString& text, const std::vector<PDFRect>& boxes,
                                                const std::vector<PDFFontRun>& runs);

} // namespace lumavoce::pdf_detail
