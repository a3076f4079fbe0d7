#pragma once

// The quality of one PDF page before it is read aloud: a score from 0 to 1 and warnings about
// what may not read naturally (no selectable text, little text, columns, tables, symbol-heavy
// text or code, an unusual text order). Cheap tests on the page text and its line rectangles;
// nothing here fails.

#include "documents/extraction_quality.h"
#include "platform/pdf/pdf_document.h"

#include <QString>

#include <vector>

namespace lumavoce {

struct PDFLineGeometryFlags {
    bool possibleMultipleColumns = false;
    bool suspiciousReadingOrder = false;

    bool operator==(const PDFLineGeometryFlags&) const = default;
};

// Score and warnings of a page given its text and zero-based index.
ExtractionQuality assessPageQuality(const PDFPage& page, const QString& text, qint64 pageIndex);

// The same assessment with the line geometry already known (the part that needs the page).
ExtractionQuality assessPageQuality(const QString& text, qint64 pageIndex, PDFLineGeometryFlags geometry);

// Side-by-side lines and backward jumps among the page's visual lines.
PDFLineGeometryFlags pageLineGeometryFlags(const PDFPage& page);

// The same tests over line rectangles in text order, within page bounds.
PDFLineGeometryFlags lineGeometryFlags(const std::vector<PDFRect>& lineBounds, const PDFRect& pageBounds);

// More than half of the text's scalars (other than white space and format characters) are the
// raw glyph codes of a font without a Unicode map: control, unassigned or private-use code points.
bool isMostlyRawGlyphCodes(const QString& text);

// Symbol-heavy text, or more than one line of code.
bool looksLikeFormulaOrCode(const QString& text);

// Scalars that are letters, marks or numbers (general categories L, M and N).
qsizetype alphanumericScalarCount(const QString& text);

} // namespace lumavoce
