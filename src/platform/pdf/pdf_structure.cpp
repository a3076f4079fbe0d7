/*
 * Opens a PDF held in memory with qpdf and answers questions about its catalog, document
 * information and pages. Document facts are read once, during opening, and kept. Page questions
 * depend on listPages having filled the page handles; until then each index counts as out of
 * range. Exceptions raised by qpdf are caught in the methods that call it and turned into a
 * fallback: an opening state, an empty optional, or rotation 0.
 */
#include "platform/pdf/pdf_structure.h"

#include "platform/pdf/pdf_page_work.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <string>
#include <vector>

namespace lumavoce::pdf_detail {

namespace {

// The remainder keeps the sign of the input, so -90 is lifted to 270; 450 becomes 90, and 45, not
// a quarter turn, becomes 0.
int normalisedRotation(long long rotate)
{
    long long r = rotate % 360;
    if (r < 0)
        r += 360;
    return r % 90 == 0 ? int(r) : 0;
}

std::optional<QString> textOf(QPDFObjectHandle object)
{
    if (!object.isString())
        return std::nullopt;
    return QString::fromStdString(object.getUTF8Value());
}

// Reads what poppler-glib does not expose. Throws what qpdf throws.
StructureFacts readFacts(QPDF& qpdf)
{
    StructureFacts facts;
    facts.encrypted = qpdf.isEncrypted();
    QPDFObjectHandle root = qpdf.getRoot();
    if (root.isDictionary() && root.hasKey("/Lang")) {
        QPDFObjectHandle lang = root.getKey("/Lang");
        if (lang.isString()) {
            facts.language = StructureFacts::Language::string;
            const std::string raw = lang.getStringValue();
            facts.languageBytes = QByteArray(raw.data(), qsizetype(raw.size()));
            facts.languageText = QString::fromStdString(lang.getUTF8Value());
        } else if (!lang.isNull()) {
            // A /Lang that is null stays absent; only a value of another type, such as a name or
            // number, is reported as other.
            facts.language = StructureFacts::Language::other;
        }
    }
    // Read here rather than through poppler-glib, whose C strings would cut a text at U+0000.
    QPDFObjectHandle info = qpdf.getTrailer().getKey("/Info");
    if (info.isDictionary()) {
        facts.author = textOf(info.getKey("/Author"));
        facts.title = textOf(info.getKey("/Title"));
    }
    return facts;
}

} // namespace

struct PDFStructure::Parser {
    // The page handles go before the parser that owns their objects.
    QPDF qpdf;
    StructureFacts facts;
    bool pagesListed = false;
    std::optional<std::size_t> pageCount;
    std::vector<QPDFObjectHandle> pages;
};

PDFStructure::PDFStructure(std::unique_ptr<Parser> parser)
    : m_parser(std::move(parser))
{
}

// Defined here because the unique_ptr can only delete Parser where its full definition is visible.
PDFStructure::~PDFStructure()
{
    if (m_parser)
        m_parser->pages.clear();
}

std::unique_ptr<PDFStructure> PDFStructure::open(const QByteArray& bytes, Opening& opening)
{
    // Set before anything can throw, so each failure other than a missing password leaves this
    // answer.
    opening = Opening::unreadable;
    try {
        auto parser = std::make_unique<Parser>();
        parser->qpdf.setSuppressWarnings(true);
        // qpdf reads from this buffer without copying it and loads objects on demand, which is why
        // the bytes must stay alive and unchanged as long as the structure does.
        parser->qpdf.processMemoryFile("document.pdf", bytes.constData(), size_t(bytes.size()));
        // Reading the facts is part of opening: if it throws, no structure is returned.
        parser->facts = readFacts(parser->qpdf);
        opening = Opening::opened;
        // The constructor is private, so make_unique cannot reach it.
        return std::unique_ptr<PDFStructure>(new PDFStructure(std::move(parser)));
    } catch (const QPDFExc& failure) {
        if (failure.getErrorCode() == qpdf_e_password)
            opening = Opening::needsPassword;
    } catch (...) {
    }
    return nullptr;
}

const StructureFacts& PDFStructure::facts() const
{
    return m_parser->facts;
}

std::optional<long long> PDFStructure::declaredPageCount() const
{
    try {
        QPDFObjectHandle pages = m_parser->qpdf.getRoot().getKey("/Pages");
        if (!pages.isDictionary())
            return std::nullopt;
        QPDFObjectHandle count = pages.getKey("/Count");
        if (!count.isInteger())
            return std::nullopt;
        return count.getIntValue();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::size_t> PDFStructure::listPages()
{
    if (!m_parser->pagesListed) {
        // Set before the attempt, so a failed listing is not tried again: later calls return the
        // same empty count.
        m_parser->pagesListed = true;
        try {
            m_parser->pages = m_parser->qpdf.getAllPages();
            m_parser->pageCount = m_parser->pages.size();
        } catch (...) {
            // No handles are kept after a failure, so pageWork and rotation fall back for each
            // index.
            m_parser->pages.clear();
        }
    }
    return m_parser->pageCount;
}

std::int64_t PDFStructure::pageWork(std::size_t index, std::int64_t limit)
{
    // An unlisted page counts as over the limit, so a caller comparing against the limit treats it
    // as too costly.
    if (index >= m_parser->pages.size())
        return limit + 1;
    return pageWorkBytes(m_parser->pages[index], limit);
}

int PDFStructure::rotation(std::size_t index)
{
    if (index >= m_parser->pages.size())
        return 0;
    try {
        // The helper also looks up the page tree, since /Rotate may be inherited from a parent
        // node. False asks for the value as it is, without making a private copy of a shared one.
        QPDFObjectHandle rotate = QPDFPageObjectHelper(m_parser->pages[index]).getAttribute("/Rotate", false);
        return rotate.isInteger() ? normalisedRotation(rotate.getIntValue()) : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace lumavoce::pdf_detail
