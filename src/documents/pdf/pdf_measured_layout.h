#pragma once

// What the reader's presentation needs of a PDF's layout, measured while its pages are read (by
// the extraction at import, or by the presentation builder when nothing was kept): each page's
// geometry, the outline with what its destinations' pages tell, and the managed copy read.

#include "documents/pdf/pdf_outline_entries.h"
#include "documents/pdf/pdf_page_geometry.h"
#include "foundation/safe_file.h"

#include <vector>

namespace lumavoce {

struct PDFMeasuredLayout {
    // In page order, one per page of the document.
    std::vector<PDFPageGeometry> pages;
    PDFOutlineEntries outline;
    // Of the file the bytes were read from, when it stayed the same throughout the read.
    std::optional<FileIdentity> copy;
};

} // namespace lumavoce
