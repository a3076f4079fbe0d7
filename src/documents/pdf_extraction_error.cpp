/*
 * Builds the extractor's failure values and turns them into the sentence the user reads. Each
 * factory sets the kind and just the payload fields that kind uses, leaving the rest at their
 * defaults. message() and operator== both switch on the kind, because `actual` is a count for some
 * kinds and a page number for others. A new kind needs a sentence in message(), and its own case
 * in operator== if it carries a payload.
 */
#include "documents/pdf_extraction_error.h"

namespace lumavoce {

PDFExtractionError PDFExtractionError::tooManyPages(qint64 actual, qint64 maximum)
{
    PDFExtractionError error;
    error.kind = Kind::tooManyPages;
    error.actual = actual;
    error.maximum = maximum;
    return error;
}

PDFExtractionError PDFExtractionError::extractedTextTooLarge(qint64 actualUTF16Units, qint64 maximumUTF16Units)
{
    PDFExtractionError error;
    error.kind = Kind::extractedTextTooLarge;
    error.actual = actualUTF16Units;
    error.maximum = maximumUTF16Units;
    return error;
}

PDFExtractionError PDFExtractionError::unsupportedLayout(const ExtractionQuality& quality)
{
    PDFExtractionError error;
    error.kind = Kind::unsupportedLayout;
    error.quality = quality;
    return error;
}

// message() prints the number unchanged, so the caller must already have turned a zero-based index
// into a one-based number.
PDFExtractionError PDFExtractionError::pageReadAbandoned(qint64 pageNumber)
{
    PDFExtractionError error;
    error.kind = Kind::pageReadAbandoned;
    error.actual = pageNumber;
    return error;
}

PDFExtractionError PDFExtractionError::pageRefusedForSafety(qint64 pageNumber)
{
    PDFExtractionError error;
    error.kind = Kind::pageRefusedForSafety;
    error.actual = pageNumber;
    return error;
}

// For kinds without payload: of(Kind::tooManyPages) would leave both numbers at 0 and report "0
// pages" against a limit of 0.
PDFExtractionError PDFExtractionError::of(Kind kind)
{
    PDFExtractionError error;
    error.kind = kind;
    return error;
}

QString PDFExtractionError::message() const
{
    // Without a default label, a compiler that checks enum switches can point out a kind that has
    // no sentence yet.
    switch (kind) {
    case Kind::tooManyPages:
        // Each arg() fills the lowest-numbered marker left, so the count must come before the
        // limit: 600 and 500 give "has 600 pages" and "limit is 500 pages".
        return QStringLiteral("This PDF has %1 pages. The current safety limit is %2 pages.").arg(actual).arg(maximum);
    case Kind::extractedTextTooLarge:
        return QStringLiteral("The extracted text is too large to process safely (%1 UTF-16 units; limit %2).")
            .arg(actual)
            .arg(maximum);
    case Kind::unsupportedLayout:
        return QStringLiteral("This PDF's layout is too complex to read reliably. Try a simpler text-based PDF.");
    case Kind::fileMissing:
        return QStringLiteral("The managed PDF is missing. Import it again.");
    case Kind::corruptDocument:
        return QStringLiteral("This PDF is damaged or could not be decoded.");
    case Kind::protectedDocument:
        return QStringLiteral("Password-protected PDFs are not supported yet. Remove the password in a trusted PDF "
                              "editor and import a new copy.");
    case Kind::emptyDocument:
        return QStringLiteral("This PDF has no pages.");
    case Kind::imageOnlyDocument:
        return QStringLiteral("No selectable text was found. This PDF appears to be a scan, and OCR is not "
                              "available yet.");
    case Kind::unmappedFontText:
        return QStringLiteral("This PDF's fonts carry no map from their glyphs to text, so its words cannot be "
                              "read. Try a copy exported with selectable text.");
    case Kind::pageReadAbandoned:
        return QStringLiteral("Page %1 of this PDF could not be read within the safety limits for time and memory. "
                              "Try a simpler text-based PDF.")
            .arg(actual);
    case Kind::pageRefusedForSafety:
        return QStringLiteral("Page %1 of this PDF was refused for safety: reading it would take far more time and "
                              "memory than a page of text needs. Try a simpler text-based PDF.")
            .arg(actual);
    }
    // Reached only if `kind` holds a value outside the enumeration.
    return {};
}

bool PDFExtractionError::operator==(const PDFExtractionError& other) const
{
    // Kinds come first, so the payloads compared below mean the same thing on both sides.
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::tooManyPages:
    case Kind::extractedTextTooLarge:
        return actual == other.actual && maximum == other.maximum;
    case Kind::unsupportedLayout:
        return quality == other.quality;
    case Kind::pageReadAbandoned:
    case Kind::pageRefusedForSafety:
        return actual == other.actual;
    // These kinds ignore the payload fields, even if someone has set them by hand.
    default:
        return true;
    }
}

} // namespace lumavoce
