#include "documents/pdf/pdf_extractor.h"

#include "documents/pdf/pdf_file_read.h"
#include "documents/pdf/pdf_page_quality.h"
#include "documents/pdf/pdf_paragraph_layout.h"

#include <algorithm>

namespace lumavoce {
namespace {

using Kind = PDFExtractionError::Kind;

struct PageRecord {
    QString text;
    ExtractionQuality quality;
    std::optional<PDFParagraphLayout::Evidence> evidence;
};

template<class T>
std::optional<QList<T>> unlessEmpty(const QList<T>& list)
{
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

} // namespace

QString message(const PDFExtractionFailure& failure)
{
    return std::visit([](const auto& error) { return error.message(); }, failure);
}

PDFExtractor::PDFExtractor()
    : PDFExtractor(Configuration{})
{
}

PDFExtractor::PDFExtractor(Configuration configuration)
    : m_configuration(configuration)
    , m_worker(QStringLiteral("pdf-extractor"))
{
}

std::optional<DocumentLanguageMetadata> PDFExtractor::documentLanguageMetadata(const PDFDocument& document)
{
    const PDFCatalogLanguage language = document.catalogLanguage();
    switch (language.kind) {
    case PDFCatalogLanguage::Kind::absent:
        return std::nullopt;
    case PDFCatalogLanguage::Kind::string:
        if (language.bytes.size() <= 1024 && language.text)
            return DocumentLanguageMetadata::fromRawTags({*language.text});
        break;
    case PDFCatalogLanguage::Kind::other:
        break;
    }
    return DocumentLanguageMetadata::fromRawTags({QString()});
}

Result<ExtractedDocument, PDFExtractionFailure> PDFExtractor::extract(const ManagedDocument& document,
                                                                      const CancellationToken& token) const
{
    const auto failure = [](Kind kind) { return fail(PDFExtractionFailure(PDFExtractionError::of(kind))); };
    if (token.isCancelled())
        return fail(PDFExtractionFailure(CancellationError{}));
    if (!document.localURL.isLocalFile())
        return failure(Kind::fileMissing);

    // One read through the safe-file helper: a link, a FIFO or a second hard link never
    // reaches the PDF libraries.
    auto contents = readPdfFileBytes(document.localURL.toLocalFile(), m_configuration.maximumFileBytes);
    if (!contents)
        return failure(contents.error() == PDFFileReadFailure::fileMissing ? Kind::fileMissing : Kind::corruptDocument);
    if (token.isCancelled())
        return fail(PDFExtractionFailure(CancellationError{}));

    const std::optional<PDFDocument> pdf = PDFDocument::open(std::move(*contents));
    if (!pdf)
        return failure(Kind::corruptDocument);
    if (pdf->isEncrypted() || pdf->isLocked())
        return failure(Kind::protectedDocument);
    const qint64 pageCount = pdf->pageCount();
    if (pageCount < 1)
        return failure(Kind::emptyDocument);
    if (pageCount > m_configuration.maximumPageCount)
        return fail(
            PDFExtractionFailure(PDFExtractionError::tooManyPages(pageCount, m_configuration.maximumPageCount)));

    std::vector<PageRecord> records;
    records.reserve(size_t(pageCount));
    qint64 totalUnits = 0;
    bool anyTextPage = false;
    for (int i = 0; i < pageCount; ++i) {
        if (token.isCancelled())
            return fail(PDFExtractionFailure(CancellationError{}));
        const std::optional<PDFPage> page = pdf->page(i);
        if (!page)
            return failure(Kind::corruptDocument);
        PageRecord record;
        record.text = page->text();
        totalUnits += record.text.size();
        if (totalUnits > m_configuration.maximumExtractedUTF16Units)
            return fail(PDFExtractionFailure(
                PDFExtractionError::extractedTextTooLarge(totalUnits, m_configuration.maximumExtractedUTF16Units)));
        if (alphanumericScalarCount(record.text) >= 8)
            anyTextPage = true;
        record.quality = assessPageQuality(*page, record.text, i);
        const bool possibleTable = std::any_of(
            record.quality.warnings.begin(), record.quality.warnings.end(),
            [](const DocumentQualityWarning& w) { return w.kind == DocumentQualityWarningKind::possibleTable; });
        if (!possibleTable)
            record.evidence = PDFParagraphLayout::evidence(*page, record.text);
        records.push_back(std::move(record));
    }
    if (!anyTextPage)
        return failure(Kind::imageOnlyDocument);

    ExtractedDocument result;
    result.document = document;
    qint64 offset = 0;
    double scoreSum = 0;
    QList<DocumentQualityWarning> warnings;
    // The joined text is sized once rather than grown page by page through copies.
    qsizetype joinedLength = 0;
    for (const PageRecord& record : records)
        joinedLength += record.text.size() + 1;
    result.canonicalText.reserve(joinedLength);
    for (size_t i = 0; i < records.size(); ++i) {
        PageRecord& record = records[i];
        SourcePage page;
        page.documentID = document.id;
        page.pageIndex = qint64(i);
        page.globalUTF16Range = {offset, record.text.size()};
        page.quality = record.quality;
        if (record.evidence) {
            page.textBlocks = record.evidence->blocks;
            page.footnoteRanges = unlessEmpty(record.evidence->footnoteRanges);
            page.blockReadingOrder = record.evidence->blockReadingOrder;
            page.blockContinuationRanges = unlessEmpty(record.evidence->blockContinuationRanges);
        }
        offset += record.text.size() + (i + 1 < records.size() ? 1 : 0);
        if (i > 0)
            result.canonicalText += pageSeparator;
        result.canonicalText += record.text;
        page.canonicalText = std::move(record.text);
        warnings += record.quality.warnings;
        scoreSum += record.quality.score;
        result.pages.append(std::move(page));
    }

    const double mean = scoreSum / double(pageCount);
    if (mean < m_configuration.rejectBelowScore) {
        ExtractionQuality refused{std::clamp(mean, 0.0, 1.0), ExtractionDisposition::rejected, warnings};
        return fail(PDFExtractionFailure(PDFExtractionError::unsupportedLayout(refused)));
    }
    result.quality.score = std::min(mean, 1.0);
    result.quality.disposition = warnings.isEmpty() ? ExtractionDisposition::accepted : ExtractionDisposition::warning;
    result.quality.warnings = warnings;
    result.extractionVersion = currentExtractionVersion;
    result.languageMetadata = documentLanguageMetadata(*pdf);
    return result;
}

QCoro::Task<Result<ExtractedDocument, PDFExtractionFailure>> PDFExtractor::extractOnWorker(ManagedDocument document,
                                                                                           CancellationToken token)
{
    // The worker is the last member: destroying the extractor finishes every queued job before
    // anything the job reads goes away.
    // The task is a named local: g++ 12 mishandles temporaries inside a co_await expression.
    auto job = m_worker.run(token, [this, document, token] { return extract(document, token); });
    auto extracted = co_await std::move(job);
    co_return extracted;
}

} // namespace lumavoce
