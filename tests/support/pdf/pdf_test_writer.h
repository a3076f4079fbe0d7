#pragma once

// A small writer of test PDFs: standard-14 fonts or embedded TrueType files, text runs at given positions with sizes and
// colours, media and crop boxes, /Rotate, a catalog /Lang written as any raw object, /Author,
// any number of pages and a nested outline. Offsets in the cross-reference table are computed,
// so the files open without repair. Test code only.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace lumavoce::testing {

// How the glyphs of a run in an embedded font are laid out along the baseline.
enum class PDFTestGlyphOrder {
    // In the text's order, left to right from x.
    logical,
    // Left to right from x in visual order: the text's right-to-left runs reversed, marks with
    // them (so a mark comes before its base), as most producers write right-to-left lines.
    visual,
    // In the text's order, each glyph left of the one before, the first one ending where a
    // left-to-right run of the same glyphs would end.
    logicalLeftward,
};

// How the codes of a run in a standard-14 font are written; no ToUnicode map in any case.
enum class PDFTestFontEncoding {
    winAnsi,
    // Codes 1, 2, ... given to the document's characters in their order of first use, named by
    // their standard glyph names in the font's /Differences: a custom encoding that a reader
    // resolves through the glyph names.
    customGlyphNames,
    // The same codes in a Type 3 font (each glyph a box) under glyph names no reader knows:
    // text without a usable map, which readers give as the raw codes.
    unknownGlyphNames,
};

struct PDFTestRun {
    // With a standard-14 font: encoded as WinAnsi (Latin-1 in practice); characters outside it
    // become '?'. With a font file: one glyph per code point (no shaping), mapped back to that
    // code point by the font's ToUnicode map.
    QString text;
    // Baseline start in user space (y up).
    double x = 72;
    double y = 700;
    double size = 12;
    // A standard-14 font name, e.g. "Helvetica", "Times-Roman", "Courier-Bold".
    QByteArray font = "Helvetica";
    // Fill colour, each component 0...1.
    double red = 0;
    double green = 0;
    double blue = 0;
    // A TrueType file embedded for this run instead of `font` (a Type 0 font whose codes are
    // glyph numbers, with a ToUnicode map), so any script the file covers can be written.
    QString fontFile = {};
    PDFTestGlyphOrder order = PDFTestGlyphOrder::logical;
    PDFTestFontEncoding encoding = PDFTestFontEncoding::winAnsi;
};

// A font file on this machine that covers Latin, Arabic and Hebrew; empty when there is none.
QString rightToLeftTestFontFile();
// A font file on this machine that covers Japanese kana and kanji (scripts/setup installs one);
// empty when there is none.
QString japaneseTestFontFile();

struct PDFTestBox {
    double x1 = 0;
    double y1 = 0;
    double x2 = 612;
    double y2 = 792;
};

// An XObject in a page's resources, named /<name>. A form without /Resources of its own sees
// the page's, so forms can draw each other by name.
struct PDFTestXObject {
    QByteArray name;
    // Dictionary entries other than /Length and /Filter, e.g. "/Subtype /Form /BBox [0 0 1 1]".
    QByteArray entries;
    QByteArray data;
    // Written with /FlateDecode.
    bool deflate = false;
};

struct PDFTestPage {
    std::vector<PDFTestRun> runs;
    // Content operators written after the runs, as they are (inline images, "/Fm1 Do", ...).
    // A standard-14 font some run uses is also a resource under its own name ("/Courier 10 Tf").
    QByteArray rawContent;
    // The content stream written with /FlateDecode.
    bool deflateContent = false;
    // When set: the content stream is `contentData` as it is, under this raw /Filter value
    // (e.g. "/JBIG2Decode" or "[/FlateDecode /DCTDecode]"), in place of the runs and raw content.
    QByteArray contentFilter;
    QByteArray contentData;
    std::vector<PDFTestXObject> xobjects;
    PDFTestBox mediaBox;
    std::optional<PDFTestBox> cropBox;
    // Written as /Rotate when not 0.
    int rotate = 0;
};

struct PDFTestOutlineItem {
    QString title;
    int pageIndex = 0;
    // The destination's top in user space (an /XYZ destination with left 0).
    double top = 792;
    std::vector<PDFTestOutlineItem> children;
};

struct PDFTestDocument {
    std::vector<PDFTestPage> pages;
    // The catalog's /Lang value as a raw PDF object, e.g. "(en-GB)" or "/en".
    std::optional<QByteArray> language;
    // /Author of the information dictionary, written as a UTF-16BE text string.
    std::optional<QString> author;
    // /Author as a raw PDF object (wins over `author`), e.g. "42".
    std::optional<QByteArray> rawAuthor;
    std::vector<PDFTestOutlineItem> outline;

    QByteArray build() const;
};

// One page holding the given lines of 12 pt Helvetica, 14 pt apart from the top margin down.
PDFTestPage pageWithLines(const std::vector<QString>& lines, double size = 12);

// An embedded JBIG2 stream of one all-white page `side` pixels square: a page information
// segment, an immediate generic region coded with MMR (one bit a row) and an end of page. A few
// kilobytes that decode to side² / 8 bytes.
QByteArray whiteJBIG2Page(quint32 side);

// A page whose content stream is coded with the given raw /Filter value (an image filter such as
// "/JBIG2Decode", or an array holding one). Its data is whiteJBIG2Page(100000), 1.25 GB once
// decoded, whatever the filter says.
PDFTestPage imageCodedPage(const QByteArray& filter);

// Encrypts a PDF with qpdf's command line (AES-256) using the given passwords; an empty
// result when qpdf fails.
QByteArray encryptWithQpdf(const QByteArray& pdf, const QByteArray& userPassword, const QByteArray& ownerPassword);

} // namespace lumavoce::testing
