#include "documents/pdf/pdf_extractor.h"

#include "documents/pdf/pdf_file_read.h"
#include "documents/pdf/pdf_page_quality.h"
#include "documents/pdf/pdf_paragraph_layout.h"
#include "documents/pdf/pdf_reader_pool.h"

#include "foundation/ordered_parallel.h"

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumavoce {
namespace {

using Kind = PDFExtractionError::Kind;

struct PageRecord {
    QString text;
    // Holds enough letters and digits to count as a page of text.
    bool hasText = false;
    ExtractionQuality quality;
    std::optional<PDFParagraphLayout::Evidence> evidence;
    QList<SourceRange> raised;
    // When the layout is measured: the page's geometry and what it tells the outline.
    std::optional<PDFPageGeometry> geometry;
    std::vector<std::optional<qsizetype>> outlineCharacters;
};

// A page as a worker read it: its record, or why there is none (a page that cannot be read
// when not cancelled).
struct PageOutcome {
    std::optional<PageRecord> record;
    bool cancelled = false;
    // Its reader was stopped, or took longer or more memory than allowed.
    bool abandoned = false;
    // Over the work limit: not read, for safety.
    bool refused = false;
};

PageRecord pageRecord(const PDFPage& page, int index, const PDFOutlineEntries* outline)
{
    PageRecord record;
    if (outline) {
        record.geometry = PDFPageGeometry::of(page);
        record.outlineCharacters = outline->charactersOn(page);
    }
    record.text = page.text();
    record.hasText = alphanumericScalarCount(record.text) >= 8;
    record.quality = assessPageQuality(page, record.text, index);
    const bool possibleTable = std::any_of(
        record.quality.warnings.begin(), record.quality.warnings.end(),
        [](const DocumentQualityWarning& w) { return w.kind == DocumentQualityWarningKind::possibleTable; });
    if (!possibleTable)
        record.evidence = PDFParagraphLayout::evidence(page, record.text);
    const std::vector<PDFTextRange>& raised = page.raisedCharacters();
    record.raised.reserve(qsizetype(raised.size()));
    for (const PDFTextRange& range : raised)
        record.raised.append(SourceRange{range.location, range.length});
    return record;
}

// Gives the memory the page passes freed back to the system. glibc keeps freed memory in each
// thread's arena for reuse; after a long book the readers' arenas would otherwise stay as large
// as the busiest page made them while the plan is built.
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QString ownCopy(const QString& text)
{
    return QString(text.constData(), text.size());
}

template<class T>
QList<T> ownCopy(const QList<T>& list)
{
    return QList<T>(list.cbegin(), list.cend());
}

// The record with everything it holds allocated anew by the calling thread. A worker's
// allocations live in its own malloc arena; the few that last (a page's text, warnings and
// blocks) would each keep a page of that arena in memory, so after a long book the arenas could
// not be given back and the plan would be built on top of them.
PageRecord settled(PageRecord&& record)
{
    record.text = ownCopy(record.text);
    QList<DocumentQualityWarning> warnings;
    warnings.reserve(record.quality.warnings.size());
    for (DocumentQualityWarning warning : std::as_const(record.quality.warnings)) {
        warning.message = ownCopy(warning.message);
        warnings.append(std::move(warning));
    }
    record.quality.warnings = std::move(warnings);
    record.raised = ownCopy(record.raised);
    if (record.evidence) {
        PDFParagraphLayout::Evidence& evidence = *record.evidence;
        evidence.blocks = ownCopy(evidence.blocks);
        evidence.footnoteRanges = ownCopy(evidence.footnoteRanges);
        if (evidence.blockReadingOrder)
            evidence.blockReadingOrder = ownCopy(*evidence.blockReadingOrder);
        evidence.blockContinuationRanges = ownCopy(evidence.blockContinuationRanges);
    }
    if (record.geometry)
        record.geometry = PDFPageGeometry(*record.geometry);
    record.outlineCharacters = std::vector<std::optional<qsizetype>>(record.outlineCharacters);
    return std::move(record);
}

// Runs on any thread; touches only the reader it borrows and its own page. A page from a page
// reader holds everything the record needs: its reader goes back at once, for another worker
// to read the next page while this one works on its own.
PageOutcome readPage(PDFReaderPool& readers, int index, const CancellationToken& token,
                     const PDFOutlineEntries* outline, bool readApart)
{
    PageOutcome outcome;
    if (token.isCancelled()) {
        outcome.cancelled = true;
        return outcome;
    }
    std::optional<PDFDocument> reader = readers.lend();
    if (!reader)
        return outcome;
    const Result<PDFPage, PDFPageFailure> page = reader->readPage(index);
    if (readApart)
        readers.giveBack(std::move(*reader));
    if (page)
        outcome.record = pageRecord(*page, index, outline);
    else {
        outcome.abandoned = page.error() == PDFPageFailure::abandoned;
        outcome.refused = page.error() == PDFPageFailure::refused;
    }
    if (!readApart)
        readers.giveBack(std::move(*reader));
    return outcome;
}

int parallelReaders(const PDFExtractor::Configuration& configuration, qint64 pageCount)
{
    const qint64 worthwhile = (pageCount - 1) / std::max<qint64>(configuration.pagesPerWorker, 1);
    return int(std::clamp<qint64>(worthwhile, 1, std::max(configuration.workers, 1)));
}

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

PDFExtractor::~PDFExtractor()
{
    // The worker then joins an extraction whose page reads end at once.
    m_stopping.cancel();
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
                                                                      const CancellationToken& token,
                                                                      PDFMeasuredLayout* layout) const
{
    bool readOnWorkers = false;
    auto extracted = extractPages(document, token, readOnWorkers, layout);
    // Everything the pages were read with is gone by now. Returning it costs a system call per
    // free run of memory, slow when the machine is busy: worth it only for the workers' arenas
    // (tens of megabytes on a long book; a few on the one thread of a serial read).
    if (readOnWorkers)
        releaseFreedMemory();
    return extracted;
}

Result<ExtractedDocument, PDFExtractionFailure> PDFExtractor::extractPages(const ManagedDocument& document,
                                                                           const CancellationToken& token,
                                                                           bool& readOnWorkers,
                                                                           PDFMeasuredLayout* layout) const
{
    const auto failure = [](Kind kind) { return fail(PDFExtractionFailure(PDFExtractionError::of(kind))); };
    if (token.isCancelled())
        return fail(PDFExtractionFailure(CancellationError{}));
    if (!document.localURL.isLocalFile())
        return failure(Kind::fileMissing);

    // One read through the safe-file helper: a link, a FIFO or a second hard link never
    // reaches the PDF libraries.
    FileIdentity copy;
    auto contents = readPdfFileBytes(document.localURL.toLocalFile(), m_configuration.maximumFileBytes, &copy);
    if (!contents)
        return failure(contents.error() == PDFFileReadFailure::fileMissing ? Kind::fileMissing : Kind::corruptDocument);
    if (token.isCancelled())
        return fail(PDFExtractionFailure(CancellationError{}));

    // A cancellation of the caller, or the extractor going, abandons the page being read.
    const CancellationToken stop = m_stopping.child();
    const CancellationRegistration forwarding = token.onCancelled([stop] { stop.cancel(); });
    const std::optional<PDFDocument> pdf = openPDFForReading(std::move(*contents), m_configuration.pageReader, stop);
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

    // Pages are read on a few worker threads when the book is long enough to pay for the
    // extra readers, and taken in page order here: the first page that fails decides the
    // error, as if the pages were read one after another.
    const int workers = parallelReaders(m_configuration, pageCount);
    const bool threaded = workers > 1;
    const bool readApart = m_configuration.pageReader.has_value();
    // In this process each worker needs a reader of its own (the first one stays aside); page
    // readers are shared by the workers, a few of them keeping every worker busy. They all start
    // at once, loading while the outline is read here, rather than each with its first page.
    PDFReaderPool readers(*pdf, readApart ? std::clamp(m_configuration.pageReaders, 1, workers) : workers + 1);
    if (readApart)
        readers.startAll();

    // The outline is read before the pages, so that each page tells its destinations what lies
    // there while it is read.
    std::optional<PDFOutlineEntries> outline;
    std::vector<PDFPageGeometry> geometries;
    if (layout) {
        outline.emplace(*pdf);
        geometries.reserve(size_t(pageCount));
    }
    const PDFOutlineEntries* outlineToTell = outline ? &*outline : nullptr;
    std::vector<PageRecord> records;
    records.reserve(size_t(pageCount));
    qint64 totalUnits = 0;
    bool anyTextPage = false;
    std::optional<PDFExtractionFailure> stopped;
    readOnWorkers = threaded;
    const auto take = [&](int index, PageOutcome&& outcome) {
        if (token.isCancelled() || outcome.cancelled || stop.isCancelled()) {
            stopped = PDFExtractionFailure(CancellationError{});
            return false;
        }
        if (outcome.abandoned) {
            stopped = PDFExtractionFailure(PDFExtractionError::pageReadAbandoned(index + 1));
            return false;
        }
        if (outcome.refused) {
            stopped = PDFExtractionFailure(PDFExtractionError::pageRefusedForSafety(index + 1));
            return false;
        }
        if (!outcome.record) {
            stopped = PDFExtractionFailure(PDFExtractionError::of(Kind::corruptDocument));
            return false;
        }
        totalUnits += outcome.record->text.size();
        if (totalUnits > m_configuration.maximumExtractedUTF16Units) {
            stopped = PDFExtractionFailure(
                PDFExtractionError::extractedTextTooLarge(totalUnits, m_configuration.maximumExtractedUTF16Units));
            return false;
        }
        anyTextPage = anyTextPage || outcome.record->hasText;
        Q_ASSERT(records.size() == size_t(index));
        PageRecord record = threaded ? settled(std::move(*outcome.record)) : std::move(*outcome.record);
        if (outline && record.geometry) {
            geometries.push_back(std::move(*record.geometry));
            outline->take(index, record.outlineCharacters);
        }
        record.geometry.reset();
        record.outlineCharacters = {};
        records.push_back(std::move(record));
        return true;
    };
    // Read in this process, the first page is read here before any worker starts: state poppler
    // builds once per process on first use is then built by one thread. Pages read in page
    // readers leave nothing of poppler's here: every page goes to the workers, and the first
    // reader serves them as well.
    const int readHere = readApart ? 0 : 1;
    if (readApart || take(0, readPage(readers, 0, token, outlineToTell, readApart))) {
        ParallelOptions options;
        options.workers = workers;
        if (threaded && !readApart)
            readers.keepFirst();
        forEachInOrder(
            pageCount - readHere, options,
            [&](qsizetype k) { return readPage(readers, int(k) + readHere, token, outlineToTell, readApart); },
            [&](qsizetype k, PageOutcome&& outcome) { return take(int(k) + readHere, std::move(outcome)); });
    }
    readers.close();
    if (stopped)
        return fail(std::move(*stopped));
    // A document refused for want of text, or for its low score, names the cause when it is the
    // fonts: at least half of the pages that hold anything hold raw glyph codes only.
    qsizetype pagesWithText = 0;
    qsizetype unmappedPages = 0;
    for (const PageRecord& record : records) {
        if (record.text.trimmed().isEmpty())
            continue;
        ++pagesWithText;
        if (isMostlyRawGlyphCodes(record.text))
            ++unmappedPages;
    }
    const bool unmappedFonts = unmappedPages > 0 && 2 * unmappedPages >= pagesWithText;
    if (!anyTextPage)
        return failure(unmappedFonts ? Kind::unmappedFontText : Kind::imageOnlyDocument);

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
        page.raisedRanges = unlessEmpty(record.raised);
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
        if (unmappedFonts)
            return failure(Kind::unmappedFontText);
        ExtractionQuality refused{std::clamp(mean, 0.0, 1.0), ExtractionDisposition::rejected, warnings};
        return fail(PDFExtractionFailure(PDFExtractionError::unsupportedLayout(refused)));
    }
    result.quality.score = std::min(mean, 1.0);
    result.quality.disposition = warnings.isEmpty() ? ExtractionDisposition::accepted : ExtractionDisposition::warning;
    result.quality.warnings = warnings;
    result.extractionVersion = currentExtractionVersion;
    result.languageMetadata = documentLanguageMetadata(*pdf);
    if (layout) {
        layout->pages = std::move(geometries);
        layout->outline = std::move(*outline);
        // Tied to the copy only when it is the one that was read, unchanged since.
        const auto now = fileIdentity(document.localURL.toLocalFile());
        layout->copy = now && *now == copy ? std::optional<FileIdentity>(copy) : std::nullopt;
    }
    return result;
}

QCoro::Task<Result<ExtractedDocument, PDFExtractionFailure>> PDFExtractor::extractOnWorker(
    ManagedDocument document, CancellationToken token, std::shared_ptr<PDFMeasuredLayout> layout)
{
    // The worker is the last member: destroying the extractor finishes every queued job before
    // anything the job reads goes away.
    // The task is a named local: g++ 12 mishandles temporaries inside a co_await expression.
    auto job = m_worker.run(token, [this, document, token, layout] { return extract(document, token, layout.get()); });
    auto extracted = co_await std::move(job);
    co_return extracted;
}

} // namespace lumavoce
