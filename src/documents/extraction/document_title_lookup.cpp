/*
 * Finds the title that a managed PDF or EPUB carries in its own metadata. A PDF is read and parsed
 * in a single job on the worker, while an EPUB is only validated there and its metadata then comes
 * from the callable m_epubPackages. Both routes end in titleText, and failures come back as no
 * title, without a reason.
 */
#include "documents/extraction/document_author_metadata.h"

#include "documents/extraction/managed_file.h"
#include "platform/pdf/pdf_document.h"
#include "documents/document_text.h"

namespace lumavoce {

std::optional<QString> DocumentAuthorMetadata::titleText(const QString& text)
{
    // The limit applies to the raw text, so a title padded past it is refused even if its
    // normalized form would fit.
    if (text.size() > maximumAuthorUTF16Units || containsNonWhitespaceControlCharacter(text))
        return std::nullopt;
    const QString normalized = normalizedWhitespace(text);
    if (normalized.isEmpty())
        return std::nullopt;
    return normalized;
}

std::optional<QString> DocumentAuthorMetadata::pdfTitle(const ManagedDocument& document, const CancellationToken& token)
{
    if (token.isCancelled() || document.kind() != ManagedDocumentKind::pdf)
        return std::nullopt;
    std::optional<QByteArray> bytes = readValidManagedFile(document);
    if (!bytes || token.isCancelled())
        return std::nullopt;
    const std::optional<PDFDocument> pdf = PDFDocument::open(std::move(*bytes));
    // An encrypted PDF is refused even when it opened without trouble.
    if (!pdf || pdf->isEncrypted() || pdf->isLocked())
        return std::nullopt;
    const std::optional<QString> title = pdf->title();
    return title ? titleText(*title) : std::nullopt;
}

QCoro::Task<std::optional<QString>> DocumentAuthorMetadata::title(ManagedDocument document, CancellationToken token)
{
    if (token.isCancelled())
        co_return std::nullopt;
    switch (document.kind()) {
    case ManagedDocumentKind::other:
        co_return std::nullopt;
    case ManagedDocumentKind::pdf: {
        // The job holds copies and no this pointer, so pdfTitle has to stay static.
        auto lookup = m_worker.run([document, token] { return pdfTitle(document, token); });
        auto title = co_await std::move(lookup);
        co_return title;
    }
    case ManagedDocumentKind::epub:
        break;
    }
    auto check = m_worker.run([document] { return isValidManagedFile(document); });
    const bool valid = co_await std::move(check);
    // Cancellation may have arrived while this coroutine was suspended, so the token is looked at
    // again.
    if (!valid || token.isCancelled() || !m_epubPackages)
        co_return std::nullopt;
    // An empty fallback: a package without a dc:title then opens as no title at all.
    auto opening = m_epubPackages(document.localURL.toLocalFile(), QString(), token);
    auto metadata = co_await std::move(opening);
    if (!metadata || token.isCancelled())
        co_return std::nullopt;
    co_return titleText(metadata->title);
}

} // namespace lumavoce
