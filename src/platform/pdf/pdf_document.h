#pragma once

// Our PDF layer over poppler-glib, with qpdf for catalog facts poppler does not expose
// (encryption, the catalog's /Lang, each page's /Rotate). Documents open only from bytes the
// caller already read (through the safe-file helper): no path ever reaches a PDF library, so a
// link or a FIFO cannot be slipped in between the check and the read.
//
// What each operation gives:
// - Page text: `PDFPage::text()` is the one text of a page, used by extraction and by the
//   reader alike, so the two never disagree. It is poppler's text in its own reading order:
//   words joined by spaces, lines (and blocks) separated by one U+000A, no trailing break.
// - Geometry: page space in points with y growing upward (PDF user space, so a crop box that
//   does not start at 0 shows in the coordinates), whatever the page's /Rotate says.
// - Visual lines: the runs of text between line breaks of the page text; each is one line of
//   glyphs on one baseline as poppler grouped them.
// - Font runs: ranges of the page text with one font name, size and fill colour.
// - Raised characters: where the glyph boxes and sizes show a character set above its line.
//
// Threads: a document and its pages, selections included, are used by one thread at a time
// (the serial worker that opened it). Pages and selections keep the document alive; a page's
// text, boxes and runs are read once, on first use, and kept until the page is destroyed.
// Readers made by `openAnotherReader` may each be used by a different thread at the same time:
// each has a poppler document of its own, and what they share (the bytes, the catalog facts,
// qpdf's page measurements) is either never written after opening or guarded by a lock.
//
// Pages of outside documents can be read in a process of their own (`PDFPageReaderLimits`):
// poppler's work on a hostile page can be unbounded, and nothing interrupts it inside this
// process, so a page that takes too long or too much memory is abandoned with its process.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "platform/pdf/pdf_geometry.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumavoce {

namespace pdf_detail {
struct DocumentData;
struct PageData;
} // namespace pdf_detail

// A run of one font size, weight, slant and colour over the page text: what the layout of a
// page keeps of a font run.
struct PDFRunStyle {
    // UTF-16 units of the page text.
    PDFTextRange range;
    double pointSize = 0;
    // Read from the font name (Bold, Black, Heavy; Italic, Oblique).
    bool bold = false;
    bool italic = false;
    // Fill colour, each component 0...1 (device RGB as poppler reports it).
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const PDFRunStyle&) const = default;
};

struct PDFFontRun : PDFRunStyle {
    // The font's name without a subset prefix ("ABCDEF+").
    QString fontName;

    bool operator==(const PDFFontRun&) const = default;
};

// A set of characters of one page, as ascending, non-overlapping, non-adjacent ranges.
class PDFSelection {
public:
    PDFSelection() = default;

    bool isEmpty() const { return m_ranges.empty(); }
    const std::vector<PDFTextRange>& ranges() const { return m_ranges; }
    // The page text over each range, the ranges' texts joined by U+000A.
    QString text() const;
    // The union of the selected glyph boxes that have an area; nothing when there is none.
    std::optional<PDFRect> bounds() const;
    // One selection per visual line the selection touches, in text order. A line's part never
    // includes the line break that ends it.
    std::vector<PDFSelection> byLine() const;

private:
    friend class PDFPage;
    PDFSelection(std::shared_ptr<pdf_detail::PageData> page, std::vector<PDFTextRange> ranges);

    std::shared_ptr<pdf_detail::PageData> m_page;
    std::vector<PDFTextRange> m_ranges;
};

class PDFPage {
public:
    int index() const;
    // The crop box in page space (clipped to the media box), standardized.
    PDFRect cropBox() const;
    // The page's /Rotate, normalised to 0, 90, 180 or 270 (anything else counts as 0).
    int rotation() const;

    // The page text; the empty text when the page has none.
    const QString& text() const;
    // One box per UTF-16 unit of text() in page space (both units of a surrogate pair share
    // one); line breaks get empty boxes. Empty when poppler's layout does not line up with its
    // text, in which case every selection of the page is empty.
    const std::vector<PDFRect>& characterBoxes() const;
    // Runs of one font, size and colour over the page text, in text order. Empty when poppler's
    // runs do not line up with the text.
    const std::vector<PDFFontRun>& fontRuns() const;
    // The characters (never white space) set raised above their line or smaller and lifted off
    // its baseline, as note marks and superscripts are: ascending ranges of the page text that
    // neither overlap nor touch. Empty when the boxes do not line up with the text.
    const std::vector<PDFTextRange>& raisedCharacters() const;

    // The characters of a UTF-16 range (clipped to the text); empty when nothing remains.
    PDFSelection selection(PDFTextRange range) const;
    // The characters whose glyph box centre lies inside the rectangle; a line break is taken
    // along when the characters on both sides of it are.
    PDFSelection selection(const PDFRect& area) const;
    // The index of the first character whose glyph box contains the point.
    std::optional<qsizetype> characterIndexAt(PDFPoint point) const;

private:
    friend class PDFDocument;
    explicit PDFPage(std::shared_ptr<pdf_detail::PageData> data);
    std::shared_ptr<pdf_detail::PageData> m_data;
};

// The catalog's /Lang entry.
struct PDFCatalogLanguage {
    enum class Kind {
        absent,
        // A string object: its raw bytes and, when it converts, its text.
        string,
        // Anything else (a name, a number, ...).
        other,
    };
    Kind kind = Kind::absent;
    QByteArray bytes;
    std::optional<QString> text;
};

struct PDFDestination {
    // Zero-based page index.
    int pageIndex = 0;
    // The point the destination names, as the outline gives it: relative to its page's crop box,
    // which only a read of the page tells (pointOn places it).
    bool namesPoint = false;
    // From the crop box's left edge (none: the edge itself) and from its bottom edge (none: its
    // top edge).
    std::optional<double> left;
    std::optional<double> top;

    // The named point in page space on a page with this crop box; nothing when none is named.
    std::optional<PDFPoint> pointOn(const PDFRect& crop) const;

    bool operator==(const PDFDestination&) const = default;
};

struct PDFOutlineItem {
    std::optional<QString> label;
    std::optional<PDFDestination> destination;
    std::vector<PDFOutlineItem> children;
};

// How pages are read in a page reader process. Each reader of the document (see
// openAnotherReader) has a process of its own, started on its first page.
struct PDFPageReaderLimits {
    // A page not read in this time is abandoned. Real pages take milliseconds; the slowest pages
    // under the work limit below, a second or two on a busy machine.
    std::chrono::milliseconds pageTime = std::chrono::seconds(30);
    // The reader process's data (heap) limit; a page that needs more ends the process and is
    // abandoned. Not applied in sanitizer builds, whose shadow memory counts as data.
    qint64 memoryBytes = qint64(1) << 30;
    // Cancelling it abandons the page being read at once, and every later one.
    CancellationToken stop;
    // The reader program; empty for the one that comes with the application.
    QString program;
    // Test hook: called on the reading thread once the reader was asked for a page.
    std::function<void(int pageIndex)> pageRequested;
};

// Why a page is not given out.
enum class PDFPageFailure {
    // Out of range, a locked document or a page poppler cannot give.
    unreadable,
    // Over the work limit, or its content is coded as an image: refused unread, for safety.
    refused,
    // Its reader process took longer or more memory than allowed, died, could not be started, or
    // was stopped.
    abandoned,
};

class PDFDocument {
public:
    // At most this many outline items are read, and no deeper than this.
    static constexpr int maximumOutlineItems = 65536;
    static constexpr int maximumOutlineDepth = 64;
    // A page whose text passes would read more than this many bytes (its content streams,
    // the forms and annotation appearances it draws, counted per drawing, and the declared
    // decoded size of its inline images) is not given out: reading it could take minutes and
    // gigabytes. Real pages stay far below it; dense vector maps reach a few megabytes. Neither
    // is a page whose content (or a form it draws) is coded with an image filter: poppler would
    // decode it, maybe to gigabytes, where the measure cannot.
    static constexpr qint64 maximumPageWorkBytes = qint64(32) << 20;

    // Nothing when the bytes are not a PDF either library can read. A document that needs a
    // password opens locked: it reports encrypted and locked and gives no pages or metadata.
    static std::optional<PDFDocument> open(QByteArray bytes);
    // The same, with every page read in a page reader process within `limits`.
    static std::optional<PDFDocument> open(QByteArray bytes, PDFPageReaderLimits limits);

    // Another reader of the same document for another thread: its own poppler document over
    // the same bytes (not copied), the same facts, and page measurements shared with this one.
    // Safe to call while another reader is in use on another thread. Nothing for a locked
    // document or when poppler cannot open the bytes again. Each reader parses the document's
    // cross-reference and page tree again: worth it only for work spread over many pages.
    std::optional<PDFDocument> openAnotherReader() const;

    // Has an /Encrypt dictionary, even when the empty user password opens it.
    bool isEncrypted() const;
    // Cannot be read without a password.
    bool isLocked() const;
    // 0 when locked.
    int pageCount() const;
    // Nothing for an index out of range, a locked document, a page poppler cannot give, a
    // page over the work limit above or an abandoned one.
    std::optional<PDFPage> page(int index) const;
    // The same, telling why there is no page.
    Result<PDFPage, PDFPageFailure> readPage(int index) const;
    // With page readers: starts this reader's process now rather than with its first page, so
    // that its start-up overlaps the caller's other work (a reader that cannot start abandons its
    // first page, as it would there). Does nothing for a document read in this process.
    void startPageReader() const;

    // The information dictionary's /Author when it is a text string (U+0000 kept).
    std::optional<QString> author() const;
    // The information dictionary's /Title when it is a text string (U+0000 kept).
    std::optional<QString> title() const;
    PDFCatalogLanguage catalogLanguage() const;
    // The outline's top-level items with their children (bounded as above). Reads no page: a
    // destination names a page in range, whether or not that page can be read.
    std::vector<PDFOutlineItem> outline() const;

private:
    explicit PDFDocument(std::shared_ptr<pdf_detail::DocumentData> data);
    std::shared_ptr<pdf_detail::DocumentData> m_data;
};

} // namespace lumavoce
