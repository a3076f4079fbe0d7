#include "planning/text/page_break_hyphenation.h"

#include "planning/text/hyphenation_scan.h"
#include "planning/text/page_break_continuation.h"
#include "planning/text/source_lines.h"
#include "platform/text/unicode_properties.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace lumavoce {

namespace {

constexpr char16_t softHyphen = 0x00AD;

// "be-" at the end of a line: the letters before the final hyphen and the hyphen.
std::optional<SourceRange> brokenHead(const QString& text, const SourceRange& line)
{
    const qsizetype hyphen = line.end() - 1;
    if (hyphen <= line.location)
        return std::nullopt;
    const char16_t unit = text.at(hyphen).unicode();
    if (!isHardHyphen(unit) && unit != softHyphen)
        return std::nullopt;
    qsizetype start = hyphen;
    while (start > line.location) {
        qsizetype previous = start - 1;
        if (QChar::isLowSurrogate(text.at(previous).unicode()) && previous > line.location)
            --previous;
        if (!isLetterOrMark(scalarAt(text, previous)))
            break;
        start = previous;
    }
    if (start == hyphen)
        return std::nullopt;
    return SourceRange{start, hyphen + 1 - start};
}

// Whether some hyphen of the text ends its line (before blanks and a line break, or the end).
bool hasHyphenAtLineEnd(const QString& text)
{
    for (qsizetype index = nextHyphen(text, 0); index < text.size(); index = nextHyphen(text, index + 1)) {
        qsizetype next = index + 1;
        while (next < text.size() && (text.at(next) == u' ' || text.at(next) == u'\t'))
            ++next;
        if (next == text.size() || text.at(next) == u'\n' || text.at(next) == u'\r')
            return true;
    }
    return false;
}

bool isSentenceEnd(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c.unicode() == 0x2026 || c.unicode() == 0x3002;
}

// Whether something is left to say after the rest of the word, on its line or (when it ends
// there) on the next line of the same block: a letter or digit before any sentence ends. The
// sentence holding the rest is then never left empty once the rest is said on the first page.
bool sentenceGoesOn(const SourcePage& page, const SourceLine& line, qsizetype tailEnd,
                    const QList<SourceRange>& furniture)
{
    const QString& text = page.canonicalText;
    qsizetype from = tailEnd;
    qsizetype to = line.sourceRange.end();
    if (from == to) {
        const QList<SourceLine> lines = sourceLines(text);
        const auto after = std::find_if(lines.begin(), lines.end(), [&](const SourceLine& other) {
            return other.sourceRange.location > line.sourceRange.location && other.sourceRange.length > 0;
        });
        if (after == lines.end() || furniture.contains(after->sourceRange))
            return false;
        if (page.textBlocks) {
            const bool sameBlock =
                std::any_of(page.textBlocks->begin(), page.textBlocks->end(), [&](const SourceTextBlock& block) {
                    return block.sourceRange.location <= line.sourceRange.location
                        && after->sourceRange.end() <= block.sourceRange.end();
                });
            if (!sameBlock)
                return false;
        }
        from = after->sourceRange.location;
        to = after->sourceRange.end();
    }
    for (qsizetype index = from; index < to; ++index) {
        const QChar c = text.at(index);
        if (isSentenceEnd(c))
            return false;
        if (c.isLetterOrNumber())
            return true;
    }
    return false;
}

} // namespace

QList<PageBreakHyphenation> pageBreakHyphenations(const QList<SourcePage>& pages,
                                                  const FurnitureRangesByPage& furniture)
{
    static const QList<SourceRange> none;
    QList<PageBreakHyphenation> words;
    for (qsizetype p = 0; p + 1 < pages.size(); ++p) {
        const SourcePage& page = pages.at(p);
        const SourcePage& next = pages.at(p + 1);
        // A damaged cache may hold any index: the test must not overflow.
        if (page.pageIndex == std::numeric_limits<qint64>::max() || next.pageIndex != page.pageIndex + 1
            || !hasHyphenAtLineEnd(page.canonicalText))
            continue;
        // Most pages end in a word or a full stop: only a hyphen at the very end of the text or
        // before its furniture and notes needs the lines.
        const auto pageFurniture = furniture.constFind(page.pageIndex);
        const QList<SourceRange>& own = pageFurniture == furniture.cend() ? none : *pageFurniture;
        const std::optional<SourceLine> last = lastBodyLine(page, own);
        if (!last)
            continue;
        const std::optional<SourceRange> head = brokenHead(page.canonicalText, last->sourceRange);
        const std::optional<SourceTextBlockRole> headRole = blockRoleAt(page, last->sourceRange);
        if (!head || headRole == SourceTextBlockRole::heading)
            continue;
        const auto nextFurniture = furniture.constFind(next.pageIndex);
        const QList<SourceRange>& theirs = nextFurniture == furniture.cend() ? none : *nextFurniture;
        const std::optional<SourceLine> first = continuationLine(next, theirs, headRole);
        if (!first)
            continue;
        const qsizetype tailEnd = letterRunEnd(next.canonicalText, first->sourceRange.location);
        if (tailEnd == first->sourceRange.location || !sentenceGoesOn(next, *first, tailEnd, theirs))
            continue;
        // The rest of the word with the blanks after it, when the line goes on, so that what is
        // spoken on the next page starts with its next word.
        const QString& nextText = next.canonicalText;
        qsizetype tailCut = tailEnd;
        while (tailCut < nextText.size() && (nextText.at(tailCut) == u' ' || nextText.at(tailCut) == u'\t'))
            ++tailCut;
        if (tailCut == nextText.size() || nextText.at(tailCut) == u'\n' || nextText.at(tailCut) == u'\r')
            tailCut = tailEnd;
        PageBreakHyphenation word;
        word.pageIndex = page.pageIndex;
        word.head = *head;
        word.tail = SourceRange{first->sourceRange.location, tailCut - first->sourceRange.location};
        const char16_t hyphen = page.canonicalText.at(head->end() - 1).unicode();
        word.hardHyphen = hyphen != softHyphen;
        word.brokenWord = page.canonicalText.mid(head->location, head->length - (word.hardHyphen ? 0 : 1))
            + nextText.mid(first->sourceRange.location, tailEnd - first->sourceRange.location);
        words.append(std::move(word));
    }
    return words;
}

QHash<qint64, QList<SourceHyphenation::Replacement>> pageBreakEdits(const QList<PageBreakHyphenation>& words,
                                                                    const HyphenationLexicon& lexicon)
{
    QHash<qint64, QList<SourceHyphenation::Replacement>> edits;
    for (const PageBreakHyphenation& word : words) {
        const bool joined = !word.hardHyphen || lexicon.joins(word.brokenWord);
        const NormalizationActionKind kind = joined ? NormalizationActionKind::dehyphenatedLineBreak
                                                    : NormalizationActionKind::preservedHyphenatedLineBreak;
        edits[word.pageIndex].append({word.head, joined ? withoutHardHyphens(word.brokenWord) : word.brokenWord, kind});
        edits[word.pageIndex + 1].prepend({word.tail, QString(), kind});
    }
    return edits;
}

DocumentHyphenation documentHyphenation(const QList<SourcePage>& pages, const FurnitureRangesByPage& furniture,
                                        const ParallelOptions& parallel)
{
    const QList<PageBreakHyphenation> words = pageBreakHyphenations(pages, furniture);
    QList<QString> broken;
    for (const PageBreakHyphenation& word : words) {
        if (word.hardHyphen)
            broken.append(word.brokenWord);
    }
    DocumentHyphenation hyphenation;
    hyphenation.lexicon = HyphenationLexicon(pages, broken, parallel);
    hyphenation.pageBreaks = pageBreakEdits(words, hyphenation.lexicon);
    return hyphenation;
}

} // namespace lumavoce
