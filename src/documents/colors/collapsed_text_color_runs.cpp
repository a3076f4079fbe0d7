/*
 * Walks the text once, character by character, with one offset in the original text and one in the
 * collapsed text, and carries each run's overlap with a visible character from the first to the
 * second. White space only marks a pending space, which is counted when the next visible character
 * arrives, so white space at either end adds nothing. The runs are checked beforehand because the
 * walk relies on their order.
 */
#include "documents/colors/reader_text_color.h"

#include "documents/colors/character_boundaries.h"
#include "documents/colors/word_break_gap.h"
#include "platform/text/normalization.h"
#include "platform/text/unicode_properties.h"

#include <algorithm>

namespace lumavoce {

namespace {

// A character here is an extended grapheme cluster; it counts as white space when its
// first scalar has the White_Space property.
qint64 composedLength(QStringView character)
{
    // ASCII is unchanged by canonical composition, so its length is known without building a
    // string.
    const bool ascii =
        std::all_of(character.begin(), character.end(), [](QChar unit) { return unit.unicode() < 0x80; });
    if (ascii)
        return character.size();
    return canonicalComposition(character.toString()).size();
}

bool runsAreUsable(const QList<ReaderTextColorRun>& runs, qint64 textLength)
{
    qint64 previousEnd = 0;
    for (const ReaderTextColorRun& run : runs) {
        const qint64 location = run.range.location;
        const qint64 length = run.range.length;
        // Starting `previousEnd` at 0 also refuses negative locations. The length is compared with
        // what is left after `location`, since adding the two first could overflow.
        if (location < previousEnd || length < 1 || location > textLength || length > textLength - location
            || !run.color.isDistinct())
            return false;
        previousEnd = location + length;
    }
    return true;
}

} // namespace

QList<ReaderTextColorRun> collapsedTextColorRuns(const QString& text, const QList<ReaderTextColorRun>& runs,
                                                 CollapsedTextForm form)
{
    const bool countComposed = form == CollapsedTextForm::composedBlockText;
    if (runs.isEmpty() || !runsAreUsable(runs, text.size()))
        return {};

    QList<ReaderTextColorRun> output;
    qint64 source = 0;
    qint64 display = 0;
    qsizetype firstRun = 0;
    bool passedVisible = false;
    bool spacePending = false;
    qint64 gapStart = 0; // where the pending white space began

    const std::vector<qsizetype> boundaries = characterBoundaries(text);
    for (size_t boundary = 1; boundary < boundaries.size(); ++boundary) {
        const qint64 end = boundaries[boundary];
        const QStringView character = QStringView(text).sliced(source, end - source);
        const qint64 rawLength = character.size();

        // A character is white space when its first scalar has the White_Space property.
        if (hasWhiteSpaceProperty(scalarAt(text, source))) {
            if (!spacePending)
                gapStart = source;
            // Stays false until a visible character has passed, which drops leading white space.
            spacePending = passedVisible;
            source = end;
            continue;
        }
        // A word broken at a line end, and a line of Chinese or Japanese, shows joined: its gap
        // takes no room.
        if (spacePending && !countComposed && joinsReaderWordAcrossGap(text, gapStart, source))
            spacePending = false;
        // Kept because the flag is cleared next, while the merge below must still know that a
        // collapsed space lies before this character.
        const bool precededBySpace = spacePending;
        if (spacePending) {
            display += 1;
            spacePending = false;
        }
        const qint64 shownLength = countComposed ? composedLength(character) : rawLength;
        const qint64 characterEnd = source + rawLength;

        // A run that ends at or before `source` cannot touch this or a later character, so
        // `firstRun` only moves forward. The loop below needs its own index, as one run may span
        // many characters.
        while (firstRun < runs.size() && runs[firstRun].range.location + runs[firstRun].range.length <= source)
            ++firstRun;
        for (qsizetype index = firstRun; index < runs.size() && runs[index].range.location < characterEnd; ++index) {
            const ReaderTextColorRun& run = runs[index];
            const qint64 runEnd = run.range.location + run.range.length;
            const qint64 overlapStart = std::max(source, run.range.location);
            const qint64 overlapEnd = std::min(runEnd, characterEnd);
            if (overlapEnd <= overlapStart)
                continue;
            // An "e" followed by U+0301 has two units but composes to one: a run over both gives a
            // piece of length 1, and a run over the accent alone gives none.
            const bool sameLength = shownLength == rawLength;
            const bool coversCharacter = run.range.location <= source && runEnd >= characterEnd;
            // A run over part of a character whose composed form is shorter cannot be mapped.
            if (!sameLength && !coversCharacter)
                continue;
            // In "a  bc" with a run at 3 of length 2, the two spaces count as one, so "b" gives
            // the piece 2 to 3 and "c" the piece 3 to 4, which merge into a run at 2 of length 2.
            const qint64 pieceStart = display + (overlapStart - source);
            const qint64 pieceEnd = pieceStart + (sameLength ? overlapEnd - overlapStart : shownLength);

            if (!output.isEmpty()) {
                ReaderTextColorRun& last = output.last();
                const qint64 lastEnd = last.range.location + last.range.length;
                if (last.color == run.color
                    && (lastEnd == pieceStart || (precededBySpace && lastEnd == pieceStart - 1))) {
                    // The new length takes in the collapsed space: in "a b", equal colours at 0
                    // and 2 become one run at 0 of length 3.
                    last.range.length = pieceEnd - last.range.location;
                    continue;
                }
            }
            output.append({SourceRange{pieceStart, pieceEnd - pieceStart}, run.color});
        }

        display += shownLength;
        source = characterEnd;
        passedVisible = true;
    }
    return output;
}

} // namespace lumavoce
