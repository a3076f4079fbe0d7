#pragma once

// What a page reader process hands back for one page: everything the text passes read from
// poppler, so the page can be used without poppler in the process that asked. Internal to the
// PDF layer.

#include "platform/pdf/pdf_document.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace lumavoce::pdf_detail {

struct PageContents {
    int rotation = 0;
    PDFRect crop;
    QString text;
    // As PDFPage gives them: possibly empty when poppler's layout or runs do not line up.
    std::vector<PDFRect> boxes;
    std::vector<PDFFontRun> runs;
    // As PDFPage::raisedCharacters gives them.
    std::vector<PDFTextRange> raised;
};

QByteArray encodePageContents(const PageContents& contents);
// Nothing when the bytes are not what encodePageContents wrote, or the boxes, runs and raised
// characters do not fit the text.
std::optional<PageContents> decodePageContents(const QByteArray& bytes);

} // namespace lumavoce::pdf_detail
