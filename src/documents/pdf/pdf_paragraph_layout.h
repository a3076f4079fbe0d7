#pragma once

// The structure of a PDF page, recovered from its visual lines and font sizes: rows, paragraph,
// heading and list blocks, two-column reading order with paragraph continuations, and footnotes.
// Best effort throughout: whenever the page's text and geometry do not agree well enough, the
// operations give nothing and the page is read as plain text.
//
// Geometry is page space in points with y growing upward; rectangles are standardized.
//
// Ties: where two point sizes carry the same total length (the font size of a line, the body
// size), the smaller size wins. Body text is the smaller of two equally long sizes far more
// often than not, and a fixed rule keeps the result independent of the order of the runs.

#include "documents/source_page.h"
#include "documents/source_range.h"
#include "platform/pdf/pdf_document.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace lumavoce {

struct PDFParagraphLayout {
    PDFParagraphLayout() = delete;

    // At most this many lines per page; longer pages are not laid out.
    static constexpr int maximumLines = 400;
    static constexpr qsizetype maximumPageUTF16Units = 100000;

    struct Line {
        // UTF-16 range in the page text.
        SourceRange sourceRange;
        // The page text over that range (for a merged row: the texts joined by one space).
        QString text;
        PDFRect bounds;
        double fontSize = 0;

        bool operator==(const Line&) const = default;
    };

    struct Evidence {
        // In text order, covering all non-whitespace text of the page.
        QList<SourceTextBlock> blocks;
        QList<SourceRange> footnoteRanges;
        // Only for a two-column page: every block's range once, in reading order.
        std::optional<QList<SourceRange>> blockReadingOrder;
        // Blocks that continue the paragraph of an earlier block, in text order.
        QList<SourceRange> blockContinuationRanges;

        bool operator==(const Evidence&) const = default;
    };

    // --- Lines and blocks ---

    // The page's visual lines in text order; nothing when the page cannot be laid out.
    static std::optional<std::vector<Line>> collectLines(const PDFPage& page, const QString& text);
    // B continues A on the same visual line.
    static bool isSameVisualLine(const PDFRect& a, const PDFRect& b, const std::optional<PDFRect>& pageBounds);
    static bool formsSingleVisualLine(const std::vector<std::optional<PDFRect>>& rectangles,
                                      const std::optional<PDFRect>& pageBounds);
    // The body font size: the half-point size carrying the most text; 0 for no lines.
    static double dominantFontSize(const std::vector<Line>& lines);
    static SourceTextBlockRole lineRole(const Line& line, double bodySize);
    // Rows grouped into blocks covering the rows from the first row's start to the last's end.
    static std::optional<QList<SourceTextBlock>> paragraphBlocks(const std::vector<Line>& lines, qsizetype textLength,
                                                                 const std::optional<PDFRect>& pageBounds);
    // Appends a column's blocks, split into pieces where other text interrupts them; pieces
    // after the first of a paragraph are continuations. False when the column has no blocks.
    static bool appendColumnBlocks(const std::vector<Line>& columnLines, const QString& text,
                                   QList<SourceTextBlock>& blocks, QList<SourceRange>& continuations);

    // --- Footnotes and reading order ---

    static std::optional<Evidence> evidence(const PDFPage& page, const QString& text);
    // The evidence of already collected lines (what `evidence` does after collecting them).
    static std::optional<Evidence> evidence(const std::vector<Line>& lines, const QString& text,
                                            const PDFRect& pageBounds);
    static std::optional<Evidence> twoColumnEvidence(const std::vector<Line>& lines, const QString& text,
                                                     const PDFRect& pageBounds);
    static bool columnLooksLikeProse(const std::vector<Line>& lines, const PDFRect& pageBounds, double bodySize);
    // Some scalar lies in U+0590...U+08FF (Hebrew to the Arabic extensions).
    static bool containsRightToLeftScalars(const QString& text);
};

} // namespace lumavoce
