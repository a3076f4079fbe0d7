/*
 * Brings PDF and EPUB extraction to one result type. A PDF needs a single hop, and its document is
 * passed on as the PDF extractor built it. An EPUB needs two: the injected source yields a
 * publication, then this object's worker runs `extractedDocument`, which makes one page of each
 * section. That conversion first proves that the section texts, joined, equal the publication's
 * text, and then checks each section's stated range against a running offset, so page ranges and
 * the canonical text cannot disagree.
 */
#include "documents/extraction/document_extractor.h"

#include "documents/source_page.h"
#include "documents/semantic_ranges.h"

namespace lumavoce {
namespace {

// Pages know fewer roles than EPUB blocks, so titles and subtitles become headings, and a
// paragraph takes the final return.
SourceTextBlockRole pageRole(const EPUBTextBlockRole& role)
{
    switch (role.kind()) {
    case EPUBTextBlockRole::Kind::heading:
    case EPUBTextBlockRole::Kind::title:
    case EPUBTextBlockRole::Kind::subtitle:
        return SourceTextBlockRole::heading;
    case EPUBTextBlockRole::Kind::listItem:
        return SourceTextBlockRole::listItem;
    case EPUBTextBlockRole::Kind::paragraph:
        break;
    }
    return SourceTextBlockRole::paragraph;
}

// A page marks "no such ranges" by an absent value, so an empty list is not stored.
std::optional<SourceRanges> unlessEmpty(const QList<SourceRange>& ranges)
{
    if (ranges.isEmpty())
        return std::nullopt;
    return ranges;
}

// Ascending, each at least one unit, none before the end of the previous, all within the text.
bool areWellFormedOmissions(const QList<SourceRange>& ranges, qint64 textLength)
{
    qint64 previousEnd = 0;
    for (const SourceRange& range : ranges) {
        // Ranges may touch but not overlap: {0, 3} then {3, 2} passes, {0, 3} then {2, 4} fails
        // because 2 lies before the end at 3. Starting `previousEnd` at 0 also refuses a negative
        // first location.
        if (range.length < 1 || range.location < previousEnd || !range.fitsWithin(textLength))
            return false;
        previousEnd = range.end();
    }
    return true;
}

// Cancellation has its own alternative in the variant, so it must not travel on as an EPUB error.
DocumentExtractionError fromEPUB(const EPUBExtractionError& error)
{
    if (error.kind() == EPUBExtractionError::Kind::cancelled)
        return CancellationError{};
    return error;
}

} // namespace

QString message(const DocumentExtractionError& error)
{
    // One generic lambda serves each alternative, so a type added to the variant needs a
    // `message()` too.
    return std::visit([](const auto& e) { return e.message(); }, error);
}

DocumentExtractor::DocumentExtractor(std::shared_ptr<PDFExtractor> pdfExtractor, EPUBPublicationSource epubExtractor)
    : m_pdfExtractor(std::move(pdfExtractor))
    , m_epubExtractor(std::move(epubExtractor))
    , m_worker(QStringLiteral("document-extractor"))
{
}

Result<ExtractedDocument, EPUBExtractionError> DocumentExtractor::extractedDocument(const EPUBPublication& publication,
                                                                                    const ManagedDocument& document)
{
    using Kind = EPUBExtractionError::Kind;
    if (publication.documentID != document.id || publication.sections.isEmpty())
        return fail(EPUBExtractionError(Kind::invalidPackageDocument));
    // The text must be the sections' texts joined by page separators; compared piece by piece
    // rather than by joining them again.
    const QStringView whole = publication.canonicalText;
    // `at` is the next unread position. Sections "ab" and "c" against "ab", form feed, "c" move it
    // 0, 2, 3, 4, and 4 is the whole length.
    qsizetype at = 0;
    for (qsizetype k = 0; k < publication.sections.size(); ++k) {
        if (k > 0) {
            if (at >= whole.size() || whole[at] != pageSeparator)
                return fail(EPUBExtractionError(Kind::invalidPackageDocument));
            ++at;
        }
        const QString& text = publication.sections[k].canonicalText;
        // The remaining length is tested first because `sliced` must not be asked for units past
        // the end.
        if (whole.size() - at < text.size() || whole.sliced(at, text.size()) != text)
            return fail(EPUBExtractionError(Kind::invalidPackageDocument));
        at += text.size();
    }
    // Text left over after the last section is refused as well.
    if (at != whole.size())
        return fail(EPUBExtractionError(Kind::invalidPackageDocument));

    ExtractedDocument result;
    qint64 offset = 0;
    for (qsizetype k = 0; k < publication.sections.size(); ++k) {
        const EPUBSection& section = publication.sections[k];
        const qint64 length = section.canonicalText.size();
        // Sections must be numbered from 0 without gaps and state the range computed here: for
        // "ab" and "c", {0, 2} and {3, 1}.
        if (section.spineIndex != k || section.globalUTF16Range.location != offset
            || section.globalUTF16Range.length != length)
            return fail(EPUBExtractionError(Kind::invalidPackageDocument));
        // Omissions are measured from the start of the section, hence the check against its own
        // length and not the whole text's.
        if (!areWellFormedOmissions(section.narrationOmissionRanges, length))
            return fail(EPUBExtractionError::invalidXHTML(section.resourcePath));

        SourcePage page;
        page.documentID = document.id;
        page.pageIndex = k;
        page.canonicalText = section.canonicalText;
        page.globalUTF16Range = {offset, length};
        page.quality = ExtractionQuality::perfect();
        page.narrationOmissionRanges = unlessEmpty(section.narrationOmissionRanges);
        page.genericImageLabelRanges = unlessEmpty(section.genericImageLabelRanges);
        page.chapterOrdinalRanges = unlessEmpty(section.chapterOrdinalRanges);
        QList<SourceTextBlock> blocks;
        for (const EPUBTextBlock& block : section.blocks)
            blocks.append({block.sourceRange, pageRole(block.role)});
        page.textBlocks = blocks;
        // Runs once all range lists and blocks are set, since it judges the finished page. One bad
        // section refuses the whole publication.
        if (!hasValidSemanticRanges(page))
            return fail(EPUBExtractionError::invalidXHTML(section.resourcePath));
        result.pages.append(std::move(page));
        // Adds one unit for the separator after each page but the last, the same step the
        // comparison above took.
        offset += length + (k + 1 < publication.sections.size() ? 1 : 0);
    }
    result.document = document;
    result.canonicalText = publication.canonicalText;
    result.quality = ExtractionQuality::perfect();
    result.extractionVersion = currentExtractionVersion;
    // Without declared languages the field stays absent, which differs from metadata built from an
    // empty list.
    if (!publication.metadata.languages.isEmpty())
        result.languageMetadata = DocumentLanguageMetadata::fromRawTags(publication.metadata.languages);
    return result;
}

QCoro::Task<Result<ExtractedDocument, DocumentExtractionError>> DocumentExtractor::extract(
    ManagedDocument document, CancellationToken token, std::shared_ptr<PDFMeasuredLayout> pdfLayout)
{
    switch (document.kind()) {
    case ManagedDocumentKind::other:
        co_return fail(
            DocumentExtractionError(DocumentImportError::unsupportedFileType(pathExtension(document.localURL))));
    case ManagedDocumentKind::pdf: {
        // Tasks are named locals: g++ 12 mishandles temporaries inside a co_await expression.
        auto job = m_pdfExtractor->extractOnWorker(document, token, std::move(pdfLayout));
        auto extracted = co_await std::move(job);
        // The PDF error is itself a variant, so it is visited and its held alternative is wrapped
        // again in the wider type.
        if (!extracted)
            co_return fail(std::visit([](const auto& e) { return DocumentExtractionError(e); }, extracted.error()));
        co_return std::move(*extracted);
    }
    case ManagedDocumentKind::epub:
        break;
    }
    auto opening = m_epubExtractor(document.localURL.toLocalFile(), document.id, document.displayName, token);
    auto publication = co_await std::move(opening);
    if (!publication)
        co_return fail(fromEPUB(publication.error()));
    // The conversion runs to its end once started; a cancellation before it starts stops it.
    auto conversion = m_worker.run(token, [published = std::move(*publication), document]() {
        // The job owns the moved publication and a copy of the document, and the function it calls
        // is static, so it touches no member from the worker.
        auto result = extractedDocument(published, document);
        // Wrapping the error directly is enough here: the conversion yields no `cancelled` kind
        // that `fromEPUB` would have to translate.
        if (!result)
            return Result<ExtractedDocument, DocumentExtractionError>(fail(DocumentExtractionError(result.error())));
        return Result<ExtractedDocument, DocumentExtractionError>(std::move(*result));
    });
    auto converted = co_await std::move(conversion);
    co_return converted;
}

} // namespace lumavoce
