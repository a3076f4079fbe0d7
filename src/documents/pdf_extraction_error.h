#pragma once

// Failures of the PDF extractor that reach the user, each with one fixed English sentence.

#include "documents/extraction_quality.h"

#include <QString>

namespace lumavoce {

struct PDFExtractionError {
    enum class Kind {
        tooManyPages,
        extractedTextTooLarge,
        unsupportedLayout,
        fileMissing,
        corruptDocument,
        protectedDocument,
        emptyDocument,
        imageOnlyDocument,
        // Most pages with text hold only the raw glyph codes of fonts without a Unicode map.
        unmappedFontText,
        // A page took longer or more memory to read than allowed (or its reader died), so the
        // read was abandoned.
        pageReadAbandoned,
        // A page whose reading would take far more time and memory than any page of text (a
        // decoding bomb, content coded as an image) was refused unread.
        pageRefusedForSafety,
    };

    Kind kind = Kind::corruptDocument;
    // tooManyPages: page count and limit; extractedTextTooLarge: UTF-16 units and limit;
    // pageReadAbandoned, pageRefusedForSafety: the one-based page number (in `actual`).
    qint64 actual = 0;
    qint64 maximum = 0;
    // unsupportedLayout: the document's quality (disposition rejected). Not in the message.
    ExtractionQuality quality;

    static PDFExtractionError tooManyPages(qint64 actual, qint64 maximum);
    static PDFExtractionError extractedTextTooLarge(qint64 actualUTF16Units, qint64 maximumUTF16Units);
    static PDFExtractionError unsupportedLayout(const ExtractionQuality& quality);
    static PDFExtractionError pageReadAbandoned(qint64 pageNumber);
    static PDFExtractionError pageRefusedForSafety(qint64 pageNumber);
    // Any case without payload.
    static PDFExtractionError of(Kind kind);

    QString message() const;

    // Same case with equal payloads.
    bool operator==(const PDFExtractionError& other) const;
};

} // namespace lumavoce
