/*
 * Produces one display line of author text for a managed document, turning each failure into an
 * empty answer. The kind decides the path: a PDF is read and parsed in one worker job, while an
 * EPUB is first checked on that worker, then opened through the injected source, and its creators
 * are merged into a line. Both paths apply the same length and control-character test before white
 * space is normalised, and cancellation is polled between the steps.
 */
#include "documents/extraction/document_author_metadata.h"

#include "documents/document_text.h"
#include "documents/extraction/managed_file.h"
#include "foundation/safe_file.h"
#include "platform/pdf/pdf_document.h"
#include "platform/text/whitespace.h"

namespace lumavoce {
namespace {

// The length, in UTF-16 units, is tested first, so an overlong text is refused without being
// scanned. Exactly 2048 units still pass.
bool isAcceptableText(const QString& text)
{
    return text.size() <= DocumentAuthorMetadata::maximumAuthorUTF16Units
        && !containsNonWhitespaceControlCharacter(text);
}

std::optional<QString> authorOfPdf(QByteArray bytes, const CancellationToken& token)
{
    // Opening the PDF takes no token, so cancellation is asked before it and again once the author
    // has been read.
    if (token.isCancelled())
        return std::nullopt;
    const std::optional<PDFDocument> pdf = PDFDocument::open(std::move(bytes));
    // No password is tried: a protected document has no author here.
    if (!pdf || pdf->isEncrypted() || pdf->isLocked())
        return std::nullopt;
    const std::optional<QString> author = pdf->author();
    if (!author || !isAcceptableText(*author))
        return std::nullopt;
    const QString normalized = DocumentAuthorMetadata::normalizedWhitespace(*author);
    if (normalized.isEmpty() || token.isCancelled())
        return std::nullopt;
    return normalized;
}

} // namespace

DocumentAuthorMetadata::DocumentAuthorMetadata(EPUBPackageMetadataSource epubPackages)
    : m_epubPackages(std::move(epubPackages))
    , m_worker(QStringLiteral("author-metadata"))
{
}

QString DocumentAuthorMetadata::normalizedWhitespace(const QString& text)
{
    return splitAtWhitespace(text).join(QLatin1Char(' '));
}

std::optional<QString> DocumentAuthorMetadata::authorText(const QStringList& creators)
{
    // A list of 65 creators is refused whole, not cut to the first 64.
    if (creators.size() > maximumCreators)
        return std::nullopt;
    QStringList kept;
    for (const QString& creator : creators) {
        // One unacceptable creator is skipped without losing the others.
        if (!isAcceptableText(creator))
            continue;
        const QString normalized = normalizedWhitespace(creator);
        // Duplicates are compared after normalising, so "Ann  Lee" and "Ann Lee" give one name, at
        // the place of the first. Names that differ in case stay distinct.
        if (!normalized.isEmpty() && !kept.contains(normalized))
            kept.append(normalized);
    }
    const QString joined = kept.join(QStringLiteral(", "));
    // Names that pass alone can be too long together: two of 1500 units join to 3002, which gives
    // no author, not a shortened one.
    if (!isAcceptableText(joined))
        return std::nullopt;
    const QString result = normalizedWhitespace(joined);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QString> DocumentAuthorMetadata::pdfAuthor(const ManagedDocument& document,
                                                         const CancellationToken& token)
{
    if (token.isCancelled() || document.kind() != ManagedDocumentKind::pdf)
        return std::nullopt;
    std::optional<QByteArray> bytes = readValidManagedFile(document);
    if (!bytes)
        return std::nullopt;
    return authorOfPdf(std::move(*bytes), token);
}

std::optional<QString> DocumentAuthorMetadata::pdfAuthor(const QString& path, const CancellationToken& token)
{
    if (token.isCancelled())
        return std::nullopt;
    FileReadOptions options;
    options.maxBytes = maximumManagedFileBytes;
    auto contents = readFile(path, options);
    if (!contents)
        return std::nullopt;
    return authorOfPdf(std::move(contents->bytes), token);
}

// The parameters are taken by value because the coroutine still needs them after it suspends. The
// members are used after a suspension too, so this object must outlive the task.
QCoro::Task<std::optional<QString>> DocumentAuthorMetadata::author(ManagedDocument document, CancellationToken token)
{
    if (token.isCancelled())
        co_return std::nullopt;
    switch (document.kind()) {
    case ManagedDocumentKind::other:
        co_return std::nullopt;
    case ManagedDocumentKind::pdf: {
        // Tasks are named locals: g++ 12 mishandles temporaries inside a co_await expression.
        auto lookup = m_worker.run([document, token] { return pdfAuthor(document, token); });
        auto author = co_await std::move(lookup);
        co_return author;
    }
    case ManagedDocumentKind::epub:
        break;
    }
    auto check = m_worker.run([document] { return isValidManagedFile(document); });
    const bool valid = co_await std::move(check);
    // Calling an empty `std::function` would throw, so a missing source is answered here.
    if (!valid || token.isCancelled() || !m_epubPackages)
        co_return std::nullopt;
    auto opening = m_epubPackages(document.localURL.toLocalFile(), document.displayName, token);
    auto metadata = co_await std::move(opening);
    if (!metadata || token.isCancelled())
        co_return std::nullopt;
    co_return authorText(metadata->creators);
}

} // namespace lumavoce
