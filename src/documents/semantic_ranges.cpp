/*
 * Checks that the ranges recorded for a page fit its text and one another, and recognises the
 * image labels and numerals that some of them must mark. hasValidSemanticRanges() walks the blocks
 * first and gathers their ranges, which the checks of reading order, footnotes and continuations
 * then look up. Raised characters, labels, ordinals and omissions are checked against the text
 * without regard to blocks. The first broken rule ends the check with false.
 */
#include "documents/semantic_ranges.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/roman_numerals.h"
#include "platform/text/whitespace.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace lumavoce {

namespace {

// The slice is half-open: the unit at `to` is not looked at.
bool sliceIsBlank(const QString& text, qint64 from, qint64 to)
{
    return isBlank(text.mid(from, to - from));
}

// Callers check validity and bounds first, so the casts to qsizetype lose nothing.
bool onCharacterBoundaries(const QString& text, const SourceRange& range)
{
    return isOnComposedCharacterBoundaries(text, TextRange{qsizetype(range.location), qsizetype(range.length)});
}

// Ranges that are non-empty, ascending, non-overlapping, within the text and on character
// boundaries.
bool areOrderedDisjointCharacterRanges(const QList<SourceRange>& ranges, const QString& text)
{
    // End of the previous range. Ranges may touch: after 0 to 3, one starting at 3 passes and one
    // starting at 2 fails.
    qint64 cursor = 0;
    for (const SourceRange& range : ranges) {
        // isValid() must come first, since end() could overflow on an invalid range.
        if (!range.isValid() || range.length < 1 || range.location < cursor || range.end() > text.size())
            return false;
        if (!onCharacterBoundaries(text, range))
            return false;
        cursor = range.end();
    }
    return true;
}

bool hasDuplicates(const QList<SourceRange>& ranges)
{
    QSet<SourceRange> seen;
    for (const SourceRange& range : ranges) {
        if (seen.contains(range))
            return true;
        seen.insert(range);
    }
    return false;
}

// Equal locations pass, so callers pair this with a check for duplicates or overlaps.
bool isAscendingByLocation(const QList<SourceRange>& ranges)
{
    return std::is_sorted(ranges.begin(), ranges.end(),
                          [](const SourceRange& a, const SourceRange& b) { return a.location < b.location; });
}

} // namespace

bool isGenericImageLabel(const QString& text)
{
    // The entries must stay lower-case, because the text is lowered before the lookup; "Image"
    // matches, "image 2" does not.
    static const QSet<QString> labels{u"illustration"_qs, u"[illustration]"_qs, u"image"_qs, u"[image]"_qs,
                                      u"picture"_qs,      u"[picture]"_qs,      u"photo"_qs, u"[photo]"_qs};
    return labels.contains(lowercased(trimmedText(text)));
}

std::optional<int> romanNumeralValue(const QString& text)
{
    return canonicalRomanNumeralValue(text);
}

QString canonicalRomanNumeral(int value)
{
    return canonicalRomanNumeralText(value);
}

bool hasValidSemanticRanges(const SourcePage& page)
{
    const QString& text = page.canonicalText;
    const qint64 length = text.size();

    // Without blocks, the lists that refer to them must be absent; even an empty one fails.
    if (!page.textBlocks) {
        if (page.blockReadingOrder || page.footnoteRanges || page.blockContinuationRanges)
            return false;
    } else {
        const QList<SourceTextBlock>& blocks = *page.textBlocks;
        // End of the previous block. The text between it and the next block must be blank, so no
        // visible text lies outside the blocks.
        qint64 cursor = 0;
        QList<SourceRange> blockRanges;
        QSet<SourceRange> paragraphRanges;
        for (const SourceTextBlock& block : blocks) {
            const SourceRange& range = block.sourceRange;
            if (!range.isValid() || range.length < 1 || range.location < cursor || range.end() > length)
                return false;
            if (!onCharacterBoundaries(text, range) || !sliceIsBlank(text, cursor, range.location))
                return false;
            cursor = range.end();
            blockRanges.append(range);
            if (block.role == SourceTextBlockRole::paragraph)
                paragraphRanges.insert(range);
        }
        // The tail after the last block; with an empty block list this is the whole text.
        if (!sliceIsBlank(text, cursor, length))
            return false;

        if (page.blockReadingOrder) {
            const QList<SourceRange>& order = *page.blockReadingOrder;
            // Equal size, no duplicates and only known ranges together make the order a
            // permutation of the blocks, which are distinct because they are non-empty and do not
            // overlap.
            if (order.size() != blockRanges.size() || hasDuplicates(order))
                return false;
            const QSet<SourceRange> blockSet(blockRanges.begin(), blockRanges.end());
            for (const SourceRange& range : order) {
                if (!blockSet.contains(range))
                    return false;
            }
        }
        if (page.footnoteRanges) {
            const QList<SourceRange>& footnotes = *page.footnoteRanges;
            if (hasDuplicates(footnotes) || !isAscendingByLocation(footnotes))
                return false;
            // A footnote must match a whole paragraph block exactly; part of one, or a heading,
            // fails.
            for (const SourceRange& range : footnotes) {
                if (!paragraphRanges.contains(range))
                    return false;
            }
        }
        if (page.blockContinuationRanges) {
            const QList<SourceRange>& continuations = *page.blockContinuationRanges;
            if (hasDuplicates(continuations) || !isAscendingByLocation(continuations))
                return false;
            const QList<SourceRange>& order = page.blockReadingOrder ? *page.blockReadingOrder : blockRanges;
            QHash<SourceRange, qsizetype> firstPosition;
            // insert() replaces an existing entry, so walking backwards keeps the lowest index for
            // a range.
            for (qsizetype index = order.size() - 1; index >= 0; --index)
                firstPosition.insert(order.at(index), index);
            for (const SourceRange& range : continuations) {
                // A continuation needs a paragraph just before it in the order. An unknown range
                // gives -1 and the first block gives 0; both fail before `position - 1` is used as
                // an index.
                const qsizetype position = firstPosition.value(range, -1);
                if (order.isEmpty() || position < 1 || !paragraphRanges.contains(range)
                    || !paragraphRanges.contains(order.at(position - 1)))
                    return false;
            }
        }
    }

    // Unlike the other lists, raised ranges are not tested for character boundaries.
    if (page.raisedRanges) {
        qint64 previousEnd = 0;
        for (const SourceRange& range : *page.raisedRanges) {
            if (!range.isValid() || range.length < 1 || range.location < previousEnd || range.end() > length)
                return false;
            previousEnd = range.end();
        }
    }

    const QList<SourceRange> labels = page.genericImageLabelRanges.value_or(QList<SourceRange>{});
    const QList<SourceRange> ordinals = page.chapterOrdinalRanges.value_or(QList<SourceRange>{});
    const QList<SourceRange> omissions = page.narrationOmissionRanges.value_or(QList<SourceRange>{});
    QList<SourceRange> all = labels + ordinals + omissions;
    // Merging the three lists lets one pass find overlaps between lists too: a label over 0 to 5
    // and an omission over 3 to 4 fail.
    std::stable_sort(all.begin(), all.end(),
                     [](const SourceRange& a, const SourceRange& b) { return a.location < b.location; });
    if (!areOrderedDisjointCharacterRanges(all, text))
        return false;
    // The sort above hid each list's own order, so it is checked here; omissions may come in any
    // order.
    if (!isAscendingByLocation(labels) || !isAscendingByLocation(ordinals))
        return false;
    for (const SourceRange& range : labels) {
        if (!isGenericImageLabel(text.mid(range.location, range.length)))
            return false;
    }
    for (const SourceRange& range : ordinals) {
        if (!romanNumeralValue(text.mid(range.location, range.length)))
            return false;
        // Views, not copies: a page may hold many ordinals.
        const QStringView before = QStringView(text).left(range.location);
        const QStringView after = QStringView(text).mid(range.end());
        // An ordinal must stand alone between blank lines or the text's edges: "IV\n\nText"
        // passes, "IV\nText" fails.
        if (!(before.isEmpty() || before.endsWith(u"\n\n")) || !(after.isEmpty() || after.startsWith(u"\n\n")))
            return false;
    }
    return true;
}

} // namespace lumavoce
