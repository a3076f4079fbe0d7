#pragma once

// A text block of a page becomes the ranges of its speech pieces: whole sentences grouped up to
// the segment limit, and over-long sentences cut at clause marks, white space or hard positions,
// never inside a protected name or numeral context or a word hyphenated across a line end.
// Pure functions; every position is a UTF-16 offset into the page text.

#include "documents/source_range.h"

#include <QList>
#include <QString>

namespace lumavoce {

// The segment length limit of the plan, and the tighter one for blocks that are mostly Han or
// kana.
inline constexpr qint64 maximumSegmentUTF16Units = 480;
inline constexpr qint64 ideographicSegmentUTF16Units = 240;

// The pieces of one block, in text order, each trimmed and non-empty. `englishRules` turns on
// abbreviations and the name and numeral contexts; `additionalProtected` are page ranges that a
// cut must not enter (math rewrites, chapter ordinals).
QList<SourceRange> segmentRanges(const QString& text, const SourceRange& block, bool englishRules,
                                 const QList<SourceRange>& additionalProtected,
                                 qint64 limit = maximumSegmentUTF16Units);

// The sentences of a range (the first half of segmentRanges), each trimmed and non-empty.
QList<SourceRange> sentenceRanges(const QString& text, const SourceRange& range, bool englishRules);

// Cuts (start, length) into pieces of at most `limit` where the rules allow; the range itself,
// untrimmed, when it already fits. A piece may still exceed the limit when a protected range or
// a composed character straddles a cut.
QList<SourceRange> splitOverlongRange(qint64 start, qint64 length, const QString& text, qint64 limit,
                                      const QList<SourceRange>& protectedRanges);

// The merged name ("Mr. Smith") and numeral ("Chapter IV", "Henry VIII") contexts inside the
// range, in page coordinates, sorted by location.
QList<SourceRange> protectedRanges(const QString& text, const SourceRange& range);
// The numeral contexts alone.
QList<SourceRange> romanNumeralContextRanges(const QString& text, const SourceRange& range);

// Whether the "." at `index` does not end a sentence within the range (decimal point, known
// abbreviation, initial, address, leading list number, lower-case continuation).
bool isNonTerminalPeriod(qint64 index, const QString& text, qint64 rangeStart, qint64 rangeLength, bool abbreviations);
// Whether the text, ignoring trailing closing marks, ends with a sentence-ending terminator.
bool endsWithSentenceTerminator(const QString& text, bool abbreviations);

} // namespace lumavoce
