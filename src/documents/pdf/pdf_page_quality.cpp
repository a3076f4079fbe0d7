/*
 * Scores a page's text and collects warnings. Blank text and text made mostly of glyph codes are
 * rejected at once with score 0; other text starts at 1.0 and loses points for each finding. The
 * overload that takes a page turns the page's line rectangles into two flags and hands them, with
 * the text, to the overload that needs no page. The geometry tests and the symbol scans stop at
 * fixed caps, which bounds their work on a huge page.
 */
#include "documents/pdf/pdf_page_quality.h"

#include "documents/pdf/pdf_text_scanners.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {
namespace {

// The pair loop in lineGeometryFlags is quadratic; 400 lines keep it to 79,800 pairs at most.
constexpr int maximumGeometryLines = 400;
constexpr qsizetype symbolScanScalars = 20000;

bool isAlphanumericScalar(char32_t scalar)
{
    // ASCII has letters and decimal digits only, no marks or other numbers.
    if (scalar < 0x80)
        return (scalar >= U'0' && scalar <= U'9') || (scalar >= U'A' && scalar <= U'Z')
            || (scalar >= U'a' && scalar <= U'z');
    return isLetter(scalar) || isMark(scalar) || generalCategory(scalar) == GeneralCategory::decimalNumber
        || generalCategory(scalar) == GeneralCategory::letterNumber
        || generalCategory(scalar) == GeneralCategory::otherNumber;
}

bool isFormulaSymbol(char32_t scalar)
{
    static constexpr char32_t symbols[] = {U'=',      U'<',      U'>',      U'\u00B1', U'\u00D7', U'\u00F7',
                                           U'\u2211', U'\u221A', U'\u222B', U'{',      U'}',      U'[',
                                           U']',      U'^',      U'\\',     U'|',      U'~'};
    return std::find(std::begin(symbols), std::end(symbols), scalar) != std::end(symbols);
}

DocumentQualityWarning warning(DocumentQualityWarningKind kind, qint64 pageIndex, const char* text)
{
    // Indexes count from zero and messages from one, so index 0 reads "Page 1".
    return {kind, pageIndex, QStringLiteral("Page ") + QString::number(pageIndex + 1) + QLatin1String(text)};
}

} // namespace

qsizetype alphanumericScalarCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t scalar = scalarAt(text, i);
        if (isAlphanumericScalar(scalar))
            ++count;
        // Steps over both halves of a surrogate pair, so that it counts as one scalar.
        i += utf16Length(scalar);
    }
    return count;
}

bool isMostlyRawGlyphCodes(const QString& text)
{
    qsizetype codes = 0;
    qsizetype visible = 0;
    qsizetype scalars = 0;
    for (qsizetype i = 0; i < text.size() && scalars < symbolScanScalars; ++scalars) {
        const char32_t scalar = scalarAt(text, i);
        i += utf16Length(scalar);
        // This test comes before the white space test, so a scalar that satisfies both counts as a
        // code.
        if (isUnreadableScalar(scalar))
            ++codes;
        else if (QChar::isSpace(scalar) || generalCategory(scalar) == GeneralCategory::format)
            continue;
        ++visible;
    }
    // Strictly more than half: 5 codes among 10 visible scalars give false, 6 give true. Text with
    // nothing visible gives false.
    return visible > 0 && 2 * codes > visible;
}

bool looksLikeFormulaOrCode(const QString& text)
{
    qsizetype letters = 0;
    qsizetype symbols = 0;
    qsizetype scalars = 0;
    for (qsizetype i = 0; i < text.size() && scalars < symbolScanScalars; ++scalars) {
        const char32_t scalar = scalarAt(text, i);
        if (isAlphanumericScalar(scalar))
            ++letters;
        else if (isFormulaSymbol(scalar))
            ++symbols;
        i += utf16Length(scalar);
    }
    // Takes at least 6 symbols and a share of 1.5 percent: 6 symbols beside 394 letters and digits
    // give exactly 0.015 and count, 6 beside 594 give 0.01 and do not.
    if (symbols > 5 && double(symbols) / double(std::max<qsizetype>(1, letters + symbols)) >= 0.015)
        return true;
    return countCodePatternMatches(text, 2) > 1;
}

PDFLineGeometryFlags lineGeometryFlags(const std::vector<PDFRect>& lineBounds, const PDFRect& pageBounds)
{
    PDFLineGeometryFlags flags;
    const double width = pageBounds.standardized().width;
    const double height = pageBounds.standardized().height;
    // Written as a negated comparison so that a NaN size is turned away too.
    if (!(width > 0) || !(height > 0))
        return flags;
    std::vector<PDFRect> kept;
    for (size_t i = 0; i < lineBounds.size() && i < size_t(maximumGeometryLines); ++i) {
        const PDFRect r = lineBounds[i].standardized();
        if (!r.isFinite() || r.isEmpty() || !(r.width > 4) || !(r.height > 2))
            continue;
        kept.push_back(r);
    }
    int pairs = 0;
    // Both loops end at the second pair, since one pair alone raises no flag and more than two add
    // nothing.
    for (size_t a = 0; a < kept.size() && pairs <= 1; ++a) {
        for (size_t b = a + 1; b < kept.size() && pairs <= 1; ++b) {
            const PDFRect& first = kept[a];
            const PDFRect& second = kept[b];
            if (std::abs(first.midY() - second.midY()) > std::max(3.0, 0.65 * std::min(first.height, second.height)))
                continue;
            const PDFRect& left = second.minX() < first.minX() ? second : first;
            // Compares addresses, not values, to take whichever of the two left does not refer to.
            const PDFRect& right = &left == &first ? second : first;
            // On a page 600 wide the gap must be at least 24 and neither line wider than 372,
            // which leaves out lines that run across the page.
            if (right.minX() - left.maxX() >= 0.04 * width && left.width <= 0.62 * width && right.width <= 0.62 * width)
                ++pairs;
        }
    }
    flags.possibleMultipleColumns = pairs > 1;
    int jumps = 0;
    for (size_t i = 0; i + 1 < kept.size(); ++i) {
        // The y axis points up, so a later line with a higher midpoint is a jump back, here by
        // more than 280 on a page 800 high. Going from the foot of one column to the head of the
        // next is one such jump, so a single one raises no flag.
        if (kept[i + 1].midY() - kept[i].midY() > 0.35 * height)
            ++jumps;
    }
    flags.suspiciousReadingOrder = jumps > 1;
    return flags;
}

PDFLineGeometryFlags pageLineGeometryFlags(const PDFPage& page)
{
    const PDFRect bounds = page.cropBox().standardized();
    if (!(bounds.width > 0) || !(bounds.height > 0))
        return {};
    const PDFSelection all = page.selection(bounds);
    if (all.isEmpty())
        return {};
    std::vector<PDFRect> lines;
    for (const PDFSelection& line : all.byLine()) {
        if (lines.size() >= size_t(maximumGeometryLines))
            break;
        // A line without a box counts as a null rectangle, which the tests drop.
        lines.push_back(line.bounds().value_or(PDFRect{}));
    }
    return lineGeometryFlags(lines, bounds);
}

ExtractionQuality assessPageQuality(const QString& text, qint64 pageIndex, PDFLineGeometryFlags geometry)
{
    using Kind = DocumentQualityWarningKind;
    ExtractionQuality quality;
    if (isBlank(text)) {
        quality.score = 0;
        quality.disposition = ExtractionDisposition::rejected;
        quality.warnings.append(warning(Kind::imageOnlyPage, pageIndex, " has no selectable text and may be a scan."));
        return quality;
    }
    // Unreadable rather than sparse: nothing of it could be spoken, so the page is refused.
    if (isMostlyRawGlyphCodes(text)) {
        quality.score = 0;
        quality.disposition = ExtractionDisposition::rejected;
        quality.warnings.append(
            warning(Kind::sparseText, pageIndex, " uses fonts without a text map; its words cannot be read."));
        return quality;
    }
    double score = 1.0;
    if (alphanumericScalarCount(text) < 40) {
        score = 0.75;
        quality.warnings.append(warning(Kind::sparseText, pageIndex, " contains very little selectable text."));
    }
    if (geometry.possibleMultipleColumns) {
        quality.warnings.append(warning(Kind::possibleMultipleColumns, pageIndex,
                                        " may contain multiple columns; confirm its reading order before playback."));
        score -= 0.35;
    }
    if (countTablePatternMatches(text, 2) > 1) {
        quality.warnings.append(
            warning(Kind::possibleTable, pageIndex, " may contain a table that will not read naturally."));
        score -= 0.25;
    }
    if (looksLikeFormulaOrCode(text)) {
        quality.warnings.append(
            warning(Kind::possibleFormulaOrCode, pageIndex, " contains symbol-heavy text that may not speak clearly."));
        score -= 0.15;
    }
    if (geometry.suspiciousReadingOrder) {
        quality.warnings.append(warning(Kind::suspiciousReadingOrder, pageIndex,
                                        " has an unusual text order; preview it before listening."));
        score -= 0.15;
    }
    // All findings together come to 0.75 - 0.35 - 0.25 - 0.15 - 0.15 = -0.15, hence the clamp.
    quality.score = std::clamp(score, 0.0, 1.0);
    // Columns and a table leave 0.40, which is a warning; with sparse text as well it is 0.15, and
    // the page is rejected.
    if (quality.score < 0.3)
        quality.disposition = ExtractionDisposition::rejected;
    else if (!quality.warnings.isEmpty())
        quality.disposition = ExtractionDisposition::warning;
    else
        quality.disposition = ExtractionDisposition::accepted;
    return quality;
}

ExtractionQuality assessPageQuality(const PDFPage& page, const QString& text, qint64 pageIndex)
{
    // Blank text is rejected whatever the geometry, so the page selection is not made for it.
    if (isBlank(text))
        return assessPageQuality(text, pageIndex, {});
    return assessPageQuality(text, pageIndex, pageLineGeometryFlags(page));
}

} // namespace lumavoce
