/*
 * Pins the user-facing wording and the equality rules of the import and PDF extraction errors.
 * Each message test builds a table of errors through their static factories, pairs them with the
 * full expected sentence and compares them in one loop, so a wording change has to be made here as
 * well. The equality tests then vary one part of an error at a time to show that both the kind and
 * the data it carries count.
 */
#include "documents/document_import_error.h"
#include "documents/pdf_extraction_error.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// The extension is cleaned only for display: invisible and control characters are dropped, letter
// case is kept, and the rest is cut at 32 units, so forty x's show as thirty-two. When nothing is
// left, as with an empty extension or one made only of U+200B and U+0000, the word "unknown" fills
// the gap. The emoji case shows that a character stored as a surrogate pair survives the cleaning
// whole.
TEST(DocumentImportError, MessagesNameTheExtensionAndNumbers)
{
    using Kind = DocumentImportError::Kind;
    const struct {
        DocumentImportError error;
        QString message;
    } cases[] = {
        {DocumentImportError::unsupportedFileType("mobi"), "Lumavoce supports PDF and EPUB files, not .mobi files."},
        {DocumentImportError::unsupportedFileType("EPUB3"), "Lumavoce supports PDF and EPUB files, not .EPUB3 files."},
        {DocumentImportError::unsupportedFileType(""), "Lumavoce supports PDF and EPUB files, not .unknown files."},
        // The user-chosen extension cannot hide or reorder the sentence, nor swamp it.
        {DocumentImportError::unsupportedFileType(QStringLiteral(u"t\u202Ext\u0007")),
         "Lumavoce supports PDF and EPUB files, not .txt files."},
        {DocumentImportError::unsupportedFileType(QStringLiteral(u"\u200B\u0000")),
         "Lumavoce supports PDF and EPUB files, not .unknown files."},
        {DocumentImportError::unsupportedFileType(QString(40, u'x')),
         "Lumavoce supports PDF and EPUB files, not ." + QString(32, u'x') + " files."},
        {DocumentImportError::unsupportedFileType(QStringLiteral(u"\U0001F4DAbook")),
         QStringLiteral(u"Lumavoce supports PDF and EPUB files, not .\U0001F4DAbook files.")},
        {DocumentImportError::fileTooLarge(104857601, 104857600),
         "The document is too large to import safely (104857601 bytes; limit 104857600 bytes)."},
        {DocumentImportError::of(Kind::sourceMustBeAFileURL), "Choose a PDF or EPUB stored on this computer."},
        {DocumentImportError::of(Kind::symbolicLinksAreNotSupported),
         "Linked files cannot be imported. Choose the original document."},
        {DocumentImportError::of(Kind::invalidEPUBSignature), "The selected file does not appear to be a valid EPUB."},
        {DocumentImportError::of(Kind::unableToRemove), "The managed document could not be removed. Try again."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.message(), c.message);

    // The payload keeps the raw extension.
    EXPECT_EQ(DocumentImportError::unsupportedFileType(QStringLiteral(u"t\u202Ext")).fileExtension,
              QStringLiteral(u"t\u202Ext"));
    // Casting each integer from 0 relies on the enumerators being contiguous and on unableToRemove
    // being the last one; a kind added after it would not be reached by this loop.
    for (int kind = 0; kind <= int(Kind::unableToRemove); ++kind)
        EXPECT_FALSE(DocumentImportError::of(Kind(kind)).message().isEmpty());
}

TEST(DocumentImportError, EqualityComparesCaseAndPayload)
{
    EXPECT_EQ(DocumentImportError::unsupportedFileType("txt"), DocumentImportError::unsupportedFileType("txt"));
    // The payload is compared with its letter case, although both values name the same type of
    // file.
    EXPECT_NE(DocumentImportError::unsupportedFileType("txt"), DocumentImportError::unsupportedFileType("TXT"));
    // Only the first number differs here, so equality can't rest on the kind and the limit alone.
    EXPECT_NE(DocumentImportError::fileTooLarge(2, 1), DocumentImportError::fileTooLarge(3, 1));
    EXPECT_NE(DocumentImportError::of(DocumentImportError::Kind::emptyFile),
              DocumentImportError::of(DocumentImportError::Kind::unableToCopy));
}

// Both numbers are distinct in each sized case, so swapping actual and limit would change the
// sentence and fail the comparison: 2500 pages must come before the limit of 2000.
TEST(PDFExtractionError, MessagesGiveActualThenLimit)
{
    using Kind = PDFExtractionError::Kind;
    const struct {
        PDFExtractionError error;
        QString message;
    } cases[] = {
        {PDFExtractionError::tooManyPages(2500, 2000),
         "This PDF has 2500 pages. The current safety limit is 2000 pages."},
        {PDFExtractionError::extractedTextTooLarge(20000001, 20000000),
         "The extracted text is too large to process safely (20000001 UTF-16 units; limit 20000000)."},
        {PDFExtractionError::unsupportedLayout({0.2, ExtractionDisposition::rejected, {}}),
         "This PDF's layout is too complex to read reliably. Try a simpler text-based PDF."},
        {PDFExtractionError::of(Kind::protectedDocument),
         "Password-protected PDFs are not supported yet. Remove the password in a trusted PDF editor and import a new "
         "copy."},
        {PDFExtractionError::of(Kind::imageOnlyDocument),
         "No selectable text was found. This PDF appears to be a scan, and OCR is not available yet."},
        {PDFExtractionError::of(Kind::emptyDocument), "This PDF has no pages."},
        {PDFExtractionError::pageReadAbandoned(7),
         "Page 7 of this PDF could not be read within the safety limits for time and memory. Try a simpler text-based "
         "PDF."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.message(), c.message);
}

TEST(PDFExtractionError, LayoutErrorsAreEqualOnlyWithEqualQualities)
{
    const ExtractionQuality quality{
        0.2, ExtractionDisposition::rejected, {{DocumentQualityWarningKind::possibleTable, 0, "Table."}}};
    // The copy differs from the original only in the page index of its single warning, 1 instead
    // of 0, so the comparison has to reach into the nested warnings to tell the two apart.
    ExtractionQuality otherWarnings = quality;
    otherWarnings.warnings[0].pageIndex = 1;
    EXPECT_EQ(PDFExtractionError::unsupportedLayout(quality), PDFExtractionError::unsupportedLayout(quality));
    EXPECT_NE(PDFExtractionError::unsupportedLayout(quality), PDFExtractionError::unsupportedLayout(otherWarnings));
    EXPECT_NE(PDFExtractionError::unsupportedLayout(quality),
              PDFExtractionError::unsupportedLayout({0.3, ExtractionDisposition::rejected, quality.warnings}));
    // Both errors carry the same numbers, 3 and 2, so only the kind can separate them.
    EXPECT_NE(PDFExtractionError::tooManyPages(3, 2), PDFExtractionError::extractedTextTooLarge(3, 2));
    EXPECT_NE(PDFExtractionError::pageReadAbandoned(3), PDFExtractionError::pageReadAbandoned(4));
}

} // namespace
} // namespace lumavoce
