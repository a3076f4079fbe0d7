#pragma once

// A PDF's outline as the reader's chapters need it: flattened in walk order (each item before
// its children), each entry with what reading its destination's page tells: that the page could
// be read, and which character lies at the destination's point. Whoever reads the pages fills it
// in page by page, so that no page is read again for the outline.

#include "platform/pdf/pdf_document.h"

#include <QString>

#include <optional>
#include <vector>

namespace lumavoce {

struct PDFOutlineEntry {
    // 1 for a top-level item.
    qint64 depth = 1;
    std::optional<QString> label;
    std::optional<PDFDestination> destination;
    // Filled in when the destination's page is read.
    bool pageRead = false;
    std::optional<qsizetype> character;

    bool operator==(const PDFOutlineEntry&) const = default;
};

// The character at the destination's point on its page: none when the destination names no
// point, the point is not finite or lies outside the crop box grown by a point on each side, or
// no glyph box holds it.
std::optional<qsizetype> characterAtDestination(const PDFDestination& destination, const PDFPage& page);

class PDFOutlineEntries {
public:
    PDFOutlineEntries() = default;
    // Reads the document's outline (no page).
    explicit PDFOutlineEntries(const PDFDocument& document);
    explicit PDFOutlineEntries(const std::vector<PDFOutlineItem>& outline, int pageCount);

    // What the page tells its entries, in the order of entriesOn; reads only (any thread).
    std::vector<std::optional<qsizetype>> charactersOn(const PDFPage& page) const;
    // Records what a read page told (one thread at a time).
    void take(int pageIndex, const std::vector<std::optional<qsizetype>>& characters);

    const std::vector<PDFOutlineEntry>& entries() const { return m_entries; }

private:
    std::vector<PDFOutlineEntry> m_entries;
    // Per page, the entries whose destination leads there.
    std::vector<std::vector<qsizetype>> m_byPage;
};

} // namespace lumavoce
