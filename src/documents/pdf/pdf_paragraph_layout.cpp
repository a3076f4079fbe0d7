/*
 * Turns a page's text and geometry into blocks with a role and, for two-column pages, a reading
 * order. collectLines cuts the text into lines with rectangles and font sizes. evidence checks
 * those lines, tries twoColumnEvidence first, falls back on paragraphBlocks, and then splits off
 * and marks footnotes. A check that fails ends in nullopt, not in a partial layout. Ranges are
 * UTF-16 offsets into the one page text throughout, and evidence returns blocks only when they
 * cover all of its text other than white space.
 */
#include "documents/pdf/pdf_paragraph_layout.h"

#include "documents/document_text.h"
#include "platform/text/normalization.h"
#include "platform/text/regular_expression.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace lumavoce {
namespace {

using Line = PDFParagraphLayout::Line;
using Evidence = PDFParagraphLayout::Evidence;

// Compiled once; an immutable pattern is safe to share between threads. A pattern that does
// not compile matches nothing.
bool matches(const std::optional<RegularExpression>& pattern, const QString& text)
{
    return pattern && pattern->containsMatch(text);
}

std::optional<RegularExpression> compile(const QString& pattern)
{
    auto compiled = makeRegularExpression(pattern);
    if (!compiled)
        return std::nullopt;
    return *compiled;
}

// A bullet or a number with "." or ")" must be followed by white space and more text: "3. Salt"
// matches, "3.5 grams" does not.
bool matchesListMarker(const QString& text)
{
    static const std::optional<RegularExpression> pattern =
        compile(QStringLiteral("^(?:[\u2022\u25E6\u25AA\u2023]|\\d+[.)])\\s+\\S"));
    return matches(pattern, text);
}

// Closing quotes and brackets may follow the mark, so a line ending in a full stop and a quote
// still counts. A colon or semicolon counts as an end too.
bool matchesSentenceEnd(const QString& text)
{
    static const std::optional<RegularExpression> pattern =
        compile(QStringLiteral("[.!?\u2026\u3002\uFF01\uFF1F\u0964\u0965:;][\"'\u201D\u2019\u00BB\uFF09)]*$"));
    return matches(pattern, text);
}

// Looser than the list marker, as the "." or ")" after a number is optional: "12 See also"
// matches. "1999 saw" does not, because at most three digits are allowed.
bool matchesFootnoteMarker(const QString& text)
{
    static const std::optional<RegularExpression> pattern = compile(QStringLiteral(
        "^(?:[0-9]{1,3}[.)]?|[\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079\u2070]{1,3}|[*\u2020\u2021])\\s+\\S"));
    return matches(pattern, text);
}

bool isUsableRect(const PDFRect& r)
{
    return r.isFinite() && !r.isEmpty();
}

bool hasPositiveFiniteSize(double size)
{
    return std::isfinite(size) && size > 0;
}

// A line's own checks shared by the paragraph layout and the evidence.
bool isWellFormedLine(const Line& line, qsizetype textLength)
{
    // Width and height must be positive as stored, so a rectangle with negative extents fails here
    // even if it has an area. collectLines passes standardized rectangles.
    const PDFRect& b = line.bounds;
    return line.sourceRange.location >= 0 && line.sourceRange.length >= 0 && line.sourceRange.end() <= textLength
        && hasPositiveFiniteSize(line.fontSize) && b.width > 0 && b.height > 0 && b.isFinite();
}

qsizetype letterCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t scalar = scalarAt(text, i);
        if (isLetterOrMark(scalar))
            ++count;
        i += utf16Length(scalar);
    }
    return count;
}

QString textOver(const QString& text, const SourceRange& range)
{
    return substringOfNSStringRange(text, range).value_or(QString());
}

// The point size carrying the most weight; ties go to the smaller size.
double heaviestSize(const std::map<double, qint64>& totals)
{
    double best = 0;
    qint64 bestWeight = -1;
    for (const auto& [size, weight] : totals) {
        // The map runs from small to large sizes, so the strict comparison lets the smaller one
        // keep a tie.
        if (weight > bestWeight) {
            best = size;
            bestWeight = weight;
        }
    }
    return best;
}

// Line ranges as the text system cuts them: each ends after its terminator (LF, CR, CR LF,
// NEL, LS or PS).
std::vector<TextRange> lineRanges(const QString& text)
{
    std::vector<TextRange> ranges;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029) {
            qsizetype end = i + 1;
            // CR LF is taken as one terminator and i moves past both, or the LF would make a line
            // of its own. "a", CR, LF, "b" gives the ranges 0 to 3 and 3 to 4.
            if (c == u'\r' && end < n && text.at(end) == QLatin1Char('\n'))
                ++end;
            ranges.push_back({start, end - start});
            start = end;
            i = end - 1;
        }
    }
    if (start < n)
        ranges.push_back({start, n - start});
    return ranges;
}

// Weighs each run's size by the units it shares with the range. When no run with a usable size
// overlaps it, the rectangle's height stands in.
double fontSizeOf(const std::vector<PDFFontRun>& runs, const SourceRange& range, const PDFRect& bounds)
{
    std::map<double, qint64> totals;
    for (const PDFFontRun& run : runs) {
        const qint64 start = std::max<qint64>(run.range.location, range.location);
        const qint64 end = std::min<qint64>(run.range.end(), range.end());
        if (end <= start || !hasPositiveFiniteSize(run.pointSize))
            continue;
        totals[run.pointSize] += end - start;
    }
    if (totals.empty())
        return bounds.height;
    return heaviestSize(totals);
}

// The range runs from the row's start to the line's end and so takes in what lies between them,
// while the text is joined with a single space; the two can differ. The font size is that of the
// longer part, and the row's on a tie. The line must come after the row in the text.
Line mergedRow(const Line& row, const Line& line)
{
    Line merged;
    merged.sourceRange = {row.sourceRange.location, line.sourceRange.end() - row.sourceRange.location};
    merged.text = row.text + QLatin1Char(' ') + line.text;
    merged.bounds = row.bounds.united(line.bounds);
    merged.fontSize = row.sourceRange.length < line.sourceRange.length ? line.fontSize : row.fontSize;
    return merged;
}

QList<SourceTextBlock> asBlocks(const std::vector<Line>& lines)
{
    QList<SourceTextBlock> blocks;
    for (const Line& line : lines)
        blocks.append({line.sourceRange, SourceTextBlockRole::paragraph});
    return blocks;
}

bool coversText(const QList<SourceTextBlock>& blocks, const QString& text)
{
    return rangesCoverNonWhitespaceText(blocks, text);
}

} // namespace

// --- Lines ----------------------------------------------------------------------------------

bool PDFParagraphLayout::isSameVisualLine(const PDFRect& a, const PDFRect& b, const std::optional<PDFRect>& pageBounds)
{
    if (!isUsableRect(a) || !isUsableRect(b))
        return false;
    const PDFRect ra = a.standardized(), rb = b.standardized();
    const double tallest = std::max(ra.height, rb.height);
    // For two boxes 10 high the midpoints may be 4 apart, the vertical overlap must reach 5.5, and
    // b may begin up to 4.5 before a ends or 6 after.
    if (std::abs(ra.midY() - rb.midY()) > 0.4 * tallest)
        return false;
    const double overlap = std::min(ra.maxY(), rb.maxY()) - std::max(ra.minY(), rb.minY());
    if (overlap < 0.55 * std::min(ra.height, rb.height))
        return false;
    // Measured from a's right edge to b's left edge, so the order of the arguments matters: b is
    // the part further right.
    const double gap = rb.minX() - ra.maxX();
    if (gap < -0.45 * tallest)
        return false;
    if (gap <= 0.6 * tallest)
        return true;
    // A wider gap only for small text in the page's top or bottom margin band.
    if (!pageBounds || pageBounds->isEmpty() || !std::isfinite(pageBounds->height))
        return false;
    // On a page 800 high the text may be at most 28 high, and both boxes must lie wholly within
    // the same outer band of 96.
    const PDFRect page = pageBounds->standardized();
    const double height = page.height;
    if (tallest > 0.035 * height)
        return false;
    const PDFRect both = ra.united(rb);
    return both.minY() >= page.maxY() - 0.12 * height || both.maxY() <= page.minY() + 0.12 * height;
}

bool PDFParagraphLayout::formsSingleVisualLine(const std::vector<std::optional<PDFRect>>& rectangles,
                                               const std::optional<PDFRect>& pageBounds)
{
    if (rectangles.empty())
        return false;
    // One part is one line even when it has no rectangle; collectLines turns away a missing
    // rectangle later.
    if (rectangles.size() == 1)
        return true;
    // Only neighbours are compared, so the parts have to come from left to right.
    for (size_t i = 0; i + 1 < rectangles.size(); ++i) {
        if (!rectangles[i] || !rectangles[i + 1] || !isSameVisualLine(*rectangles[i], *rectangles[i + 1], pageBounds))
            return false;
    }
    return true;
}

// Each line of the text is selected on the page, and the selected text must agree with it, up to
// canonical equivalence, before its rectangle is used. One line that fails gives up the whole
// page, because a list with a line left out would no longer cover the text.
std::optional<std::vector<Line>> PDFParagraphLayout::collectLines(const PDFPage& page, const QString& text)
{
    // The tests on lines and columns take x as the reading direction and y as pointing up, which a
    // rotated page would upset.
    if (page.rotation() != 0 || text.size() > maximumPageUTF16Units)
        return std::nullopt;
    const PDFRect pageBounds = page.cropBox().standardized();
    static const std::vector<PDFFontRun> noRuns;
    // Run ranges are offsets into the page's own text. Over any other text they would point at the
    // wrong characters, so no runs are used then and sizes come from the box heights.
    const std::vector<PDFFontRun>& runs = page.text() == text ? page.fontRuns() : noRuns;

    std::vector<Line> lines;
    for (const TextRange& lineRange : lineRanges(text)) {
        const TextRange trimmed = trimmedRange(text, lineRange);
        if (trimmed.length == 0)
            continue;
        // Tested before the costlier selection, and again for each piece below, since one line of
        // text can give several.
        if (lines.size() >= size_t(maximumLines))
            return std::nullopt;
        const QString trimmedText = text.mid(trimmed.location, trimmed.length);
        const PDFSelection selection = page.selection(PDFTextRange{trimmed.location, trimmed.length});
        if (selection.isEmpty())
            return std::nullopt;
        const QString selected = selection.text();
        if (selected.isEmpty() || !isCanonicallyEquivalent(lumavoce::trimmedText(selected), trimmedText))
            return std::nullopt;

        struct Piece {
            SourceRange range;
            std::optional<PDFRect> bounds;
        };
        std::vector<Piece> pieces;
        const std::vector<PDFSelection> parts = selection.byLine();
        std::vector<std::optional<PDFRect>> partBounds;
        for (const PDFSelection& part : parts)
            partBounds.push_back(part.bounds());
        // Parts that sit side by side stay one line. Otherwise the line of text spans several
        // visual lines, and each part becomes a piece with its own range and rectangle.
        if (formsSingleVisualLine(partBounds, pageBounds)) {
            pieces.push_back({{trimmed.location, trimmed.length}, selection.bounds()});
        } else {
            for (size_t p = 0; p < parts.size(); ++p) {
                const PDFSelection& part = parts[p];
                // A piece is stored as one source range, which a part made of several stretches
                // does not have.
                if (part.ranges().size() != 1)
                    return std::nullopt;
                const PDFTextRange r = part.ranges().front();
                // Clips the part to the trimmed line, so that white space cut off above does not
                // come back through the selection.
                const qsizetype start = std::max(r.location, trimmed.location);
                const qsizetype end = std::min(r.end(), trimmed.end());
                if (end <= start || end > text.size())
                    return std::nullopt;
                const TextRange inner = trimmedRange(text, {start, end - start});
                if (inner.length == 0)
                    return std::nullopt;
                const QString partText = part.text();
                if (partText.isEmpty()
                    || !isCanonicallyEquivalent(lumavoce::trimmedText(partText),
                                                text.mid(inner.location, inner.length)))
                    return std::nullopt;
                pieces.push_back({{inner.location, inner.length}, partBounds[p]});
            }
            // paragraphBlocks demands lines in text order, so the order in which byLine gives the
            // parts is not relied on.
            std::stable_sort(pieces.begin(), pieces.end(),
                             [](const Piece& a, const Piece& b) { return a.range.location < b.range.location; });
        }
        for (const Piece& piece : pieces) {
            if (!piece.bounds || !isUsableRect(*piece.bounds))
                return std::nullopt;
            if (lines.size() >= size_t(maximumLines))
                return std::nullopt;
            const PDFRect bounds = piece.bounds->standardized();
            lines.push_back({piece.range, textOver(text, piece.range), bounds, fontSizeOf(runs, piece.range, bounds)});
        }
    }
    return lines;
}

double PDFParagraphLayout::dominantFontSize(const std::vector<Line>& lines)
{
    // Sizes are rounded to halves so that near-equal ones pool their weight: 10.9 and 11.1 both
    // count as 11. The weight is the length of the text, not the number of lines.
    std::map<double, qint64> totals;
    for (const Line& line : lines)
        totals[std::round(2 * line.fontSize) / 2] += line.sourceRange.length;
    return totals.empty() ? 0 : heaviestSize(totals);
}

SourceTextBlockRole PDFParagraphLayout::lineRole(const Line& line, double bodySize)
{
    // For a body size of 10 this takes 11.8 or more and at most 180 units of text. It comes before
    // the list test, so a large "1. Introduction" is a heading and not a list item.
    if (line.fontSize >= 1.18 * bodySize && line.sourceRange.length <= 180)
        return SourceTextBlockRole::heading;
    if (matchesListMarker(line.text))
        return SourceTextBlockRole::listItem;
    return SourceTextBlockRole::paragraph;
}

// --- Blocks ---------------------------------------------------------------------------------

std::optional<QList<SourceTextBlock>> PDFParagraphLayout::paragraphBlocks(const std::vector<Line>& lines,
                                                                          qsizetype textLength,
                                                                          const std::optional<PDFRect>& pageBounds)
{
    using Role = SourceTextBlockRole;
    if (lines.size() < 2 || lines.size() > size_t(maximumLines))
        return std::nullopt;
    qint64 previousEnd = 0;
    // Lines must follow each other in the text without overlap, because a block's range is later
    // cut from the start of its first row to the end of its last.
    for (const Line& line : lines) {
        if (line.sourceRange.length < 1 || !isWellFormedLine(line, textLength)
            || line.sourceRange.location < previousEnd)
            return std::nullopt;
        previousEnd = line.sourceRange.end();
    }

    std::vector<Line> rows;
    for (const Line& line : lines) {
        // A line either extends the last row or lies clearly below it. One that is level with the
        // row or above it, such as the top of a second column, ends the attempt: with boxes 12
        // high the midpoint has to drop by more than 3.
        if (!rows.empty() && isSameVisualLine(rows.back().bounds, line.bounds, pageBounds)) {
            rows.back() = mergedRow(rows.back(), line);
        } else if (!rows.empty()
                   && rows.back().bounds.midY() - line.bounds.midY()
                       <= 0.25 * std::min(rows.back().bounds.height, line.bounds.height)) {
            return std::nullopt;
        } else {
            rows.push_back(line);
        }
    }
    if (rows.size() < 2)
        return std::nullopt;

    const double d = dominantFontSize(rows);
    std::vector<double> minXs, maxXs;
    // The margins are taken only from rows near the dominant size, so that headings and small
    // notes do not shift them.
    for (const Line& row : rows) {
        if (std::abs(row.fontSize - d) <= std::max(0.5, 0.12 * d)) {
            minXs.push_back(row.bounds.minX());
            maxXs.push_back(row.bounds.maxX());
        }
    }
    const size_t n = minXs.size();
    if (n < 2)
        return std::nullopt;
    std::sort(minXs.begin(), minXs.end());
    std::sort(maxXs.begin(), maxXs.end());
    // Ranks instead of extremes, so that a few odd rows do not set the margins. With 11 rows the
    // left margin is the third smallest left edge and the right margin the tenth smallest right
    // edge.
    const double leftMargin = minXs[(n - 1) / 5];
    const double rightMargin = maxXs[std::min(n * 9 / 10, n - 1)];

    std::vector<double> gaps;
    for (size_t k = 0; k + 1 < rows.size(); ++k) {
        if (std::abs(rows[k].fontSize - d) <= 0.12 * d && std::abs(rows[k + 1].fontSize - d) <= 0.12 * d)
            gaps.push_back(rows[k].bounds.midY() - rows[k + 1].bounds.midY());
    }
    double spacing = 1.25 * d;
    if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        // The lower quartile stays close to the spacing inside paragraphs even when wider gaps are
        // common: 12, 12, 12, 13, 20 gives index 1, so 12.
        spacing = gaps[(gaps.size() - 1) / 4];
    }

    QList<SourceTextBlock> blocks;
    Role current = lineRole(rows[0], d);
    size_t start = 0;
    // Each pass decides whether a block ends between rows k and k + 1. start is the first row of
    // the open block and current its role, which stays that of its first row.
    for (size_t k = 0; k + 1 < rows.size(); ++k) {
        const Line& prev = rows[k];
        const Line& next = rows[k + 1];
        const Role nextRole = lineRole(next, d);
        const double gap = prev.bounds.midY() - next.bounds.midY();
        // Rows 10 high with a spacing of 12 give the larger of 13.5 and 16.2, so a drop of more
        // than 16.2 breaks.
        const double limit = std::max(1.35 * std::max(prev.bounds.height, next.bounds.height), 1.35 * spacing);
        const bool prevEnds = matchesSentenceEnd(prev.text);
        const double indent = next.bounds.minX() - leftMargin;
        // A first-line indent. At size 10 the next row starts 6.5 to 35 right of the margin and at
        // least 5.5 right of the row above, which must have ended a sentence or stopped more than
        // 15 short of the right margin. List items are left out, since their second row is often
        // indented under the marker.
        const bool indentBreak = indent >= 0.65 * d && indent <= 3.5 * d
            && next.bounds.minX() - prev.bounds.minX() >= 0.55 * d
            && (prevEnds || prev.bounds.maxX() < rightMargin - 1.5 * d) && current != Role::listItem;
        bool listBreak = false;
        // A wrapped sentence can happen to start a row with something like "12. ", so outside a
        // list a marker counts only after a wide gap or a finished sentence. Inside a list each
        // marker starts a new item.
        if (nextRole == Role::listItem)
            listBreak = current == Role::listItem || gap > limit || prevEnds;
        // Finds where running text resumes after a list. The open item has at least two rows, its
        // last one ends a sentence and hangs to the right, and the next row is back at the edge
        // where the item began.
        const bool itemEnd = current == Role::listItem && k + 1 - start >= 2 && prevEnds
            && next.bounds.minX() <= rows[start].bounds.minX() + 0.15 * d
            && prev.bounds.minX() > next.bounds.minX() + 0.55 * d;
        const bool headingChange = (nextRole == Role::heading) != (current == Role::heading);
        if (std::abs(next.fontSize - prev.fontSize) > 0.2 * d || gap > limit || indentBreak || listBreak || itemEnd
            || headingChange) {
            // The block ends with the previous row, so what lies between the two rows belongs to
            // no block. Callers that need full coverage test for it themselves.
            const qint64 blockStart = rows[start].sourceRange.location;
            blocks.append({{blockStart, prev.sourceRange.end() - blockStart}, current});
            start = k + 1;
            current = nextRole;
        }
    }
    // A block is closed only by the row after it, so the last one is still open here.
    const qint64 blockStart = rows[start].sourceRange.location;
    blocks.append({{blockStart, rows.back().sourceRange.end() - blockStart}, current});
    return blocks;
}

// Lines of the two columns can alternate in the text, so a block's range from first to last line
// may take in text of the other column. Each block is therefore cut into pieces wherever such text
// lies between two of its lines. On false, blocks may already hold another column's blocks.
bool PDFParagraphLayout::appendColumnBlocks(const std::vector<Line>& columnLines, const QString& text,
                                            QList<SourceTextBlock>& blocks, QList<SourceRange>& continuations)
{
    // Without page bounds the exception for wide gaps in the margins does not apply.
    const std::optional<QList<SourceTextBlock>> columnBlocks = paragraphBlocks(columnLines, text.size(), std::nullopt);
    if (!columnBlocks)
        return false;
    for (const SourceTextBlock& block : *columnBlocks) {
        std::vector<SourceRange> pieces;
        std::optional<SourceRange> piece;
        for (const Line& line : columnLines) {
            const SourceRange& r = line.sourceRange;
            if (r.location < block.sourceRange.location || r.end() > block.sourceRange.end())
                continue;
            if (!piece) {
                piece = r;
                continue;
            }
            const qint64 gapStart = piece->end();
            const qint64 gapLength = std::max<qint64>(0, r.location - gapStart);
            // Lines at 0 to 40 and 41 to 80 with a line feed between them become one piece from 0
            // to 80. With other text between them they stay two.
            if (isBlank(text.mid(gapStart, gapLength))) {
                piece->length = r.end() - piece->location;
            } else {
                pieces.push_back(*piece);
                piece = r;
            }
        }
        if (piece)
            pieces.push_back(*piece);
        for (size_t i = 0; i < pieces.size(); ++i) {
            blocks.append({pieces[i], block.role});
            // Only paragraphs report their later pieces as continuations; a heading or list item
            // that was cut does not.
            if (i > 0 && block.role == SourceTextBlockRole::paragraph)
                continuations.append(pieces[i]);
        }
    }
    return true;
}

// --- Evidence -------------------------------------------------------------------------------

bool PDFParagraphLayout::containsRightToLeftScalars(const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        const char32_t scalar = scalarAt(text, i);
        // This span holds Hebrew, Arabic and related scripts. One such scalar is enough, because
        // the two-column order puts the left column first.
        if (scalar >= 0x0590 && scalar <= 0x08FF)
            return true;
        i += utf16Length(scalar);
    }
    return false;
}

bool PDFParagraphLayout::columnLooksLikeProse(const std::vector<Line>& lines, const PDFRect& pageBounds,
                                              double bodySize)
{
    const double width = pageBounds.standardized().width;
    qsizetype prose = 0;
    for (const Line& line : lines) {
        // A single line more than 15 percent off the body size rules out the column: 11.6 against
        // 10 does.
        if (std::abs(line.fontSize - bodySize) > 0.15 * bodySize)
            return false;
        if (line.bounds.width >= 0.23 * width && letterCount(line.text) > 17)
            ++prose;
    }
    // A prose line on a page 600 wide is at least 138 wide and has 18 letters or more. There must
    // be three of them and they must make up two thirds of the column: 4 of 6 pass, 3 of 5 do not.
    return prose > 2 && 3 * prose >= 2 * qsizetype(lines.size());
}

// Tests for two columns step by step and gives nullopt at the first step that fails, after which
// evidence treats the page as a single column.
std::optional<Evidence> PDFParagraphLayout::twoColumnEvidence(const std::vector<Line>& lines, const QString& text,
                                                              const PDFRect& pageBounds)
{
    const PDFRect page = pageBounds.standardized();
    const double W = page.width, H = page.height;
    if (!(W > 0) || !(H > 0) || lines.size() < 8 || lines.size() > size_t(maximumLines)
        || containsRightToLeftScalars(text))
        return std::nullopt;

    std::vector<Line> body;
    std::vector<const Line*> others;
    for (const Line& line : lines) {
        // On a page from 0 to 800 the body has its midpoints between 96 and 704. The rest is set
        // aside, so that a running head or page number does not disturb the search for columns.
        const double mid = line.bounds.midY();
        if (mid > page.minY() + 0.12 * H && mid < page.maxY() - 0.12 * H)
            body.push_back(line);
        else
            others.push_back(&line);
    }
    if (body.size() < 8)
        return std::nullopt;

    std::vector<double> xs;
    for (const Line& line : body)
        xs.push_back(line.bounds.minX());
    // The split falls in the widest gap between neighbouring left edges. Edges at 50, 50, 320 and
    // 320 on a page 600 wide leave a gap of 270, above the 132 needed, and a split at 185.
    std::sort(xs.begin(), xs.end());
    double widest = -1;
    double split = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        if (xs[i + 1] - xs[i] > widest) {
            widest = xs[i + 1] - xs[i];
            split = (xs[i] + xs[i + 1]) / 2;
        }
    }
    if (widest < 0.22 * W)
        return std::nullopt;

    std::vector<Line> left, right;
    for (const Line& line : body)
        (line.bounds.minX() < split ? left : right).push_back(line);
    if (left.size() < 4 || right.size() < 4)
        return std::nullopt;

    double leftMaxX = -INFINITY, rightMinX = INFINITY;
    // U and X become the lowest and highest edge of the left column, V and R those of the right
    // one. The infinities give way to the first line met.
    double U = INFINITY, X = -INFINITY, V = INFINITY, R = -INFINITY;
    for (const Line& line : left) {
        leftMaxX = std::max(leftMaxX, line.bounds.maxX());
        U = std::min(U, line.bounds.minY());
        X = std::max(X, line.bounds.maxY());
    }
    for (const Line& line : right) {
        rightMinX = std::min(rightMinX, line.bounds.minX());
        V = std::min(V, line.bounds.minY());
        R = std::max(R, line.bounds.maxY());
    }
    // The gap is taken between the innermost edges, so one line of the left column that reaches
    // across the page is enough to refuse it.
    if (rightMinX - leftMaxX < 0.035 * W)
        return std::nullopt;

    const double d = dominantFontSize(body);
    if (!columnLooksLikeProse(left, page, d) || !columnLooksLikeProse(right, page, d))
        return std::nullopt;
    // The columns must stand beside each other over 65 percent of the shorter one. Left from 300
    // to 700 and right from 100 to 500 share 200 of 400, which is too little.
    if (std::min(X, R) - std::max(U, V) < 0.65 * std::min(X - U, R - V))
        return std::nullopt;

    std::vector<Line> top, bottom;
    for (const Line* line : others) {
        // What is not body text must be short and lie wholly above or below both columns, as it
        // would otherwise have no clear place in the reading order.
        if (line->sourceRange.length > 160)
            return std::nullopt;
        if (line->bounds.minY() > std::max(X, R))
            top.push_back(*line);
        else if (line->bounds.maxY() < std::min(U, V))
            bottom.push_back(*line);
        else
            return std::nullopt;
    }
    const auto topFirst = [](const Line& a, const Line& b) { return a.bounds.midY() > b.bounds.midY(); };
    std::stable_sort(top.begin(), top.end(), topFirst);
    std::stable_sort(bottom.begin(), bottom.end(), topFirst);

    // Filled in reading order: lines above, left column, right column, lines below.
    // evidence.blocks gets the same blocks sorted by their place in the text, so the two lists are
    // matched by range and not by index.
    QList<SourceTextBlock> ordered;
    QList<SourceRange> continuations;
    for (const Line& line : top)
        ordered.append({line.sourceRange, lineRole(line, d)});
    if (!appendColumnBlocks(left, text, ordered, continuations)
        || !appendColumnBlocks(right, text, ordered, continuations))
        return std::nullopt;
    for (const Line& line : bottom)
        ordered.append({line.sourceRange, lineRole(line, d)});

    Evidence evidence;
    QList<SourceRange> readingOrder;
    for (const SourceTextBlock& block : ordered)
        readingOrder.append(block.sourceRange);
    evidence.blocks = ordered;
    std::stable_sort(evidence.blocks.begin(), evidence.blocks.end(),
                     [](const SourceTextBlock& a, const SourceTextBlock& b) {
                         return a.sourceRange.location < b.sourceRange.location;
                     });
    if (!coversText(evidence.blocks, text))
        return std::nullopt;
    std::stable_sort(continuations.begin(), continuations.end(),
                     [](const SourceRange& a, const SourceRange& b) { return a.location < b.location; });
    evidence.blockReadingOrder = readingOrder;
    evidence.blockContinuationRanges = continuations;
    return evidence;
}

std::optional<Evidence> PDFParagraphLayout::evidence(const PDFPage& page, const QString& text)
{
    const std::optional<std::vector<Line>> lines = collectLines(page, text);
    if (!lines || lines->empty())
        return std::nullopt;
    return evidence(*lines, text, page.cropBox().standardized());
}

std::optional<Evidence> PDFParagraphLayout::evidence(const std::vector<Line>& lines, const QString& text,
                                                     const PDFRect& pageBounds)
{
    // Text that no line covers could not be covered by a block on good grounds, so this is tested
    // before any layout work.
    if (lines.empty() || !coversText(asBlocks(lines), text))
        return std::nullopt;
    // The marker and sentence patterns look at a line's text while the results are ranges, so the
    // two have to agree for each line.
    for (const Line& line : lines) {
        if (!isWellFormedLine(line, text.size())
            || !isCanonicallyEquivalent(textOver(text, line.sourceRange), line.text))
            return std::nullopt;
    }
    // Tried first because paragraphBlocks gives up on a line that is level with or above the row
    // before it, as the first line of a second column is. A two-column result returns here and
    // does not go through the footnote steps.
    if (std::optional<Evidence> columns = twoColumnEvidence(lines, text, pageBounds))
        return columns;

    std::optional<QList<SourceTextBlock>> laidOut = paragraphBlocks(lines, text.size(), pageBounds);
    if (!laidOut || !coversText(*laidOut, text))
        return std::nullopt;
    QList<SourceTextBlock> blocks = *laidOut;

    const PDFRect page = pageBounds.standardized();
    const double H = page.height;
    const double bottom = page.minY();
    // The body size that notes are compared with is taken from lines above the usual place of
    // notes. On a page from 0 to 800 that means midpoints between 320 and 720.
    std::vector<Line> zone;
    for (const Line& line : lines) {
        const double mid = line.bounds.midY();
        if (mid > bottom + 0.4 * H && mid < page.maxY() - 0.1 * H)
            zone.push_back(line);
    }
    // With fewer than two such lines there is no body size to compare with, so the blocks go out
    // without footnotes.
    if (zone.size() < 2)
        return Evidence{blocks, {}, std::nullopt, {}};
    const double d = dominantFontSize(zone);

    // Rows, with the page text over a merged row's whole range as its text.
    std::vector<Line> rows;
    for (const Line& line : lines) {
        if (!rows.empty() && isSameVisualLine(rows.back().bounds, line.bounds, page)) {
            Line merged = mergedRow(rows.back(), line);
            merged.text = textOver(text, merged.sourceRange);
            rows.back() = merged;
        } else {
            rows.push_back(line);
        }
    }

    // For a body size of 10 a note is 5.5 to 9 in size, and its top edge lies in the lowest 40
    // percent of the page.
    const auto isNoteSized = [&](const Line& row) {
        return row.fontSize >= 0.55 * d && row.fontSize <= 0.9 * d && row.bounds.maxY() <= bottom + 0.4 * H;
    };

    // A note that the paragraph layout ran into the block above it is split off at its row.
    for (const Line& row : rows) {
        if (!isNoteSized(row) || !matchesFootnoteMarker(row.text))
            continue;
        const qint64 M = row.sourceRange.location;
        for (qsizetype b = 0; b < blocks.size(); ++b) {
            // A copy, because the entry is overwritten and the list grows below.
            const SourceTextBlock block = blocks[b];
            // The note must start strictly inside the block; one that already begins a block needs
            // no split.
            if (!(block.sourceRange.location < M && M < block.sourceRange.end()))
                continue;
            std::optional<qint64> E;
            // Finds the end of the last line before the note, so that the upper block ends with
            // its text. A block from 0 to 500 with a line ending at 300 and a note at 302 becomes
            // 0 to 300 and 302 to 500.
            for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
                if (it->sourceRange.end() <= M) {
                    E = it->sourceRange.end();
                    break;
                }
            }
            if (E) {
                blocks[b] = {{block.sourceRange.location, *E - block.sourceRange.location}, block.role};
                blocks.insert(b + 1, {{M, block.sourceRange.end() - M}, SourceTextBlockRole::paragraph});
            }
            break;
        }
    }
    // A split drops what lies between E and M, so coverage is tested again.
    if (!coversText(blocks, text))
        return std::nullopt;

    QList<SourceRange> footnotes;
    for (const SourceTextBlock& block : blocks) {
        std::vector<const Line*> inside;
        for (const Line& row : rows) {
            if (row.sourceRange.location >= block.sourceRange.location
                && row.sourceRange.end() <= block.sourceRange.end())
                inside.push_back(&row);
        }
        // The first row needs the marker and at least 8 letters, which leaves out figures and
        // other short numbered scraps.
        if (inside.empty() || !matchesFootnoteMarker(inside.front()->text) || letterCount(inside.front()->text) < 8)
            continue;
        // One row at body size, or one reaching above the lowest 40 percent of the page, leaves
        // the whole block unmarked.
        if (std::all_of(inside.begin(), inside.end(), [&](const Line* row) { return isNoteSized(*row); }))
            footnotes.append(block.sourceRange);
    }
    // A note such as "3. See the appendix" also matches the list marker and may have been made a
    // list item, so its role is set back to paragraph.
    for (SourceTextBlock& block : blocks) {
        if (footnotes.contains(block.sourceRange))
            block.role = SourceTextBlockRole::paragraph;
    }
    return Evidence{blocks, footnotes, std::nullopt, {}};
}

} // namespace lumavoce
