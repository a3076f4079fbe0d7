#include "platform/pdf/pdf_document.h"

#include "platform/pdf/pdf_page_reader_process.h"
#include "platform/pdf/pdf_page_transfer.h"
#include "platform/pdf/pdf_raised_characters.h"
#include "platform/pdf/pdf_structure.h"
#include "platform/pdf/pdf_text_order.h"
#include "platform/text/bidi_order.h"
#include "platform/text/whitespace.h"

#include <poppler.h>

#include <functional>
#include <mutex>

namespace lumavoce {
namespace pdf_detail {

struct DocumentFacts {
    bool encrypted = false;
    bool locked = false;
    PDFCatalogLanguage language;
    std::optional<QString> author;
    std::optional<QString> title;
};

// What every reader of one document shares: the bytes, the catalog facts and qpdf's view of
// the pages. The bytes and facts never change after opening; qpdf is not safe to use from two
// threads at once, so everything of it sits behind `lock`.
struct SharedSource {
    // poppler's readers are opened over these bytes (never copied); qpdf reads the same buffer.
    GBytes* popplerBytes = nullptr;
    QByteArray bytes;
    DocumentFacts facts;
    // poppler's page count, which qpdf's page list must match.
    int pageCount = 0;

    std::mutex lock;
    // qpdf's view of the bytes, kept to measure each page before poppler reads it. The bytes
    // outlive it.
    std::unique_ptr<PDFStructure> structure;
    // qpdf lists the pages (every page object read) only when one is first asked for: a
    // document refused for its page count never pays for it.
    bool pagesListed = false;
    bool pagesAgree = false;
    // Per page: the measured work, or -1 before it was measured.
    std::vector<std::int64_t> pageWork;
    // Per page: the normalised /Rotate, or -1 before it was read.
    std::vector<int> rotations;
    // The bytes again for page reader processes, made for the first of them.
    bool sealedMade = false;
    FileDescriptor sealed;

    // The sealed copy's descriptor, -1 when none can be made. Safe from any thread.
    int sealedBytes()
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!sealedMade) {
            sealedMade = true;
            sealed = sealedMemoryFile(bytes);
        }
        return sealed.get();
    }

    // Lists qpdf's pages once; false when that fails or disagrees with poppler's count. Called
    // with `lock` held (or before the source is shared).
    bool listPages()
    {
        if (!pagesListed) {
            pagesListed = true;
            pagesAgree = structure && structure->listPages() == std::optional<std::size_t>(size_t(pageCount));
            pageWork.assign(pagesAgree ? size_t(pageCount) : 0, -1);
            rotations.assign(pagesAgree ? size_t(pageCount) : 0, -1);
        }
        return pagesAgree;
    }

    // The page's rotation when poppler may read it: unreadable when the pages disagree, refused
    // when the page is over the work limit. Safe from any thread.
    Result<int, PDFPageFailure> admitPage(int index, std::int64_t workLimit);

    ~SharedSource()
    {
        structure.reset();
        if (popplerBytes)
            g_bytes_unref(popplerBytes);
    }
};

// One reader: a poppler document of its own over the shared bytes, used by one thread at a time.
// With `isolation`, pages come from a page reader process of its own (started on the first
// page) and `document` is only kept by the first reader, for what is not a page.
struct DocumentData {
    PopplerDocument* document = nullptr;
    std::shared_ptr<SharedSource> source;
    std::optional<PDFPageReaderLimits> isolation;
    std::unique_ptr<PageReaderProcess> reader;

    // The page reader of an isolated reader, made (not started) once; false when the document's
    // bytes cannot be handed to one.
    bool makePageReader()
    {
        if (!reader) {
            const int sealed = source->sealedBytes();
            if (sealed < 0)
                return false;
            reader = std::make_unique<PageReaderProcess>(sealed, *isolation);
        }
        return true;
    }

    ~DocumentData()
    {
        reader.reset();
        if (document)
            g_object_unref(document);
    }
};

// A run's font, size and colour (its range left to the caller).
PDFFontRun fontRunOf(const PopplerTextAttributes& a)
{
    PDFFontRun run;
    QString name = a.font_name ? QString::fromUtf8(a.font_name) : QString();
    const qsizetype plus = name.indexOf(QLatin1Char('+'));
    if (plus == 6)
        name = name.mid(7);
    run.fontName = name;
    run.pointSize = a.font_size;
    run.bold = name.contains(QLatin1String("Bold"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("Black"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("Heavy"), Qt::CaseInsensitive);
    run.italic = name.contains(QLatin1String("Italic"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("Oblique"), Qt::CaseInsensitive);
    run.red = a.color.red / 65535.0;
    run.green = a.color.green / 65535.0;
    run.blue = a.color.blue / 65535.0;
    return run;
}

struct PageData {
    std::shared_ptr<DocumentData> owner;
    PopplerPage* page = nullptr;
    int index = 0;
    int rotation = 0;
    PDFRect crop;

    // The selection poppler's text, layout and attributes are read over: the whole page from
    // its left edge when unset.
    std::optional<PopplerRectangle> area;
    // Poppler's layout as read to assemble the text, kept for the boxes when the text is poppler's.
    std::optional<std::vector<PDFRect>> unusedLayout;
    bool textLoaded = false;
    bool boxesLoaded = false;
    bool runsLoaded = false;
    bool raisedLoaded = false;
    QString text;
    // UTF-16 offset of each code point of the text, plus the text's length at the end.
    std::vector<qsizetype> codePointOffsets;
    std::vector<PDFRect> boxes;
    std::vector<PDFFontRun> runs;
    std::vector<PDFTextRange> raised;

    ~PageData()
    {
        if (page)
            g_object_unref(page);
    }

    const QString& loadText()
    {
        if (!textLoaded) {
            textLoaded = true;
            text = popplerText();
            if (needsOrdering(text) || isBlank(text)) {
                // On a page that reads right to left, poppler's selection of the whole page from
                // its left edge gives little or nothing; from the right edge it gives it all.
                double width = 0, height = 0;
                poppler_page_get_size(page, &width, &height);
                const PopplerRectangle fromRight{width, 0, 0, height};
                QString other = popplerText(&fromRight);
                if (visibleCharacters(other) > visibleCharacters(text)) {
                    text = std::move(other);
                    area = fromRight;
                }
            }
            assemble();
            indexCodePoints();
        }
        return text;
    }

    void indexCodePoints()
    {
        codePointOffsets.reserve(size_t(text.size()) + 1);
        for (qsizetype i = 0; i < text.size(); ++i) {
            codePointOffsets.push_back(i);
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
        }
        codePointOffsets.push_back(text.size());
    }

    // A page read elsewhere: everything poppler would give is already here.
    void takeContents(PageContents&& contents)
    {
        rotation = contents.rotation;
        crop = contents.crop;
        text = std::move(contents.text);
        boxes = std::move(contents.boxes);
        runs = std::move(contents.runs);
        raised = std::move(contents.raised);
        textLoaded = boxesLoaded = runsLoaded = raisedLoaded = true;
        indexCodePoints();
    }

    QString popplerText(const PopplerRectangle* from = nullptr) const
    {
        QString result;
        PopplerRectangle rectangle = from ? *from : PopplerRectangle{};
        if (gchar* raw = from ? poppler_page_get_text_for_area(page, &rectangle) : poppler_page_get_text(page)) {
            result = QString::fromUtf8(raw);
            g_free(raw);
        }
        return result;
    }

    static qsizetype visibleCharacters(const QString& text)
    {
        qsizetype count = 0;
        for (QChar c : text)
            count += c.isSpace() || isBidiControl(c.unicode()) ? 0 : 1;
        return count;
    }

    // Poppler's layout and attributes over the same selection as the text.
    std::vector<PDFRect> popplerLayout() const
    {
        std::vector<PDFRect> layout;
        PopplerRectangle* rectangles = nullptr;
        guint count = 0;
        PopplerRectangle rectangle = area ? *area : PopplerRectangle{};
        const gboolean found = area ? poppler_page_get_text_layout_for_area(page, &rectangle, &rectangles, &count)
                                    : poppler_page_get_text_layout(page, &rectangles, &count);
        if (found) {
            layout.reserve(count);
            for (guint i = 0; i < count; ++i) {
                const PopplerRectangle& r = rectangles[i];
                layout.push_back(PDFRect::fromEdges(r.x1, r.y1, r.x2, r.y2));
            }
        }
        g_free(rectangles);
        return layout;
    }

    GList* popplerAttributes() const
    {
        PopplerRectangle rectangle = area ? *area : PopplerRectangle{};
        return area ? poppler_page_get_text_attributes_for_area(page, &rectangle)
                    : poppler_page_get_text_attributes(page);
    }

    // Our page text from poppler's: each line of a page with right-to-left script in reading
    // order, and a space wherever poppler joined glyphs that stand apart; the boxes and font runs
    // follow. Poppler's text stays (its boxes loaded later) when there is nothing to mend or its
    // layout does not line up.
    void assemble()
    {
        std::vector<PDFRect> layout = popplerLayout();
        GList* attributes = nullptr;
        std::optional<OrderedPageText> assembled;
        if (needsOrdering(text)) {
            attributes = popplerAttributes();
            std::vector<double> sizes(layout.size(), 0.0);
            for (GList* item = attributes; item; item = item->next) {
                const auto* a = static_cast<const PopplerTextAttributes*>(item->data);
                for (int i = std::max(a->start_index, 0); i <= a->end_index && size_t(i) < layout.size(); ++i)
                    sizes[size_t(i)] = a->font_size;
            }
            assembled = orderedPageText(text, layout, sizes);
        } else {
            assembled = spacedPageText(text, layout);
            if (assembled)
                attributes = popplerAttributes();
        }
        if (assembled)
            adopt(*assembled, attributes);
        else
            unusedLayout = std::move(layout);
        poppler_page_free_text_attributes(attributes);
    }

    void adopt(OrderedPageText& assembled, GList* attributes)
    {
        std::vector<qsizetype> runOf;
        std::vector<PDFFontRun> found;
        for (GList* item = attributes; item; item = item->next) {
            const auto* a = static_cast<const PopplerTextAttributes*>(item->data);
            for (int i = std::max(a->start_index, 0); i <= a->end_index; ++i) {
                if (size_t(i) >= runOf.size())
                    runOf.resize(size_t(i) + 1, -1);
                runOf[size_t(i)] = qsizetype(found.size());
            }
            found.push_back(fontRunOf(*a));
        }
        text = std::move(assembled.text);
        boxesLoaded = true;
        runsLoaded = true;
        qsizetype unit = 0;
        qsizetype previousRun = -1;
        bool aligned = true;
        for (size_t i = 0; i < assembled.sources.size(); ++i) {
            const qsizetype width =
                text.at(unit).isHighSurrogate() && unit + 1 < text.size() && text.at(unit + 1).isLowSurrogate() ? 2 : 1;
            const PDFRect& r = assembled.glyphBoxes[i];
            const PDFPoint a = toPageSpace(r.minX(), r.minY());
            const PDFPoint b = toPageSpace(r.maxX(), r.maxY());
            const PDFRect box = PDFRect::fromEdges(a.x, a.y, b.x, b.y);
            for (qsizetype k = 0; k < width; ++k)
                boxes.push_back(box);
            // An inserted space joins the run before it.
            const qsizetype source = assembled.sources[i];
            const qsizetype run =
                source >= 0 ? (size_t(source) < runOf.size() ? runOf[size_t(source)] : -1) : previousRun;
            if (run < 0)
                aligned = false;
            if (run >= 0 && !runs.empty() && run == previousRun && runs.back().range.end() == unit) {
                runs.back().range.length += width;
            } else if (run >= 0) {
                PDFFontRun next = found[size_t(run)];
                next.range = {unit, width};
                runs.push_back(std::move(next));
            }
            previousRun = run;
            unit += width;
        }
        if (!aligned)
            runs.clear();
    }

    // Poppler's device space is the crop box turned by the page's rotation, y down, origin at
    // the top left of what is shown; this maps it back to user space.
    PDFPoint toPageSpace(double dx, double dy) const
    {
        const double x1 = crop.minX(), y1 = crop.minY(), x2 = crop.maxX(), y2 = crop.maxY();
        switch (rotation) {
        case 90:
            return {x1 + dy, y1 + dx};
        case 180:
            return {x2 - dx, y1 + dy};
        case 270:
            return {x2 - dy, y2 - dx};
        default:
            return {x1 + dx, y2 - dy};
        }
    }

    const std::vector<PDFRect>& loadBoxes()
    {
        if (!boxesLoaded) {
            boxesLoaded = true;
            loadText();
            const std::vector<PDFRect> layout = unusedLayout ? std::move(*unusedLayout) : popplerLayout();
            unusedLayout.reset();
            const size_t codePoints = codePointOffsets.size() - 1;
            if (layout.size() == codePoints) {
                boxes.resize(size_t(text.size()));
                for (size_t i = 0; i < codePoints; ++i) {
                    const PDFRect& r = layout[i];
                    const PDFPoint a = toPageSpace(r.minX(), r.minY());
                    const PDFPoint b = toPageSpace(r.maxX(), r.maxY());
                    const PDFRect box = PDFRect::fromEdges(a.x, a.y, b.x, b.y);
                    for (qsizetype u = codePointOffsets[i]; u < codePointOffsets[i + 1]; ++u)
                        boxes[size_t(u)] = box;
                }
            }
        }
        return boxes;
    }

    const std::vector<PDFFontRun>& loadRuns()
    {
        if (!runsLoaded) {
            runsLoaded = true;
            loadText();
            GList* attributes = popplerAttributes();
            const qsizetype codePoints = qsizetype(codePointOffsets.size()) - 1;
            std::vector<PDFFontRun> found;
            bool aligned = true;
            for (GList* item = attributes; item; item = item->next) {
                const auto* a = static_cast<const PopplerTextAttributes*>(item->data);
                if (a->start_index < 0 || a->end_index < a->start_index || a->end_index >= codePoints) {
                    aligned = false;
                    break;
                }
                PDFFontRun run = fontRunOf(*a);
                const qsizetype start = codePointOffsets[size_t(a->start_index)];
                run.range = {start, codePointOffsets[size_t(a->end_index) + 1] - start};
                found.push_back(std::move(run));
            }
            poppler_page_free_text_attributes(attributes);
            if (aligned)
                runs = std::move(found);
        }
        return runs;
    }

    const std::vector<PDFTextRange>& loadRaised()
    {
        if (!raisedLoaded) {
            raisedLoaded = true;
            raised = raisedCharacterRanges(loadText(), loadBoxes(), loadRuns());
        }
        return raised;
    }
};

namespace {

DocumentFacts factsOf(const StructureFacts& structure)
{
    DocumentFacts facts;
    facts.encrypted = structure.encrypted;
    switch (structure.language) {
    case StructureFacts::Language::absent:
        break;
    case StructureFacts::Language::string:
        facts.language.kind = PDFCatalogLanguage::Kind::string;
        facts.language.bytes = structure.languageBytes;
        facts.language.text = structure.languageText;
        break;
    case StructureFacts::Language::other:
        facts.language.kind = PDFCatalogLanguage::Kind::other;
        break;
    }
    facts.author = structure.author;
    facts.title = structure.title;
    return facts;
}

void freeHeldBytes(gpointer data)
{
    delete static_cast<QByteArray*>(data);
}

// What a destination names of its point; poppler gives it relative to the crop box's lower left
// corner.
void nameDestinationPoint(const PopplerDest& dest, PDFDestination& destination)
{
    switch (dest.type) {
    case POPPLER_DEST_XYZ:
        if (!dest.change_left && !dest.change_top)
            return;
        destination.namesPoint = true;
        destination.left = dest.change_left ? dest.left : 0;
        if (dest.change_top)
            destination.top = dest.top;
        return;
    case POPPLER_DEST_FITH:
    case POPPLER_DEST_FITBH:
        destination.namesPoint = true;
        destination.top = dest.top;
        return;
    case POPPLER_DEST_FITR:
        destination.namesPoint = true;
        destination.left = dest.left;
        destination.top = dest.top;
        return;
    default:
        return;
    }
}

} // namespace

Result<int, PDFPageFailure> SharedSource::admitPage(int index, std::int64_t workLimit)
{
    const std::lock_guard<std::mutex> guard(lock);
    if (!listPages())
        return fail(PDFPageFailure::unreadable);
    std::int64_t& work = pageWork[size_t(index)];
    if (work < 0)
        work = structure->pageWork(size_t(index), workLimit);
    if (work > workLimit)
        return fail(PDFPageFailure::refused);
    int& rotation = rotations[size_t(index)];
    if (rotation < 0)
        rotation = structure->rotation(size_t(index));
    return rotation;
}

} // namespace pdf_detail

using namespace pdf_detail;

// --- PDFDestination -----------------------------------------------------------------------

std::optional<PDFPoint> PDFDestination::pointOn(const PDFRect& crop) const
{
    if (!namesPoint)
        return std::nullopt;
    return PDFPoint{left ? crop.minX() + *left : crop.minX(), top ? crop.minY() + *top : crop.minY() + crop.height};
}

// --- PDFSelection -------------------------------------------------------------------------

PDFSelection::PDFSelection(std::shared_ptr<PageData> page, std::vector<PDFTextRange> ranges)
    : m_page(std::move(page))
    , m_ranges(std::move(ranges))
{
}

QString PDFSelection::text() const
{
    QString result;
    if (!m_page)
        return result;
    const QString& text = m_page->loadText();
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        if (i > 0)
            result += QLatin1Char('\n');
        result += text.mid(m_ranges[i].location, m_ranges[i].length);
    }
    return result;
}

std::optional<PDFRect> PDFSelection::bounds() const
{
    if (!m_page)
        return std::nullopt;
    const std::vector<PDFRect>& boxes = m_page->loadBoxes();
    std::optional<PDFRect> result;
    for (const PDFTextRange& range : m_ranges) {
        for (qsizetype i = range.location; i < range.end(); ++i) {
            const PDFRect& box = boxes[size_t(i)];
            if (box.isEmpty() || !box.isFinite())
                continue;
            result = result ? result->united(box) : box;
        }
    }
    return result;
}

std::vector<PDFSelection> PDFSelection::byLine() const
{
    std::vector<PDFSelection> lines;
    if (!m_page)
        return lines;
    const QString& text = m_page->loadText();
    for (const PDFTextRange& range : m_ranges) {
        qsizetype start = range.location;
        for (qsizetype i = range.location; i <= range.end(); ++i) {
            if (i == range.end() || text.at(i) == QLatin1Char('\n')) {
                if (i > start)
                    lines.push_back(PDFSelection(m_page, {{start, i - start}}));
                start = i + 1;
            }
        }
    }
    return lines;
}

// --- PDFPage ------------------------------------------------------------------------------

PDFPage::PDFPage(std::shared_ptr<PageData> data)
    : m_data(std::move(data))
{
}

int PDFPage::index() const
{
    return m_data->index;
}

PDFRect PDFPage::cropBox() const
{
    return m_data->crop;
}

int PDFPage::rotation() const
{
    return m_data->rotation;
}

const QString& PDFPage::text() const
{
    return m_data->loadText();
}

const std::vector<PDFRect>& PDFPage::characterBoxes() const
{
    return m_data->loadBoxes();
}

const std::vector<PDFFontRun>& PDFPage::fontRuns() const
{
    return m_data->loadRuns();
}

const std::vector<PDFTextRange>& PDFPage::raisedCharacters() const
{
    return m_data->loadRaised();
}

PDFSelection PDFPage::selection(PDFTextRange range) const
{
    const QString& text = m_data->loadText();
    if (m_data->loadBoxes().empty())
        return {};
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype end =
        std::clamp<qsizetype>(range.location + std::max<qsizetype>(range.length, 0), start, text.size());
    if (end <= start)
        return {};
    return PDFSelection(m_data, {{start, end - start}});
}

PDFSelection PDFPage::selection(const PDFRect& area) const
{
    const std::vector<PDFRect>& boxes = m_data->loadBoxes();
    const PDFRect region = area.standardized();
    const qsizetype n = qsizetype(boxes.size());
    // 1 selected, 0 not, -1 decided by its neighbours (no area of its own).
    std::vector<signed char> state(size_t(n), 0);
    for (qsizetype i = 0; i < n; ++i) {
        const PDFRect& box = boxes[size_t(i)];
        if (box.isEmpty() || !box.isFinite())
            state[size_t(i)] = -1;
        else
            state[size_t(i)] = region.contains({box.midX(), box.midY()}) ? 1 : 0;
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (state[size_t(i)] != -1)
            continue;
        qsizetype before = i - 1;
        qsizetype after = i + 1;
        while (after < n && state[size_t(after)] == -1)
            ++after;
        const bool selected = before >= 0 && after < n && state[size_t(before)] == 1 && state[size_t(after)] == 1;
        for (qsizetype k = i; k < after; ++k)
            state[size_t(k)] = selected ? 1 : 0;
        i = after - 1;
    }
    std::vector<PDFTextRange> ranges;
    for (qsizetype i = 0; i < n; ++i) {
        if (state[size_t(i)] != 1)
            continue;
        if (!ranges.empty() && ranges.back().end() == i)
            ++ranges.back().length;
        else
            ranges.push_back({i, 1});
    }
    if (ranges.empty())
        return {};
    return PDFSelection(m_data, std::move(ranges));
}

std::optional<qsizetype> PDFPage::characterIndexAt(PDFPoint point) const
{
    const std::vector<PDFRect>& boxes = m_data->loadBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (!boxes[i].isEmpty() && boxes[i].contains(point))
            return qsizetype(i);
    }
    return std::nullopt;
}

// --- PDFDocument --------------------------------------------------------------------------

PDFDocument::PDFDocument(std::shared_ptr<DocumentData> data)
    : m_data(std::move(data))
{
}

std::optional<PDFDocument> PDFDocument::open(QByteArray bytes)
{
    auto source = std::make_shared<SharedSource>();
    auto data = std::make_shared<DocumentData>();
    data->source = source;
    auto* held = new QByteArray(std::move(bytes));
    source->bytes = *held;
    source->popplerBytes = g_bytes_new_with_free_func(held->constData(), gsize(held->size()), freeHeldBytes, held);
    GError* error = nullptr;
    data->document = poppler_document_new_from_bytes(source->popplerBytes, nullptr, &error);
    bool passwordNeeded = false;
    if (!data->document) {
        passwordNeeded = error && error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED;
        if (error)
            g_error_free(error);
    }
    if (passwordNeeded) {
        source->facts.encrypted = true;
        source->facts.locked = true;
        return PDFDocument(std::move(data));
    }
    if (!data->document)
        return std::nullopt;
    source->pageCount = poppler_document_get_n_pages(data->document);
    // Both libraries must agree on the pages, or the per-page facts would be misplaced. The
    // declared count settles it here when it matches; a tree whose pages then disagree with it
    // is caught when the pages are listed.
    PDFStructure::Opening opening = PDFStructure::Opening::unreadable;
    source->structure = PDFStructure::open(source->bytes, opening);
    if (opening == PDFStructure::Opening::unreadable)
        return std::nullopt;
    if (opening == PDFStructure::Opening::needsPassword) {
        source->facts.encrypted = true;
        source->facts.locked = true;
        return PDFDocument(std::move(data));
    }
    source->facts = factsOf(source->structure->facts());
    if (source->structure->declaredPageCount() != source->pageCount && !source->listPages())
        return std::nullopt;
    return PDFDocument(std::move(data));
}

std::optional<PDFDocument> PDFDocument::open(QByteArray bytes, PDFPageReaderLimits limits)
{
    std::optional<PDFDocument> document = open(std::move(bytes));
    if (document)
        document->m_data->isolation = std::move(limits);
    return document;
}

std::optional<PDFDocument> PDFDocument::openAnotherReader() const
{
    const std::shared_ptr<SharedSource>& source = m_data->source;
    if (source->facts.locked || (!m_data->document && !m_data->isolation))
        return std::nullopt;
    auto data = std::make_shared<DocumentData>();
    data->source = source;
    if (m_data->isolation) {
        data->isolation = m_data->isolation;
        return PDFDocument(std::move(data));
    }
    data->document = poppler_document_new_from_bytes(source->popplerBytes, nullptr, nullptr);
    if (!data->document || poppler_document_get_n_pages(data->document) != source->pageCount)
        return std::nullopt;
    return PDFDocument(std::move(data));
}

bool PDFDocument::isEncrypted() const
{
    return m_data->source->facts.encrypted;
}

bool PDFDocument::isLocked() const
{
    return m_data->source->facts.locked;
}

int PDFDocument::pageCount() const
{
    if (m_data->source->facts.locked || (!m_data->document && !m_data->isolation))
        return 0;
    return m_data->source->pageCount;
}

std::optional<PDFPage> PDFDocument::page(int index) const
{
    Result<PDFPage, PDFPageFailure> read = readPage(index);
    if (!read)
        return std::nullopt;
    return std::move(*read);
}

Result<PDFPage, PDFPageFailure> PDFDocument::readPage(int index) const
{
    if (index < 0 || index >= pageCount())
        return fail(PDFPageFailure::unreadable);
    if (m_data->isolation) {
        if (!m_data->makePageReader())
            return fail(PDFPageFailure::abandoned);
        Result<PageContents, PDFPageFailure> contents = m_data->reader->read(index);
        if (!contents)
            return fail(contents.error());
        auto data = std::make_shared<PageData>();
        data->owner = m_data;
        data->index = index;
        data->takeContents(std::move(*contents));
        return PDFPage(std::move(data));
    }
    const Result<int, PDFPageFailure> rotation = m_data->source->admitPage(index, maximumPageWorkBytes);
    if (!rotation)
        return fail(rotation.error());
    PopplerPage* page = poppler_document_get_page(m_data->document, index);
    if (!page)
        return fail(PDFPageFailure::unreadable);
    auto data = std::make_shared<PageData>();
    data->owner = m_data;
    data->page = page;
    data->index = index;
    data->rotation = *rotation;
    PopplerRectangle crop{};
    poppler_page_get_crop_box(page, &crop);
    data->crop = PDFRect::fromEdges(crop.x1, crop.y1, crop.x2, crop.y2);
    return PDFPage(std::move(data));
}

void PDFDocument::startPageReader() const
{
    if (m_data->isolation && pageCount() > 0 && m_data->makePageReader())
        m_data->reader->startEarly();
}

std::optional<QString> PDFDocument::author() const
{
    if (m_data->source->facts.locked)
        return std::nullopt;
    return m_data->source->facts.author;
}

std::optional<QString> PDFDocument::title() const
{
    if (m_data->source->facts.locked)
        return std::nullopt;
    return m_data->source->facts.title;
}

PDFCatalogLanguage PDFDocument::catalogLanguage() const
{
    return m_data->source->facts.language;
}

std::vector<PDFOutlineItem> PDFDocument::outline() const
{
    std::vector<PDFOutlineItem> top;
    if (m_data->source->facts.locked || !m_data->document)
        return top;
    PopplerIndexIter* root = poppler_index_iter_new(m_data->document);
    if (!root)
        return top;
    int visited = 0;
    const int pages = pageCount();
    std::function<void(PopplerIndexIter*, int, std::vector<PDFOutlineItem>&)> walk =
        [&](PopplerIndexIter* iter, int depth, std::vector<PDFOutlineItem>& into) {
            do {
                if (visited >= maximumOutlineItems)
                    return;
                ++visited;
                PDFOutlineItem item;
                if (PopplerAction* action = poppler_index_iter_get_action(iter)) {
                    if (action->any.title)
                        item.label = QString::fromUtf8(action->any.title);
                    if (action->type == POPPLER_ACTION_GOTO_DEST && action->goto_dest.dest) {
                        PopplerDest* dest = action->goto_dest.dest;
                        PopplerDest* named = nullptr;
                        if (dest->type == POPPLER_DEST_NAMED && dest->named_dest)
                            dest = named = poppler_document_find_dest(m_data->document, dest->named_dest);
                        if (dest && dest->type != POPPLER_DEST_NAMED && dest->page_num >= 1
                            && dest->page_num <= pages) {
                            PDFDestination destination;
                            destination.pageIndex = dest->page_num - 1;
                            nameDestinationPoint(*dest, destination);
                            item.destination = destination;
                        }
                        if (named)
                            poppler_dest_free(named);
                    }
                    poppler_action_free(action);
                }
                if (depth < maximumOutlineDepth) {
                    if (PopplerIndexIter* child = poppler_index_iter_get_child(iter)) {
                        walk(child, depth + 1, item.children);
                        poppler_index_iter_free(child);
                    }
                }
                into.push_back(std::move(item));
            } while (poppler_index_iter_next(iter));
        };
    walk(root, 1, top);
    poppler_index_iter_free(root);
    return top;
}

} // namespace lumavoce
