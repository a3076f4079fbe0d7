/*
 * Puts segments in the order they are heard and finds the neighbours that are two halves of one
 * sentence. narrationOrder works on positions in the segment list: it sorts each page, sets aside
 * footnotes that would cut a sentence, then writes out the pages with those footnotes reinserted.
 * applyingPageContinuations takes that order, asks continuesAcrossBreak about each adjacent pair
 * and removes the pauses at the seams. The footnote phase asks the same question, so a footnote
 * moves only where the text around it really joins. Page maps hold pointers into the caller's
 * list, which must stay alive and unchanged meanwhile.
 */
#include "planning/narration/narration_order.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace lumavoce {

namespace {

constexpr std::u16string_view sentenceTerminators = u".!?…。！？।॥";
// Holds all the sentence terminators plus colons, semicolons and hyphens. The non-breaking hyphen
// is here but not among wordDividers, so text ending in it never continues on the next page.
constexpr std::u16string_view continuationBreakers = u".!?…。！？।॥:;：；-‐‑\u00AD";
// A hyphen after a letter at the end of a page divides a word, not a sentence.
constexpr std::u16string_view wordDividers = u"-‐\u00AD";
constexpr std::u16string_view trailingClosers = u"\"'”’»›」』)]}）】";

// Sorts behind every real rank, since ranks are indexes into a list.
constexpr qint64 unranked = std::numeric_limits<qint64>::max();

// Compares one UTF-16 unit, so an empty view, a surrogate pair or a mark with a combining accent
// never matches.
bool isOneOf(QStringView character, std::u16string_view set)
{
    return character.size() == 1 && set.find(character.at(0).unicode()) != std::u16string_view::npos;
}

// Needs a non-empty view; callers test for that first. Decoding a scalar rather than a unit keeps
// surrogate pairs whole.
char32_t firstScalar(QStringView character)
{
    return scalarAt(character.toString(), 0);
}

// The result is a view into `text`, so the string must outlive it. Empty text gives an empty view.
QStringView lastCharacter(const QString& text)
{
    if (text.isEmpty())
        return {};
    const TextRange last = composedCharacterAt(text, text.size() - 1);
    return QStringView(text).mid(last.location, last.length);
}

QStringView firstCharacter(const QString& text)
{
    if (text.isEmpty())
        return {};
    const TextRange first = composedCharacterAt(text, 0);
    return QStringView(text).mid(first.location, first.length);
}

// A single scalar is judged by its Unicode property. A longer cluster, such as a letter with a
// combining accent, counts when lowercasing leaves it alone and uppercasing changes it, which
// rules out digits and scripts without case.
bool isLowercaseCharacter(QStringView character)
{
    const QString text = character.toString();
    const QList<uint> scalars = text.toUcs4();
    if (scalars.size() == 1)
        return isLowercase(scalars.front());
    return lowercased(text) == text && uppercased(text) != text;
}

// Both ends are inclusive, so a range lies inside itself.
bool inside(const SourceRange& inner, const SourceRange& outer)
{
    return outer.location <= inner.location && inner.end() <= outer.end();
}

bool insideAny(const SourceRange& range, const std::optional<SourceRanges>& ranges)
{
    if (!ranges)
        return false;
    return std::any_of(ranges->begin(), ranges->end(), [&](const SourceRange& each) { return inside(range, each); });
}

// Answers "does one of these ranges hold this one?" in logarithmic time, for pages with many
// footnote ranges and many segments.
class ContainingRanges {
public:
    // Sorts by start and stores, for each place, the farthest end seen so far. Ranges 0–50, 10–20
    // and 30–40 give the ends 50, 50, 50.
    explicit ContainingRanges(const std::optional<SourceRanges>& ranges)
    {
        if (ranges)
            m_ranges.assign(ranges->begin(), ranges->end());
        std::sort(m_ranges.begin(), m_ranges.end(),
                  [](const SourceRange& a, const SourceRange& b) { return a.location < b.location; });
        m_farthestEnd.reserve(m_ranges.size());
        qint64 farthest = std::numeric_limits<qint64>::min();
        for (const SourceRange& range : m_ranges) {
            farthest = std::max(farthest, range.end());
            m_farthestEnd.push_back(farthest);
        }
    }

    bool holds(const SourceRange& range) const
    {
        // Of the ranges that start at or before it, the one reaching farthest decides.
        const auto after =
            std::upper_bound(m_ranges.begin(), m_ranges.end(), range.location,
                             [](qint64 location, const SourceRange& each) { return location < each.location; });
        // The first test covers an empty list and a range that starts before all others, and keeps
        // the index from going below zero. With 0–50 and 10–20 stored, 25–45 is held: both start
        // early enough and the farthest end, 50, reaches past 45.
        return after != m_ranges.begin() && m_farthestEnd[std::size_t(after - m_ranges.begin()) - 1] >= range.end();
    }

private:
    std::vector<SourceRange> m_ranges;
    std::vector<qint64> m_farthestEnd;
};

SourceRanges blockRanges(const SourcePage& page)
{
    SourceRanges ranges;
    if (page.textBlocks) {
        ranges.reserve(page.textBlocks->size());
        for (const SourceTextBlock& block : *page.textBlocks)
            ranges.append(block.sourceRange);
    }
    return ranges;
}

// Without an explicit order the blocks are read as they are listed, and a page with no blocks
// gives an empty list.
SourceRanges readingOrder(const SourcePage& page)
{
    return page.blockReadingOrder ? *page.blockReadingOrder : blockRanges(page);
}

bool hasWarning(const SourcePage& page, DocumentQualityWarningKind kind)
{
    const auto& warnings = page.quality.warnings;
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const DocumentQualityWarning& w) { return w.kind == kind; });
}

// A possible table always blocks joining. Doubts about columns or order count only while the page
// has no explicit reading order, because that order settles which block is first and last.
bool blocksContinuationAcrossPages(const SourcePage& page)
{
    if (hasWarning(page, DocumentQualityWarningKind::possibleTable))
        return true;
    return !page.blockReadingOrder
        && (hasWarning(page, DocumentQualityWarningKind::possibleMultipleColumns)
            || hasWarning(page, DocumentQualityWarningKind::suspiciousReadingOrder));
}

bool continuesOnSamePage(const ReadingSegment& previous, const ReadingSegment& next, const SourcePagesByIndex& pages)
{
    const SourcePage* page = pages.value(next.pageRange.lowerBound, nullptr);
    if (!page || !page->textBlocks)
        return false;
    const auto& blocks = *page->textBlocks;
    // The starts must be equal, so only a segment that opens its block can continue an earlier
    // one.
    const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const SourceTextBlock& b) {
        return b.sourceRange.location == next.sourceRange.location;
    });
    if (block == blocks.end())
        return false;
    const SourceRanges continuations = page->blockContinuationRanges.value_or(SourceRanges());
    if (!continuations.contains(block->sourceRange))
        return false;
    const SourceRanges order = readingOrder(*page);
    // An index of -1 means the block is not in the order and 0 means it comes first; neither has a
    // block before it to continue.
    const qsizetype position = order.indexOf(block->sourceRange);
    if (position <= 0)
        return false;
    const SourceRange& before = order.at(position - 1);
    // `previous` must be the tail of the preceding block. If that block is 100–180 and is cut into
    // 100–140 and 140–180, only the second piece qualifies.
    return before.location <= previous.sourceRange.location && previous.sourceRange.end() == before.end();
}

bool continuesOnNextPage(const ReadingSegment& previous, const ReadingSegment& next, const SourcePagesByIndex& pages,
                         const SpokenBlocksByPage& spokenBlocks)
{
    // Testing for the maximum first keeps the + 1 from overflowing.
    if (previous.pageRange.upperBound == std::numeric_limits<qint64>::max()
        || next.pageRange.lowerBound != previous.pageRange.upperBound + 1)
        return false;
    const SourcePage* previousPage = pages.value(previous.pageRange.lowerBound, nullptr);
    const SourcePage* nextPage = pages.value(next.pageRange.lowerBound, nullptr);
    if (!previousPage || !nextPage)
        return false;
    if (liesInFootnote(previous, *previousPage) || liesInFootnote(next, *nextPage))
        return false;
    if (blocksContinuationAcrossPages(*previousPage) || blocksContinuationAcrossPages(*nextPage))
        return false;

    // Closing quotes would hide the mark that matters: a text ending in a full stop and a quote
    // must be judged by the full stop.
    const QString ending = trimmedOfTrailingClosers(previous.spokenText);
    const QStringView last = lastCharacter(ending);
    if (last.isEmpty())
        return false;
    // "legiti-" at the foot of one page and "macy" at the head of the next are one word, once
    // the running head between them is skipped.
    const bool dividedWord = isOneOf(last, wordDividers) && ending.size() > last.size()
        && isAlphabetic(firstScalar(lastCharacter(ending.first(ending.size() - last.size()))));
    // A divided word skips these tests because its hyphen is also a continuation breaker.
    // "legiti-" has a letter before the hyphen and passes; "1990-" has a digit there, so it is not
    // a divided word and the breaker test refuses it.
    if (!dividedWord) {
        if (isOneOf(last, continuationBreakers))
            return false;
        const char32_t lastScalar = firstScalar(last);
        // Beyond the breakers, the text must end in a letter, a numeric character or a comma.
        // Anything else, such as a percent sign, is too uncertain to join.
        if (!isAlphabetic(lastScalar) && !hasNumericType(lastScalar) && last != u"," && last != u"，")
            return false;
    }

    const QStringView first = firstCharacter(next.spokenText);
    if (first.isEmpty() || hasWhiteSpaceProperty(firstScalar(first)))
        return false;
    // A capital is taken as a new sentence, even where it may only begin a name. Kana, Han and
    // Devanagari have no case, so they are let through.
    if (!isLowercaseCharacter(first) && !containsCJKOrDevanagari(first.toString()))
        return false;

    // Both halves must touch the page break: the last spoken body block on one side, the first on
    // the other. A page missing from spokenBlocks yields an empty set, which fails if the page has
    // text blocks.
    return liesInEdgeBodyBlock(previous, *previousPage, EdgeBlock::last, spokenBlocks.value(previousPage->pageIndex))
        && liesInEdgeBodyBlock(next, *nextPage, EdgeBlock::first, spokenBlocks.value(nextPage->pageIndex));
}

// Phase 1: one page's segments (positions in `segments`) by location, then by the rank of the
// block that holds them.
void orderWithinPage(std::vector<qsizetype>& positions, const QList<ReadingSegment>& segments, const SourcePage& page)
{
    const auto location = [&](qsizetype i) { return segments.at(i).sourceRange.location; };
    // This order is final for a page without a block reading order, and the forward walk below
    // depends on it. Being stable, it keeps segments with equal starts in list order.
    std::stable_sort(positions.begin(), positions.end(),
                     [&](qsizetype a, qsizetype b) { return location(a) < location(b); });
    if (!page.blockReadingOrder)
        return;

    // Keyed by the exact range, so a block whose range differs at all from its entry in the
    // reading order finds no rank.
    QHash<SourceRange, qint64> rank;
    rank.reserve(page.blockReadingOrder->size());
    for (qsizetype i = 0; i < page.blockReadingOrder->size(); ++i)
        rank.insert(page.blockReadingOrder->at(i), i);
    const SourceRanges blocks = blockRanges(page);

    std::vector<std::pair<qint64, qsizetype>> keyed; // (rank key, position in `segments`)
    keyed.reserve(positions.size());
    qsizetype cursor = 0;
    for (qsizetype position : positions) {
        const SourceRange& range = segments.at(position).sourceRange;
        // The cursor never goes back, which works because segments are sorted and blocks ascend.
        // An end is exclusive: with blocks 0–10 and 10–30, a segment at 10 passes the first and
        // stops at the second.
        while (cursor < blocks.size() && blocks.at(cursor).end() <= range.location)
            ++cursor;
        // A segment that crosses a block's edge, or whose block has no rank, keeps this key and is
        // heard after all ranked ones.
        qint64 key = unranked;
        if (cursor < blocks.size() && inside(range, blocks.at(cursor)))
            key = rank.value(blocks.at(cursor), unranked);
        keyed.emplace_back(key, position);
    }
    // With blocks 0–10 and 10–30 read in reverse, segments at 0, 10 and 20 get the keys 1, 0, 0
    // and come out as 10, 20, 0.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return location(a.second) < location(b.second);
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        positions[i] = keyed[i].second;
}

} // namespace

// Stores addresses of the list's elements, so a temporary list must not be passed. If an index
// repeats, the later page wins.
SourcePagesByIndex sourcePagesByIndex(const QList<SourcePage>& pages)
{
    SourcePagesByIndex map;
    map.reserve(pages.size());
    for (const SourcePage& page : pages)
        map.insert(page.pageIndex, &page);
    return map;
}

SpokenBlocksByPage spokenBlocksByPage(const QList<ReadingSegment>& segments, const SourcePagesByIndex& pages)
{
    QHash<qint64, std::vector<SourceRange>> rangesByPage;
    for (const ReadingSegment& segment : segments) {
        // A segment belongs to the page it starts on; one whose page is unknown is dropped, which
        // makes the unchecked dereference below valid.
        if (pages.contains(segment.pageRange.lowerBound))
            rangesByPage[segment.pageRange.lowerBound].push_back(segment.sourceRange);
    }
    SpokenBlocksByPage spoken;
    spoken.reserve(rangesByPage.size());
    for (auto it = rangesByPage.begin(); it != rangesByPage.end(); ++it) {
        const SourcePage& page = *pages.value(it.key());
        if (!page.textBlocks)
            continue;
        std::vector<SourceRange>& ranges = it.value();
        std::sort(ranges.begin(), ranges.end(),
                  [](const SourceRange& a, const SourceRange& b) { return a.location < b.location; });
        // The blocks are ascending and apart, so one forward pass matches every segment to its block.
        const auto& blocks = *page.textBlocks;
        QSet<SourceRange>& held = spoken[it.key()];
        qsizetype cursor = 0;
        for (const SourceRange& range : ranges) {
            while (cursor < blocks.size() && blocks.at(cursor).sourceRange.end() <= range.location)
                ++cursor;
            // Only a segment wholly within a block marks it as spoken. With blocks 0–10 and 10–30,
            // a segment 5–15 marks neither.
            if (cursor < blocks.size() && inside(range, blocks.at(cursor).sourceRange))
                held.insert(blocks.at(cursor).sourceRange);
        }
    }
    return spoken;
}

QString trimmedOfTrailingClosers(const QString& text)
{
    QString result = trimmedText(text);
    // Strips closers one at a time until another character or the end. White space between closers
    // stops it: a quote, a space and a bracket lose the bracket and then the space, but the quote
    // stays. Text made only of closers becomes empty.
    for (;;) {
        const QStringView last = lastCharacter(result);
        if (last.isEmpty() || !isOneOf(last, trailingClosers))
            break;
        result.chop(last.size());
    }
    return trimmedText(result);
}

bool liesInFootnote(const ReadingSegment& segment, const SourcePage& page)
{
    // One footnote must hold the whole segment; a partial overlap, or a span across two adjacent
    // footnotes, does not count.
    return insideAny(segment.sourceRange, page.footnoteRanges);
}

bool liesInEdgeBodyBlock(const ReadingSegment& segment, const SourcePage& page, EdgeBlock edge,
                         const QSet<SourceRange>& spokenBlocks)
{
    // With no blocks there is no edge to compare against, so the page does not stand in the way of
    // a join.
    if (!page.textBlocks)
        return true;
    // Sets, not list searches: a page may hold many blocks.
    const SourceRanges footnoteList = page.footnoteRanges.value_or(SourceRanges());
    const QSet<SourceRange> footnotes(footnoteList.begin(), footnoteList.end());
    QSet<SourceRange> body;
    for (const SourceTextBlock& block : *page.textBlocks) {
        if (block.role == SourceTextBlockRole::paragraph && !footnotes.contains(block.sourceRange)
            && spokenBlocks.contains(block.sourceRange))
            body.insert(block.sourceRange);
    }
    // The edge is found by reading order, not by position in the text: the search runs from the
    // front or the back to the nearest body block. If no block qualifies, the answer is false.
    const SourceRanges order = readingOrder(page);
    const auto isBody = [&](const SourceRange& range) { return body.contains(range); };
    if (edge == EdgeBlock::first) {
        const auto found = std::find_if(order.begin(), order.end(), isBody);
        return found != order.end() && inside(segment.sourceRange, *found);
    }
    const auto found = std::find_if(order.rbegin(), order.rend(), isBody);
    return found != order.rend() && inside(segment.sourceRange, *found);
}

bool containsCJKOrDevanagari(const QString& text)
{
    for (char32_t scalar : text.toUcs4()) {
        // The ranges are kana, Han extension A, the main Han block and Devanagari; one such
        // character is enough.
        if ((scalar >= 0x3040 && scalar <= 0x30FF) || (scalar >= 0x3400 && scalar <= 0x4DBF)
            || (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x0900 && scalar <= 0x097F))
            return true;
    }
    return false;
}

bool continuesAcrossBreak(const ReadingSegment& previous, const ReadingSegment& next, const SourcePagesByIndex& pages,
                          const SpokenBlocksByPage& spokenBlocks)
{
    // Headings and other roles never join, whatever their text says.
    if (previous.role != ReadingStructuralRole::paragraph || next.role != ReadingStructuralRole::paragraph)
        return false;
    if (previous.pageRange.lowerBound == next.pageRange.lowerBound)
        return continuesOnSamePage(previous, next, pages);
    return continuesOnNextPage(previous, next, pages, spokenBlocks);
}

std::vector<qsizetype> narrationOrder(const QList<ReadingSegment>& segments, const QList<SourcePage>& pages)
{
    const SourcePagesByIndex pageMap = sourcePagesByIndex(pages);
    QHash<qint64, std::vector<qsizetype>> byPage;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (pageMap.contains(segments.at(i).pageRange.lowerBound))
            byPage[segments.at(i).pageRange.lowerBound].push_back(i);
    }
    QList<qint64> indexes = pageMap.keys();
    std::sort(indexes.begin(), indexes.end());

    // Phase 1.
    for (qint64 index : indexes)
        orderWithinPage(byPage[index], segments, *pageMap.value(index));

    // Phase 2: footnotes that would interrupt a sentence running onto the next page wait behind
    // the end of that sentence's paragraph.
    QSet<qsizetype> moved;
    QHash<QString, std::vector<qsizetype>> deferred;
    std::optional<SpokenBlocksByPage> spokenBlocks; // only pages with footnotes need it
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
        const qint64 index = *it;
        const SourcePage& page = *pageMap.value(index);
        // The maximum is ruled out before index + 1 is computed. Only the directly following page
        // can finish the sentence, so a gap in the indexes leaves the footnotes where they are.
        if (!page.footnoteRanges || page.footnoteRanges->isEmpty() || index == std::numeric_limits<qint64>::max()
            || !pageMap.contains(index + 1))
            continue;
        const SourcePage& nextPage = *pageMap.value(index + 1);
        const ContainingRanges pageFootnotes(page.footnoteRanges);
        const ContainingRanges nextFootnotes(nextPage.footnoteRanges);
        std::vector<qsizetype> footnotes;
        std::vector<qsizetype> body;
        for (qsizetype position : byPage.value(index))
            (pageFootnotes.holds(segments.at(position).sourceRange) ? footnotes : body).push_back(position);
        std::vector<qsizetype> nextBody;
        for (qsizetype position : byPage.value(index + 1)) {
            if (!nextFootnotes.holds(segments.at(position).sourceRange))
                nextBody.push_back(position);
        }
        if (footnotes.empty() || body.empty() || nextBody.empty() || !nextPage.textBlocks)
            continue;
        // Both lists keep the order of phase 1, so these are the last body segment heard on this
        // page and the first on the next.
        const ReadingSegment& lastBody = segments.at(body.back());
        const ReadingSegment& firstNext = segments.at(nextBody.front());

        const auto& blocks = *nextPage.textBlocks;
        const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const SourceTextBlock& b) {
            return inside(firstNext.sourceRange, b.sourceRange);
        });
        // The range is checked against the page text before it is used to cut out the block.
        if (block == blocks.end() || block->role != SourceTextBlockRole::paragraph
            || !block->sourceRange.fitsWithin(nextPage.canonicalText.size()))
            continue;
        const QString blockText = nextPage.canonicalText.mid(block->sourceRange.location, block->sourceRange.length);
        // The paragraph must end its sentence within this block. Otherwise the sentence may run on
        // further, and footnotes placed behind the block would interrupt it again.
        if (!isOneOf(lastCharacter(trimmedOfTrailingClosers(blockText)), sentenceTerminators))
            continue;
        // Built at most once, on the first page that gets this far, and from all segments, as
        // continuesAcrossBreak requires.
        if (!spokenBlocks)
            spokenBlocks = spokenBlocksByPage(segments, pageMap);
        if (!continuesAcrossBreak(lastBody, firstNext, pageMap, *spokenBlocks))
            continue;
        // Searching backwards finds the last body segment of the block, so the footnotes wait for
        // the whole paragraph and not just for its first sentence. firstNext lies in the block, so
        // there is a match.
        const auto anchor = std::find_if(nextBody.crbegin(), nextBody.crend(), [&](qsizetype position) {
            const SourceRange& range = segments.at(position).sourceRange;
            return range.location >= block->sourceRange.location && range.end() <= block->sourceRange.end();
        });
        if (anchor == nextBody.crend())
            continue;
        // All or nothing: if the last body text ends at 900 and one footnote starts at 880, none
        // of the page's footnotes move.
        const bool allAfter = std::all_of(footnotes.begin(), footnotes.end(), [&](qsizetype position) {
            return segments.at(position).sourceRange.location >= lastBody.sourceRange.end();
        });
        if (!allAfter)
            continue;
        // An anchor is always body text, so it is never among the moved positions and phase 3 is
        // sure to reach it.
        std::vector<qsizetype>& behind = deferred[segments.at(*anchor).id];
        for (qsizetype position : footnotes) {
            moved.insert(position);
            behind.push_back(position);
        }
    }

    // Phase 3.
    std::vector<qsizetype> result;
    result.reserve(segments.size());
    for (qint64 index : indexes) {
        for (qsizetype position : byPage.value(index)) {
            // Skipped here, a moved footnote is written behind its anchor instead. If page 3 holds
            // body B and note N, and page 4 one paragraph cut into C and D, the result is B, C, D,
            // N.
            if (moved.contains(position))
                continue;
            result.push_back(position);
            if (!deferred.isEmpty()) {
                // The lookup is by id, so ids must be distinct; a repeated id would write the same
                // footnotes twice.
                const auto behind = deferred.constFind(segments.at(position).id);
                if (behind != deferred.constEnd())
                    result.insert(result.end(), behind->begin(), behind->end());
            }
        }
    }
    return result;
}

QList<ReadingSegment> narrationOrderedSegments(const QList<ReadingSegment>& segments, const QList<SourcePage>& pages)
{
    QList<ReadingSegment> ordered;
    const std::vector<qsizetype> order = narrationOrder(segments, pages);
    ordered.reserve(qsizetype(order.size()));
    for (qsizetype position : order)
        ordered.append(segments.at(position));
    return ordered;
}

QList<ReadingSegment> applyingPageContinuations(const QList<ReadingSegment>& segments, const QList<SourcePage>& pages)
{
    // Ordering comes first because a seam exists only between segments heard one after the other;
    // a footnote still between two halves would hide it.
    QList<ReadingSegment> ordered = narrationOrderedSegments(segments, pages);
    const SourcePagesByIndex pageMap = sourcePagesByIndex(pages);
    const SpokenBlocksByPage spokenBlocks = spokenBlocksByPage(ordered, pageMap);
    for (qsizetype i = 1; i < ordered.size(); ++i) {
        // The test reads roles, ranges and spoken text, none of which this loop changes, so
        // earlier joins cannot affect later ones.
        if (!continuesAcrossBreak(ordered.at(i - 1), ordered.at(i), pageMap, spokenBlocks))
            continue;
        // Only the pauses facing the seam go. In a run of three joined segments the middle one
        // loses both, while the outer pauses of the run remain.
        ordered[i - 1].pause.after = 0;
        ordered[i].pause.before = 0;
        ordered[i].continuesPreviousSentence = true;
    }
    return ordered;
}

} // namespace lumavoce
