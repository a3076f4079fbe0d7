// The PDF layer's own readers of outside bytes. The first byte picks which one the rest is for:
// 0 reads the rest as a document through qpdf, as every page is measured before poppler may read
// it (facts, the declared and the listed page count, each page's work and rotation); any other
// value reads it as what a page reader process answers for a page. A measure beyond its limit
// or a rotation that is no quarter turn is a fault, and so is a decoded page whose encoding
// does not decode to the same page again.

#include "platform/pdf/pdf_page_transfer.h"
#include "platform/pdf/pdf_structure.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace lumavoce;
using namespace lumavoce::pdf_detail;

// Small enough that a run stays fast; the rules are the ones the application's limit follows.
constexpr std::int64_t workLimit = std::int64_t(1) << 20;
constexpr std::size_t measuredPages = 64;

void require(bool holds)
{
    if (!holds)
        std::abort();
}

void measureDocument(const QByteArray& bytes)
{
    PDFStructure::Opening opening = PDFStructure::Opening::unreadable;
    const auto structure = PDFStructure::open(bytes, opening);
    require((structure != nullptr) == (opening == PDFStructure::Opening::opened));
    if (!structure)
        return;
    (void)structure->facts();
    (void)structure->declaredPageCount();
    const std::optional<std::size_t> pages = structure->listPages();
    for (std::size_t index = 0; pages && index < std::min(*pages, measuredPages); ++index) {
        const std::int64_t work = structure->pageWork(index, workLimit);
        require(work >= 0 && work <= workLimit + 1);
        const int rotation = structure->rotation(index);
        require(rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270);
    }
}

bool samePage(const PageContents& a, const PageContents& b)
{
    if (a.rotation != b.rotation || a.text != b.text || a.boxes.size() != b.boxes.size()
        || a.runs.size() != b.runs.size())
        return false;
    // Coordinates are compared through their encoding: a NaN never equals itself.
    return encodePageContents(a) == encodePageContents(b);
}

void decodeReply(const QByteArray& bytes)
{
    const std::optional<PageContents> page = decodePageContents(bytes);
    if (!page)
        return;
    const std::optional<PageContents> again = decodePageContents(encodePageContents(*page));
    require(again && samePage(*page, *again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] == 0)
        measureDocument(rest);
    else
        decodeReply(rest);
    return 0;
}
