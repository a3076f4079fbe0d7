/*
 * Finds words broken by hyphens at line ends, and soft hyphens between letters, and gives their
 * source ranges in text order. A quick hyphen search first rules out texts that cannot hold a
 * match. Then one pass walks the letter runs and joins a word with the continuation lines that
 * follow it, and a second pass collects the soft hyphens that no such match covers. Positions are
 * UTF-16 units, but letters are tested as whole scalars.
 */
#include "planning/text/hyphenation_scan.h"

#include "platform/text/unicode_properties.h"

#include <algorithm>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumavoce {

namespace {

constexpr char16_t softHyphen = 0x00AD;

bool isLetterOrMarkAt(const QString& text, qsizetype index)
{
    return index < text.size() && isLetterOrMark(scalarAt(text, index));
}

// Stops at line breaks, which are not in Zs, so the caller can examine the break itself. Returns
// `index` unchanged when there is no blank.
qsizetype blankRunEnd(const QString& text, qsizetype index)
{
    // Tab or Zs; every Zs scalar is in the BMP.
    while (index < text.size()) {
        const char16_t unit = text.at(index).unicode();
        if (unit != u'\t' && generalCategory(unit) != GeneralCategory::spaceSeparator)
            break;
        ++index;
    }
    return index;
}

// One "hyphen, blanks, line break, blanks, letters" step from `index` (the end of a letter
// run). On success gives the end of the new letter run and the range of the removed break.
struct Step {
    qsizetype breakStart = 0; // just after the hyphen
    qsizetype lettersStart = 0;
    qsizetype end = 0;
};

// Exactly one line break is accepted: after "elec-" and an empty line, the second break stands
// where letters must start, so the step fails and the word ends at the hyphen.
std::optional<Step> stepAt(const QString& text, qsizetype index)
{
    if (index >= text.size())
        return std::nullopt;
    const char16_t hyphen = text.at(index).unicode();
    if (!isHardHyphen(hyphen) && hyphen != softHyphen)
        return std::nullopt;
    Step step;
    step.breakStart = index + 1;
    qsizetype position = blankRunEnd(text, step.breakStart);
    if (position >= text.size())
        return std::nullopt;
    const char16_t lineBreak = text.at(position).unicode();
    // CR LF counts as one break; taking only the CR would leave the LF before the letters and lose
    // the match.
    if (lineBreak == u'\r' && position + 1 < text.size() && text.at(position + 1) == u'\n')
        position += 2;
    else if (lineBreak == u'\r' || lineBreak == u'\n' || lineBreak == 0x2028)
        position += 1;
    else
        return std::nullopt;
    step.lettersStart = blankRunEnd(text, position);
    step.end = letterRunEnd(text, step.lettersStart);
    if (step.end == step.lettersStart)
        return std::nullopt;
    return step;
}

// Every match holds a soft hyphen or a hard hyphen followed by blanks and a line break (the
// step above); most texts hold neither and need no walk over their words.
bool mayHoldHyphenation(const QString& text)
{
    // This may say yes to a text without matches, but must not say no to one with them, so the
    // line breaks tested here have to cover those `stepAt` accepts. A CR alone also stands for CR
    // LF.
    for (qsizetype index = nextHyphen(text, 0); index < text.size(); index = nextHyphen(text, index + 1)) {
        if (text.at(index).unicode() == softHyphen)
            return true;
        const qsizetype position = blankRunEnd(text, index + 1);
        if (position < text.size()) {
            const char16_t lineBreak = text.at(position).unicode();
            if (lineBreak == u'\r' || lineBreak == u'\n' || lineBreak == 0x2028)
                return true;
        }
    }
    return false;
}

} // namespace

// Returns the text's size when no hyphen is left, which ends the caller's loop.
qsizetype nextHyphen(QStringView text, qsizetype from)
{
    // Most texts hold few hyphens: eight units are tested at once.
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype index = from;
#if defined(__SSE2__)
    const __m128i hyphenMinus = _mm_set1_epi16(short(u'-'));
    const __m128i hyphen = _mm_set1_epi16(short(0x2010));
    const __m128i nonBreaking = _mm_set1_epi16(short(0x2011));
    const __m128i soft = _mm_set1_epi16(short(softHyphen));
    for (; index + 8 <= size; index += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + index));
        const __m128i found =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, hyphenMinus), _mm_cmpeq_epi16(chunk, hyphen)),
                         _mm_or_si128(_mm_cmpeq_epi16(chunk, nonBreaking), _mm_cmpeq_epi16(chunk, soft)));
        // The mask has two bits per UTF-16 unit, so the bit position is halved: a hyphen in the
        // third unit sets bits 4 and 5, and 4 / 2 gives offset 2.
        if (const int mask = _mm_movemask_epi8(found))
            return index + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    // Handles the last units, fewer than eight, or the whole text without SSE2. It must accept the
    // same characters as the vector test, or results would differ between builds.
    for (; index < size; ++index) {
        if (isHardHyphen(units[index]) || units[index] == softHyphen)
            return index;
    }
    return size;
}

// A result equal to `index` means no letter starts there; callers rely on that to detect an empty
// run.
qsizetype letterRunEnd(const QString& text, qsizetype index)
{
    while (index < text.size()) {
        const char32_t scalar = scalarAt(text, index);
        if (!isLetterOrMark(scalar))
            break;
        index += utf16Length(scalar);
    }
    return index;
}

QList<HyphenationMatch> findHyphenations(const QString& text)
{
    if (!mayHoldHyphenation(text))
        return {};
    QList<HyphenationMatch> lineBreaks;
    qsizetype index = 0;
    while (index < text.size()) {
        const qsizetype runEnd = letterRunEnd(text, index);
        if (runEnd == index) {
            index += utf16Length(scalarAt(text, index));
            continue;
        }
        // A word starts here; extend it over as many broken lines as follow.
        std::optional<Step> step = stepAt(text, runEnd);
        if (!step) {
            // Any later start inside this run would meet the same run end.
            index = runEnd;
            continue;
        }
        QString spoken = text.mid(index, runEnd - index);
        bool hardHyphen = false;
        qsizetype end = runEnd;
        // Each step starts at the end of the previous one, so "heavier-", "than-" and "air" on
        // three lines become one match, "heavier-than-air".
        for (; step; step = stepAt(text, end)) {
            const char16_t hyphen = text.at(end).unicode();
            // One hard hyphen decides the type of the whole match, even if its other breaks are
            // soft.
            hardHyphen = hardHyphen || isHardHyphen(hyphen);
            // A soft hyphen is dropped from the spoken text, while a hard one stays, so the
            // hyphenation lexicon can look up the form "elec-tric".
            if (hyphen != softHyphen)
                spoken.append(QChar(hyphen));
            spoken.append(QStringView(text).mid(step->lettersStart, step->end - step->lettersStart));
            end = step->end;
        }
        lineBreaks.append(
            {SourceRange{index, end - index}, spoken,
             hardHyphen ? HyphenationMatch::Type::brokenWithHardHyphen : HyphenationMatch::Type::brokenWithSoftHyphen});
        index = end;
    }

    QList<HyphenationMatch> all = lineBreaks;
    qsizetype nextLineBreak = 0;
    for (qsizetype at = text.indexOf(QChar(softHyphen)); at >= 0; at = text.indexOf(QChar(softHyphen), at + 1)) {
        if (at == 0 || !isLetterOrMarkAt(text, at + 1))
            continue;
        // If a surrogate pair precedes the hyphen, the letter test must start at its first half,
        // two units back.
        const qsizetype before = (at >= 2 && QChar::isLowSurrogate(text.at(at - 1).unicode())
                                  && QChar::isHighSurrogate(text.at(at - 2).unicode()))
            ? at - 2
            : at - 1;
        if (!isLetterOrMark(scalarAt(text, before)))
            continue;
        // Both sequences ascend, so the cursor never has to go back.
        while (nextLineBreak < lineBreaks.size() && lineBreaks.at(nextLineBreak).range.end() <= at)
            ++nextLineBreak;
        // A soft hyphen inside a line-break match is already accounted for in its spoken text;
        // adding it again would make ranges overlap.
        if (nextLineBreak < lineBreaks.size() && lineBreaks.at(nextLineBreak).range.location <= at)
            continue;
        all.append({SourceRange{at, 1}, QString(), HyphenationMatch::Type::softHyphen});
    }
    // The soft hyphens were appended after all line-break matches, so the list has to be put back
    // in text order.
    std::stable_sort(all.begin(), all.end(), [](const HyphenationMatch& a, const HyphenationMatch& b) {
        return a.range.location < b.range.location;
    });
    return all;
}

} // namespace lumavoce
