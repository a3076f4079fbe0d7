#include "documents/extraction/document_own_title.h"

#include "documents/epub/epub_extractor.h"
#include "documents/extraction/document_author_metadata.h"
#include "documents/extraction/managed_file.h"
#include "foundation/safe_file.h"
#include "platform/pdf/pdf_document.h"
#include "platform/text/control_characters.h"

#include <QUrl>

namespace lumavoce {

namespace {

// Longer than any title a library row shows; a longer one is not a title.
constexpr qsizetype maximumTitleUTF16Units = 2048;

std::optional<QString> oneLine(const std::optional<QString>& text)
{
    if (!text || text->size() > maximumTitleUTF16Units || containsNonWhitespaceControlCharacter(*text))
        return std::nullopt;
    const QString line = DocumentAuthorMetadata::normalizedWhitespace(*text);
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

std::optional<QString> pdfTitle(const QString& path)
{
    FileReadOptions options;
    options.maxBytes = maximumManagedFileBytes;
    auto contents = readFile(path, options);
    if (!contents)
        return std::nullopt;
    const std::optional<PDFDocument> pdf = PDFDocument::open(std::move(contents->bytes));
    // No password is tried: a protected document has no title here.
    if (!pdf || pdf->isEncrypted() || pdf->isLocked())
        return std::nullopt;
    return oneLine(pdf->title());
}

std::optional<QString> epubTitle(const QString& path)
{
    // The package gives this text back when it has no title of its own.
    static const QString none = QStringLiteral("Untitled EPUB");
    auto package = EPUBExtractor().openPublicationPackage(QUrl::fromLocalFile(path), none);
    if (!package || package->package.metadata.title == none)
        return std::nullopt;
    return oneLine(package->package.metadata.title);
}

} // namespace

std::optional<QString> documentOwnTitle(const QString& path)
{
    if (path.endsWith(QLatin1String(".pdf")))
        return pdfTitle(path);
    if (path.endsWith(QLatin1String(".epub")))
        return epubTitle(path);
    return std::nullopt;
}

} // namespace lumavoce
