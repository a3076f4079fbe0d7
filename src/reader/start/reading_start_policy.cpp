/*
 * Picks the segment at which reading of a presentation should begin. Heading blocks, chapters and
 * the presentation's own markers are turned into candidates, each with a start and a kind read
 * from its wording, and sorted by start. An introduction ahead of the main matter is preferred,
 * then the main matter itself, then the first block after a leading image cover, then the first
 * usable block. Lines that look like entries of a contents page are kept out on the way. Several
 * loops stop at the first block past a bound, so blocks must come in rising segment order.
 */
#include "reader/start/reading_start_policy.h"

#include "platform/text/case_mapping.h"
#include "platform/text/regular_expression.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace lumavoce::ReadingStartPolicy {

namespace {

// Counted on the normalized text: 240 units are still classified, 241 make the heading
// Kind::other.
constexpr qsizetype maximumHeadingUTF16Units = 240;

struct Patterns {
    std::optional<RegularExpression> introduction;
    std::optional<RegularExpression> prologue;
    std::optional<RegularExpression> chapter;
    std::optional<RegularExpression> titlePages;
    std::optional<RegularExpression> frontMatter;
    std::optional<RegularExpression> contentsTitle;
};

// A pattern that does not compile stops a debug build; in a release build it stays empty and
// found() reports no match for it.
std::optional<RegularExpression> compiled(const char* pattern)
{
    auto made = makeRegularExpression(QString::fromUtf8(pattern));
    Q_ASSERT(made);
    if (!made)
        return std::nullopt;
    return *made;
}

const Patterns& patterns()
{
    static const Patterns shared = [] {
        Patterns made;
        // The number before the word is optional but needs a separator: "chapter one:
        // introduction" and "2 introduction" match, "2introduction" does not. The end is open, so
        // "introduction to the poems" matches too.
        made.introduction = compiled(
            R"(^(?:(?:chapter\s+)?(?:[0-9]+|[ivxlcdm]+|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|first|second|third)(?:\s*[:.\-–—]\s+|\s+(?:[:.\-–—]\s*)?))?(?:introduction|introductory (?:note|essay))\b)");
        made.prologue = compiled(R"(^prologue\b)");
        // A number or number word is required, so "part two" matches and "book of hours" does not.
        made.chapter = compiled(
            R"(^(?:chapter|book|part)\s+(?:[0-9]+|[ivxlcdm]+|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|first|second|third)(?:\b|$))");
        // Anchored at both ends because these words also begin ordinary headings: "title" matches,
        // "title fight" does not. The front matter pattern below is open at the end, so "preface
        // to the second edition" matches it.
        made.titlePages = compiled(
            R"(^(?:series[-–— ]title(?: page)?|title|tables (?:and|&) figures|figures (?:and|&) tables|(?:list of )?abbreviations|frontispiece)$)");
        made.frontMatter = compiled(
            R"(^(?:cover|front cover|back cover|title page|half[- ]title(?: page)?|copyright(?: page)?|dedication|contents|table of contents|front matter|acknowledg(?:e)?ments|foreword|preface|epigraph|about the author|about the book|also by|other books by|praise for|list of (?:illustrations|figures|tables)|notes on (?:the text|this edition))\b)");
        made.contentsTitle = compiled(R"(^(?:contents|table of contents)$)");
        return made;
    }();
    return shared;
}

bool found(const std::optional<RegularExpression>& pattern, const QString& text)
{
    return pattern && pattern->containsMatch(text);
}

bool isHeadingBlock(const ReaderBlock& block)
{
    return block.role == ReaderBlockRole::title || block.role == ReaderBlockRole::heading
        || block.role == ReaderBlockRole::subtitle;
}

// The white space of the regular expressions' \s: tab, line feed, form feed, carriage return and
// the separators (Z).
bool isPatternSpace(QChar unit)
{
    const char16_t value = unit.unicode();
    return value == u'\t' || value == u'\n' || value == u'\f' || value == u'\r'
        || (!unit.isSurrogate() && isSeparator(value));
}

bool isRomanLetter(QChar unit)
{
    static const QString letters = QStringLiteral("ivxlcdmIVXLCDM");
    return letters.contains(unit);
}

bool isContentsTitle(const QString& text)
{
    return found(patterns().contentsTitle, normalizedHeadingText(text));
}

// For each page, the smallest start of a contents-title heading on it.
QHash<qint64, qint64> contentsTitleStarts(const QList<ReaderBlock>& blocks)
{
    // Keeping the smallest start per page lets titleAbove() answer for a block with a single
    // lookup.
    QHash<qint64, qint64> starts;
    for (const ReaderBlock& block : blocks) {
        if (!isHeadingBlock(block) || !isContentsTitle(block.text))
            continue;
        auto known = starts.find(block.pageIndex);
        if (known == starts.end())
            starts.insert(block.pageIndex, block.startSegmentIndex);
        else
            *known = std::min(*known, block.startSegmentIndex);
    }
    return starts;
}

// The comparison is strict, so the contents title does not count as standing above itself and can
// still become a preliminary candidate.
bool titleAbove(const QHash<qint64, qint64>& starts, const ReaderBlock& block)
{
    auto found = starts.constFind(block.pageIndex);
    return found != starts.constEnd() && *found < block.startSegmentIndex;
}

} // namespace

// Collapses white space, lowercases, then trims white space and punctuation from both ends only. "
// — PROLOGUE. " becomes "prologue", while "1. Introduction" keeps its inner dot as "1.
// introduction". Text made of punctuation alone becomes empty.
QString normalizedHeadingText(const QString& text)
{
    const QString lower = lowercased(splitAtWhitespace(text).join(QLatin1Char(' ')));
    auto trimmable = [](char32_t scalar) { return isWhitespace(scalar) || isPunctuation(scalar); };
    qsizetype begin = 0;
    while (begin < lower.size()) {
        const char32_t scalar = scalarAt(lower, begin);
        if (!trimmable(scalar))
            break;
        begin += utf16Length(scalar);
    }
    qsizetype end = lower.size();
    while (end > begin) {
        // Steps back over a whole surrogate pair, so that the scalar is read from its first unit
        // and the cut never splits a pair.
        qsizetype start = end - 1;
        if (start > begin && lower[start].isLowSurrogate() && lower[start - 1].isHighSurrogate())
            --start;
        if (!trimmable(scalarAt(lower, start)))
            break;
        end = start;
    }
    return lower.mid(begin, end - begin);
}

// The order of the tests decides headings that fit several patterns: "Chapter 1: Introduction"
// also fits the chapter pattern, but must come out as an introduction.
Kind kind(const QString& headingText)
{
    const QString text = normalizedHeadingText(headingText);
    if (text.isEmpty() || text.size() > maximumHeadingUTF16Units)
        return Kind::other;
    const Patterns& all = patterns();
    if (found(all.introduction, text))
        return Kind::introduction;
    if (found(all.prologue, text) || found(all.chapter, text))
        return Kind::main;
    if (found(all.titlePages, text) || found(all.frontMatter, text))
        return Kind::preliminary;
    return Kind::other;
}

bool isDottedContentsLine(const QString& text)
{
    // From the end: white space, one run of ASCII digits or of Roman letters, white space, and
    // the two dots (or "…") that end the leader.
    const QString line = splitAtWhitespace(text).join(QLatin1Char(' '));
    qsizetype at = line.size();
    while (at > 0 && isPatternSpace(line[at - 1]))
        --at;
    const qsizetype numberEnd = at;
    while (at > 0 && line[at - 1] >= u'0' && line[at - 1] <= u'9')
        --at;
    // Roman letters are tried only when no digit was found, so the number is one kind or the
    // other, not a mixture.
    if (at == numberEnd) {
        while (at > 0 && isRomanLetter(line[at - 1]))
            --at;
    }
    if (at == numberEnd)
        return false;
    // For "Storm ..... 12" the scan drops "12", then the space, and finds two dots. The space is
    // optional, so "Storm..12" passes as well.
    while (at > 0 && isPatternSpace(line[at - 1]))
        --at;
    if (at >= 1 && line[at - 1] == QChar(0x2026))
        return true;
    return at >= 2
        && ((line[at - 1] == u'.' && line[at - 2] == u'.')
            || (line[at - 1] == QChar(0x00B7) && line[at - 2] == QChar(0x00B7)));
}

// Builds the title map of all blocks on each call; startSegmentIndex() builds it once and uses
// titleAbove() directly.
bool hasContentsTitleAbove(const QList<ReaderBlock>& blocks, qsizetype position)
{
    if (position < 0 || position >= blocks.size())
        return false;
    return titleAbove(contentsTitleStarts(blocks), blocks[position]);
}

// Tells whether real body text comes before the next recognized heading. "Chapter 1", "The Storm",
// body gives true for the first block, as an unrecognized heading is passed over; "Chapter 1",
// "Chapter 2", body gives false. A block starting exactly at the bound still counts.
bool bodyTextFollows(const QList<ReaderBlock>& blocks, qsizetype position, qint64 segmentBound, bool unbounded)
{
    for (qsizetype index = std::max<qsizetype>(position + 1, 0); index < blocks.size(); ++index) {
        const ReaderBlock& block = blocks[index];
        if (!unbounded && block.startSegmentIndex > segmentBound)
            return false;
        if (block.role == ReaderBlockRole::body) {
            if (!isDottedContentsLine(block.text))
                return true;
        } else if (isHeadingBlock(block) && kind(block.text) != Kind::other) {
            return false;
        }
    }
    return false;
}

qint64 startSegmentIndex(const ReaderPresentation& presentation, const ReadingPlan& plan)
{
    if (plan.segments.isEmpty() || !presentation.validate(plan))
        return 0;
    // A missing list admits every page, whereas a present but empty list admits none and ends in
    // the return of 0 below.
    const bool linearListed = presentation.epubLinearSectionIndices.has_value();
    QSet<qint64> linear;
    if (linearListed) {
        for (qint64 page : *presentation.epubLinearSectionIndices)
            linear.insert(page);
    }
    QList<ReaderBlock> usable;
    for (const ReaderBlock& block : presentation.blocks) {
        if (block.endSegmentIndex >= block.startSegmentIndex && (!linearListed || linear.contains(block.pageIndex)))
            usable.append(block);
    }
    if (usable.isEmpty())
        return 0;
    // With a list of linear sections the map stays empty, so titleAbove() rejects nothing: there,
    // one page index may cover a whole section instead of a printed page.
    const QHash<qint64, qint64> contentsTitles = linearListed ? QHash<qint64, qint64>() : contentsTitleStarts(usable);

    QList<Candidate> candidates;
    for (qsizetype index = 0; index < usable.size(); ++index) {
        const ReaderBlock& block = usable[index];
        if (!isHeadingBlock(block))
            continue;
        const Kind found = kind(block.text);
        if (found == Kind::other || isDottedContentsLine(block.text) || titleAbove(contentsTitles, block))
            continue;
        // Front matter such as a cover or title page may have no body text, so it is accepted
        // without any.
        if (found == Kind::preliminary || bodyTextFollows(usable, index, 0, true))
            candidates.append({block.startSegmentIndex, found, false});
    }

    for (const ReaderChapter& chapter : presentation.chapters) {
        if (chapter.origin == ReaderChapterOrigin::fallbackSection || isDottedContentsLine(chapter.title)
            || (linearListed && !linear.contains(chapter.pageIndex)))
            continue;
        const auto first = std::find_if(usable.cbegin(), usable.cend(), [&](const ReaderBlock& block) {
            return block.startSegmentIndex >= chapter.startSegmentIndex;
        });
        if (first == usable.cend())
            continue;
        const qsizetype j = first - usable.cbegin();
        const Kind chapterKind = kind(chapter.title);
        const QString title = normalizedHeadingText(chapter.title);
        qsizetype position = j;
        // The chapter's own start holds unless a heading in the opening run fits its title better.
        // For a chapter "The Storm" from 10 with headings "My Book" at 10 and "The Storm" at 11,
        // the start becomes 11.
        qint64 start = chapter.startSegmentIndex;
        for (qsizetype index = j; index < usable.size() && isHeadingBlock(usable[index])
             && usable[index].startSegmentIndex <= chapter.endSegmentIndex;
             ++index) {
            if (normalizedHeadingText(usable[index].text) == title
                || (chapterKind != Kind::other && kind(usable[index].text) == chapterKind)) {
                position = index;
                start = usable[index].startSegmentIndex;
                break;
            }
        }
        const ReaderBlock& block = usable[position];
        // A chapter that lands on a list or a contents entry points at the contents page, not at
        // its text.
        if (isDottedContentsLine(block.text) || block.role == ReaderBlockRole::list
            || titleAbove(contentsTitles, block))
            continue;
        const bool native = chapter.origin == ReaderChapterOrigin::embeddedOutline;
        if (chapterKind == Kind::preliminary) {
            candidates.append({start, chapterKind, native});
            continue;
        }
        const bool follows = bodyTextFollows(usable, position, chapter.endSegmentIndex, false);
        // The search for body text begins after this block, so a chapter whose only text is this
        // block finds none. An embedded outline entry is then still accepted if its title is
        // recognized or the block says more than the title.
        const bool candidate = isHeadingBlock(block)
            ? follows
            : follows || (native && (chapterKind != Kind::other || normalizedHeadingText(block.text) != title));
        if (candidate)
            candidates.append({start, chapterKind, native});
    }

    std::optional<qint64> bodyStart;
    if (presentation.bodyStartSegmentIndex) {
        const qint64 marked = *presentation.bodyStartSegmentIndex;
        // A marker that matches no usable block start is ignored, for example one on a section
        // outside the linear list.
        if (std::any_of(usable.cbegin(), usable.cend(),
                        [&](const ReaderBlock& block) { return block.startSegmentIndex == marked; })) {
            candidates.append({marked, Kind::main, false});
            bodyStart = marked;
        }
    }
    // Stands in for a cover heading, so that the rules that need a preliminary candidate also work
    // for a cover made only of images.
    if (presentation.leadingImageCoverEndSegmentIndex)
        candidates.append({0, Kind::preliminary, false});
    // Stability matters for equal starts: block candidates stay ahead of chapters, and both ahead
    // of the markers.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.start < b.start; });

    auto firstOf = [&](auto predicate) -> std::optional<Candidate> {
        const auto it = std::find_if(candidates.cbegin(), candidates.cend(), predicate);
        return it == candidates.cend() ? std::nullopt : std::optional<Candidate>(*it);
    };
    const std::optional<Candidate> mainCandidate = firstOf([](const Candidate& c) { return c.kind == Kind::main; });
    const std::optional<Candidate> preliminary =
        firstOf([](const Candidate& c) { return c.kind == Kind::preliminary; });
    std::optional<Candidate> afterFront;
    if (preliminary) {
        afterFront = firstOf(
            [&](const Candidate& c) { return c.native && c.kind == Kind::other && c.start > preliminary->start; });
    }
    // Where the book marks its body matter, it begins there: a chapter or contents entry that merely
    // comes first (the title page, the contents, the copyright page) is not the start.
    std::optional<qint64> floor = bodyStart;
    if (mainCandidate && !floor)
        floor = mainCandidate->start;
    // Without a body marker the earlier start wins: a main candidate at 20 and an outline entry at
    // 8 give 8.
    if (afterFront && !bodyStart)
        floor = floor ? std::min(*floor, afterFront->start) : afterFront->start;

    const std::optional<Candidate> introduction =
        firstOf([&](const Candidate& c) { return c.kind == Kind::introduction && (!floor || c.start < *floor); });
    if (introduction) {
        // With neither front matter nor a floor to place it, an introduction is trusted only if
        // nothing but headings comes before it; otherwise it may be a section deep inside the
        // text.
        bool onlyHeadingsBefore = true;
        for (const ReaderBlock& block : usable) {
            if (block.startSegmentIndex >= introduction->start)
                break;
            onlyHeadingsBefore = onlyHeadingsBefore && isHeadingBlock(block);
        }
        if (preliminary || floor || onlyHeadingsBefore)
            return introduction->start;
    }
    if (floor)
        return *floor;
    if (presentation.leadingImageCoverEndSegmentIndex) {
        const qint64 coverEnd = *presentation.leadingImageCoverEndSegmentIndex;
        for (const ReaderBlock& block : usable) {
            // The cover's end segment still belongs to the cover, so a cover ending at 0 gives a
            // block starting at 1 or later.
            if (block.startSegmentIndex > coverEnd)
                return block.startSegmentIndex;
        }
    }
    // The list was checked for being empty above. The result can exceed 0 when the first blocks
    // were filtered out.
    return usable.first().startSegmentIndex;
}

} // namespace lumavoce::ReadingStartPolicy
