/*
 * Cuts a block of text into ranges short enough to be spoken, working on UTF-16 offsets and
 * leaving the text itself alone. segmentRanges drives the work: sentenceRanges finds the
 * sentences, those that fit are merged into groups, and one that is too long goes to
 * splitOverlongRange together with the ranges a cut must not enter. Those guards come from the
 * title and numeral rewrites and from line-end hyphenation, because a rewrite that looks at a
 * single piece can match only what lies wholly inside it. No state is kept between calls except a
 * constant set of abbreviations.
 */
#include "planning/segments/sentence_segmentation.h"

#include "planning/text/contextual_honorific_speech.h"
#include "planning/text/contextual_roman_speech.h"
#include "planning/text/hyphenation_scan.h"
#include "planning/text/source_lines.h"
#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <QSet>

#include <algorithm>

namespace lumavoce {

namespace {

// In sentenceRanges these end a sentence only when white space or the end of the range follows
// their run, so the period in "3.14" or "a.b" does not.
bool isTerminator(char16_t unit)
{
    return unit == u'.' || unit == u'!' || unit == u'?' || unit == 0x2026;
}

// CJK full stop, exclamation and question marks, and the danda and double danda. CJK text sets no
// space between sentences, so these end one even when the next character follows directly.
bool isWideTerminator(char16_t unit)
{
    return unit == 0x3002 || unit == 0xFF01 || unit == 0xFF1F || unit == 0x0964 || unit == 0x0965;
}

// Marks that stay with the sentence before them. U+2018 and U+201C open a quotation in English but
// close one in German, so they are listed too.
bool isClosingMark(char16_t unit)
{
    switch (unit) {
    case 0x0022:
    case 0x0027:
    case 0x0029:
    case 0x005D:
    case 0x007D:
    case 0x2019:
    case 0x201D:
    case 0x2018:
    case 0x201C:
    case 0x00BB:
    case 0x203A:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0xFF09:
    case 0x300B:
    case 0x3009:
    case 0x3015:
    case 0x3017:
    case 0x3019:
    case 0x301B:
        return true;
    default:
        return false;
    }
}

// Clause marks after which splitOverlongRange may cut without white space behind them.
bool isWideClauseMark(char16_t unit)
{
    return unit == 0x3001 || unit == 0xFF0C || unit == 0xFF1B || unit == 0xFF1A;
}

bool isClauseMark(char16_t unit)
{
    return unit == u',' || unit == u';' || unit == u':' || isWideClauseMark(unit);
}

bool isWordDelimiter(char16_t unit)
{
    switch (unit) {
    case u',':
    case u';':
    case u':':
    case u'!':
    case u'?':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'{':
    case u'}':
    case 0x0022:
    case 0x201C:
    case 0x201D:
    case 0x2018:
    case 0x2019:
    case 0x2014:
    case 0x2013:
        return true;
    default:
        return false;
    }
}

bool isSpace(const QString& text, qint64 index)
{
    return isWhitespaceUnit(text.at(index).unicode());
}

bool isPunctuationTail(char16_t unit)
{
    return isTerminator(unit) || isWideTerminator(unit) || isClosingMark(unit) || isWhitespaceUnit(unit);
}

// Hangul is not covered, so Korean text keeps the full segment limit.
bool isHanOrKana(char32_t scalar)
{
    return (scalar >= 0x3040 && scalar <= 0x30FF) || (scalar >= 0x31F0 && scalar <= 0x31FF)
        || (scalar >= 0x3400 && scalar <= 0x4DBF) || (scalar >= 0x4E00 && scalar <= 0x9FFF)
        || (scalar >= 0xF900 && scalar <= 0xFAFF) || (scalar >= 0xFF66 && scalar <= 0xFF9D)
        || (scalar >= 0x20000 && scalar <= 0x323AF);
}

SourceRange trimmed(const QString& text, qint64 start, qint64 end)
{
    return trimmedSourceRange(text, SourceRange{start, end - start});
}

// The tighter limit needs more than half of the letters to be Han or kana: 3 of 5 is enough (3 >
// 2), 2 of 4 is not (2 > 2 fails). A block without letters keeps the given limit, and a given
// limit below the ideographic one is never raised.
qint64 effectiveLimit(const QString& text, const SourceRange& block, qint64 limit)
{
    qint64 letters = 0;
    qint64 ideographic = 0;
    for (qint64 index = block.location; index < block.end();) {
        // ASCII's only letters are A-Z and a-z (none Han or Kana), and it has no marks.
        if (const char16_t unit = text.at(index).unicode(); unit < 0x80) {
            letters += (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
            ++index;
            continue;
        }
        const char32_t scalar = scalarAt(text, index);
        if (isLetterOrMark(scalar)) {
            ++letters;
            if (isHanOrKana(scalar))
                ++ideographic;
        }
        index += utf16Length(scalar);
    }
    return ideographic > letters / 2 ? std::min(limit, ideographicSegmentUTF16Units) : limit;
}

// Expects a word already in lower case, since the comparisons are case-sensitive.
bool isAddressWord(const QString& lowerWord)
{
    return lowerWord.contains(u"://") || lowerWord.startsWith(u"www") || lowerWord.contains(u'@');
}

// The first non-white-space unit after the period, within the range, is a lower-case letter.
bool continuesInLowerCase(const QString& text, qint64 index, qint64 rangeEnd)
{
    qint64 next = index + 1;
    while (next < rangeEnd && isSpace(text, next))
        ++next;
    if (next >= rangeEnd)
        return false;
    // A letter outside the basic plane is stored as a surrogate pair and does not count as a
    // continuation here.
    const char16_t unit = text.at(next).unicode();
    return !QChar::isSurrogate(unit) && generalCategory(unit) == GeneralCategory::lowercaseLetter;
}

// The word before the period at `index`: back to white space, a word delimiter or the range start.
qint64 periodWordStart(const QString& text, qint64 index, qint64 rangeStart)
{
    qint64 wordStart = index;
    while (wordStart > rangeStart && !isSpace(text, wordStart - 1)
           && !isWordDelimiter(text.at(wordStart - 1).unicode()))
        --wordStart;
    return wordStart;
}

} // namespace

// One forward scan. At a terminator the whole run of punctuation behind it is measured, then the
// terminator either ends the sentence at the run's end or the scan moves on by one unit, so a
// later terminator of the same run can still end it.
QList<SourceRange> sentenceRanges(const QString& text, const SourceRange& block, bool englishRules)
{
    if (!block.fitsWithin(text.size()))
        return {};
    const SourceRange range = trimmedSourceRange(text, block);
    QList<SourceRange> sentences;
    const qint64 end = range.end();
    qint64 sentenceStart = range.location;
    qint64 index = range.location;
    // Every terminator of one run of terminators and closing marks absorbs the same run, so it is
    // measured once: a long row of dots or marks stays linear.
    qint64 runEnd = -1;
    qint64 runNext = -1;
    // The first period of an ending run decides for itself; the later ones have that run's
    // punctuation in their word, so only an address word before the run (while no white space
    // or delimiter intervenes) or a lower-case continuation can still keep them from ending.
    qint64 runPeriod = -1;
    bool runAddress = false;
    bool runWordBroken = false;
    while (index < end) {
        const char16_t unit = text.at(index).unicode();
        // Closing quotes are word delimiters too, so a quote or a space inside the run separates
        // later periods from an address word in front of it.
        if (index > runPeriod && index < runEnd && (isSpace(text, index) || isWordDelimiter(unit)))
            runWordBroken = true;
        if (!isTerminator(unit) && !isWideTerminator(unit)) {
            ++index;
            continue;
        }
        if (index >= runEnd) {
            qint64 j = index + 1;
            while (j < end) {
                const char16_t next = text.at(j).unicode();
                if (isTerminator(next) || isWideTerminator(next) || isClosingMark(next)) {
                    ++j;
                    continue;
                }
                // French typography puts a space before a closing guillemet, as in "Non ! »".
                // Without this look past the space the guillemet would open the next sentence.
                qint64 past = j;
                while (past < end && isSpace(text, past))
                    ++past;
                if (past > j && past < end && (text.at(past) == QChar(0x00BB) || text.at(past) == QChar(0x203A))) {
                    j = past + 1;
                    continue;
                }
                break;
            }
            // j is the end of the sentence with its closing marks, k the start of the next one.
            // The two differ only if white space lies between them.
            qint64 k = j;
            while (k < end && isSpace(text, k))
                ++k;
            runEnd = j;
            runNext = k;
            runPeriod = -1;
        }
        const qint64 j = runEnd;
        const qint64 k = runNext;
        const bool ends = k == end || k > j || isWideTerminator(unit);
        // A period that does not end a sentence and a run that does not end one both move on by
        // one unit, so the period rules are asked only where the run would end a sentence.
        if (!ends) {
            ++index;
            continue;
        }
        if (unit == u'.') {
            bool nonTerminal = false;
            if (runPeriod < 0) {
                nonTerminal = isNonTerminalPeriod(index, text, range.location, range.length, englishRules);
                const qint64 wordStart = periodWordStart(text, index, range.location);
                runAddress = isAddressWord(lowercased(text.mid(wordStart, index - wordStart)));
                runWordBroken = false;
                runPeriod = index;
            } else {
                nonTerminal = (runAddress && !runWordBroken) || continuesInLowerCase(text, index, end);
            }
            if (nonTerminal) {
                ++index;
                continue;
            }
        }
        const SourceRange sentence = trimmed(text, sentenceStart, j);
        if (sentence.length > 0)
            sentences.append(sentence);
        // Jumping to k skips the rest of the run, so its remaining terminators cannot produce
        // sentences of their own.
        sentenceStart = k;
        index = k;
    }
    // Text without a final terminator, such as a heading, still becomes a sentence, as does
    // whatever follows the last accepted end.
    if (sentenceStart < end) {
        const SourceRange rest = trimmed(text, sentenceStart, end);
        if (rest.length > 0)
            sentences.append(rest);
    }
    return sentences;
}

// The tests run from the narrowest to the broadest, and the first that holds decides. Only the
// abbreviation list depends on the language flag; decimals, initials, addresses, list numbers and
// lower-case continuations count in all text.
bool isNonTerminalPeriod(qint64 index, const QString& text, qint64 rangeStart, qint64 rangeLength, bool abbreviations)
{
    const qint64 rangeEnd = rangeStart + rangeLength;
    if (index < rangeStart || index >= rangeEnd || !SourceRange{rangeStart, rangeLength}.fitsWithin(text.size()))
        return false;
    const auto isAsciiDigit = [&](qint64 at) { return text.at(at) >= u'0' && text.at(at) <= u'9'; };
    if (index > rangeStart && index + 1 < rangeEnd && isAsciiDigit(index - 1) && isAsciiDigit(index + 1))
        return true;

    const qint64 wordStart = periodWordStart(text, index, rangeStart);
    const QString word = lowercased(text.mid(wordStart, index - wordStart));

    // Entries are in lower case and lack the final period, because the word ends just before it.
    // Inner periods stay, so the last period of "e.g." is looked up as "e.g".
    static const QSet<QString> known{u"mr"_qs,  u"mrs"_qs, u"ms"_qs,  u"dr"_qs,  u"prof"_qs, u"sr"_qs,
                                     u"jr"_qs,  u"st"_qs,  u"vs"_qs,  u"etc"_qs, u"e.g"_qs,  u"i.e"_qs,
                                     u"fig"_qs, u"no"_qs,  u"vol"_qs, u"inc"_qs, u"ltd"_qs};
    if (abbreviations && known.contains(word))
        return true;

    // An empty word passes any predicate. The initial test therefore checks for emptiness first,
    // while the list-number test lets it through, so a period that opens the range is
    // non-terminal.
    const auto allScalars = [&](auto predicate) {
        for (qsizetype at = 0; at < word.size();) {
            const char32_t scalar = scalarAt(word, at);
            if (!predicate(scalar))
                return false;
            at += utf16Length(scalar);
        }
        return true;
    };
    // Counting composed characters rather than units lets an initial written as a letter plus a
    // combining accent pass as one.
    if (!word.isEmpty() && composedCharacterCount(word) == 1
        && allScalars([](char32_t s) { return isLetterOrMark(s); }))
        return true;
    if (isAddressWord(word))
        return true;
    // At the start of the range "12. Item" has a two-unit word and is taken as a list number,
    // whereas "1984. Then" has four units and ends a sentence.
    if (wordStart == rangeStart && word.size() < 4 && allScalars([](char32_t s) { return hasNumericType(s); }))
        return true;

    return continuesInLowerCase(text, index, rangeEnd);
}

// Only closing marks are skipped from the end, not white space, so a text that ends in a space
// gives false. Empty text, or text made of closing marks alone, gives false as well.
bool endsWithSentenceTerminator(const QString& text, bool abbreviations)
{
    qint64 index = text.size() - 1;
    while (index >= 0 && isClosingMark(text.at(index).unicode()))
        --index;
    if (index < 0)
        return false;
    const char16_t unit = text.at(index).unicode();
    if (unit == u'.')
        return !isNonTerminalPeriod(index, text, 0, text.size(), abbreviations);
    return isTerminator(unit) || isWideTerminator(unit);
}

QList<SourceRange> romanNumeralContextRanges(const QString& text, const SourceRange& range)
{
    QList<SourceRange> contexts;
    if (!range.fitsWithin(text.size()))
        return contexts;
    const QString piece = text.mid(range.location, range.length);
    for (const ContextualRomanSpeechReplacement& replacement : contextualRomanReplacements(piece)) {
        const qint64 numeralStart = range.location + replacement.range.location;
        // Walks back over the white space and then over the word before it. For "Henry VIII" the
        // numeral starts at 6, the walk stops at 5 and then at 0, and the context is the range of
        // length 10. The walk never leaves the given range.
        qint64 start = numeralStart;
        while (start > range.location && isSpace(text, start - 1))
            --start;
        if (start > range.location) {
            while (start > range.location && !isSpace(text, start - 1))
                --start;
        }
        contexts.append(SourceRange{start, numeralStart + replacement.range.length - start});
    }
    return contexts;
}

QList<SourceRange> protectedRanges(const QString& text, const SourceRange& range)
{
    QList<SourceRange> ranges;
    if (!range.fitsWithin(text.size()))
        return ranges;
    const QString piece = text.mid(range.location, range.length);
    for (const ContextualHonorificSpeech::Replacement& replacement :
         ContextualHonorificSpeech::honorificReplacements(piece))
        ranges.append(SourceRange{range.location + replacement.contextRange.location, replacement.contextRange.length});
    ranges += romanNumeralContextRanges(text, range);
    // The merge below compares each range only with the last merged one, so it depends on this
    // order.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const SourceRange& a, const SourceRange& b) { return a.location < b.location; });
    QList<SourceRange> merged;
    for (const SourceRange& next : ranges) {
        // In "Mr. Henry VIII" the title context 0–9 and the numeral context 4–14 overlap and
        // become 0–14. Ranges that merely touch are joined too, which also forbids a cut at their
        // common border.
        if (!merged.isEmpty() && next.location <= merged.last().end()) {
            SourceRange& last = merged.last();
            const qint64 end = std::max(last.end(), next.end());
            last.length = end - last.location;
        } else {
            merged.append(next);
        }
    }
    return merged;
}

// Each round looks for a cut in the second half of the window, moves it out of protected ranges
// and composed characters, and stores the trimmed piece. The loop stops once the rest fits within
// the limit.
QList<SourceRange> splitOverlongRange(qint64 start, qint64 length, const QString& text, qint64 limit,
                                      const QList<SourceRange>& protectedList)
{
    if (length <= limit)
        return {SourceRange{start, length}};
    if (!SourceRange{start, length}.fitsWithin(text.size()) || limit < 1)
        return {};
    QList<SourceRange> pieces;
    const qint64 end = start + length;
    const qint64 half = limit / 2;
    qint64 p = start;
    while (end - p > limit) {
        qint64 cut = -1;
        // Searching backwards gives the longest piece that ends at a clause mark, and stopping at
        // half the limit avoids very short ones. With a limit of 480 the mark must lie 240 to 479
        // units after p.
        for (qint64 m = p + limit - 1; m >= p + half && cut < 0; --m) {
            const char16_t unit = text.at(m).unicode();
            if (!isClauseMark(unit))
                continue;
            // Closing quotes and terminators behind the mark go with it, so the next piece does
            // not start with them. If they reach beyond the limit, an earlier mark is tried.
            qint64 c = m + 1;
            while (c < end) {
                const char16_t behind = text.at(c).unicode();
                if (!isTerminator(behind) && !isWideTerminator(behind) && !isClosingMark(behind))
                    break;
                ++c;
            }
            if (c > p + limit)
                continue;
            // A narrow mark needs white space or the end behind it, which keeps "1,000" and
            // "10:30" whole.
            if (isWideClauseMark(unit) || c == end || isSpace(text, c))
                cut = c;
        }
        for (qint64 w = p + limit - 1; w >= p + half && cut < 0; --w) {
            // The space stays on the left side of the cut, where trimming removes it.
            if (isSpace(text, w))
                cut = w + 1;
        }
        if (cut < 0)
            cut = p + limit;

        for (const SourceRange& range : protectedList) {
            if (range.location < cut && cut < range.end()) {
                // Moving the cut to the front of the protected range keeps the piece within the
                // limit. A range that starts at p would leave an empty piece, so the cut goes
                // behind it instead and the piece may exceed the limit.
                cut = range.location > p ? range.location : range.end();
                break;
            }
        }

        const TextRange widened = composedCharacterRange(text, TextRange{qsizetype(p), qsizetype(cut - p)});
        const qint64 pieceStart = widened.location;
        qint64 pieceEnd = widened.end();
        // Widening to whole composed characters can push the end outwards, so the tail check must
        // start from the new end.
        cut = pieceEnd;

        // Keep the last word with a tail of closing punctuation rather than leave the tail alone.
        bool tailOnly = cut < end;
        // A tail of white space alone needs no help, since it yields no piece.
        bool tailBlank = true;
        for (qint64 index = cut; index < end && tailOnly; ++index) {
            const char16_t unit = text.at(index).unicode();
            tailOnly = isPunctuationTail(unit);
            tailBlank = tailBlank && isWhitespaceUnit(unit);
        }
        if (tailOnly && !tailBlank) {
            qint64 last = cut - 1;
            while (last > p && isPunctuationTail(text.at(last).unicode()))
                --last;
            if (last > p) {
                // With a limit of 240, 240 ideographs and a "。" would be cut at 240, leaving the
                // mark alone. x becomes 239, so the pieces are 0–239 and 239–241. Where white
                // space precedes the last word, x moves back to that word's start if the rest
                // still fits.
                qint64 x = composedCharacterAt(text, last).location;
                for (qint64 y = x; y > p; --y) {
                    if (isSpace(text, y - 1)) {
                        if (end - y <= limit)
                            x = y;
                        break;
                    }
                }
                // Leaving one protected range can land inside another, so the list is searched
                // again until no range contains x. Each move lowers x, so this ends.
                for (bool moved = true; moved;) {
                    moved = false;
                    for (const SourceRange& range : protectedList) {
                        if (range.location < x && x < range.end()) {
                            x = range.location;
                            moved = true;
                            break;
                        }
                    }
                }
                // The earlier end is taken only if the current piece keeps some text and
                // everything behind it fits in one last piece; otherwise the first cut stands.
                if (p < x && end - x <= limit && x < cut)
                    pieceEnd = x;
            }
        }

        const SourceRange piece = trimmed(text, pieceStart, pieceEnd);
        if (piece.length > 0)
            pieces.append(piece);
        // Advancing by at least one unit guarantees that the loop ends.
        p = std::max(p + 1, pieceEnd);
        while (p < end && isSpace(text, p))
            ++p;
    }
    if (p < end) {
        const SourceRange rest = trimmed(text, p, end);
        if (rest.length > 0)
            pieces.append(rest);
    }
    return pieces;
}

QList<SourceRange> segmentRanges(const QString& text, const SourceRange& block, bool englishRules,
                                 const QList<SourceRange>& additionalProtected, qint64 limit)
{
    if (!block.fitsWithin(text.size()) || limit < 1)
        return {};
    const SourceRange range = trimmedSourceRange(text, block);
    if (range.length == 0)
        return {};
    // Measured once over the whole block, so all its sentences share the same limit.
    const qint64 effective = effectiveLimit(text, range, limit);

    QList<SourceRange> pieces;
    std::optional<SourceRange> group;
    for (const SourceRange& sentence : sentenceRanges(text, range, englishRules)) {
        if (sentence.length <= effective) {
            if (!group) {
                // The span from the group's start to the sentence's end counts the white space
                // between sentences. With a limit of 480, sentences at 0–200, 201–401 and 402–502
                // give the group 0–401, because 502 is too long, and the third starts a new group.
                group = sentence;
            } else if (sentence.end() - group->location <= effective) {
                group->length = sentence.end() - group->location;
            } else {
                pieces.append(*group);
                group = sentence;
            }
            continue;
        }
        // The open group must be stored before the pieces of the long sentence, or the result
        // would lose its text order. Pieces of a split sentence are never grouped with their
        // neighbours.
        if (group) {
            pieces.append(*group);
            group.reset();
        }
        QList<SourceRange> guarded = englishRules ? protectedRanges(text, sentence) : QList<SourceRange>{};
        guarded += additionalProtected;
        // Matches are relative to the sentence and are shifted to page offsets. They are guarded
        // in every language, unlike titles and numerals, but a soft-hyphen match adds no guard.
        for (const HyphenationMatch& match : findHyphenations(text.mid(sentence.location, sentence.length))) {
            if (match.type != HyphenationMatch::Type::softHyphen)
                guarded.append(SourceRange{sentence.location + match.range.location, match.range.length});
        }
        pieces += splitOverlongRange(sentence.location, sentence.length, text, effective, guarded);
    }
    if (group)
        pieces.append(*group);
    return pieces;
}

} // namespace lumavoce
