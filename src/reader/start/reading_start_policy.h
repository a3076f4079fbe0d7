#pragma once

// Where a book opened for the first time starts reading: the introduction or the first chapter,
// not the cover, dedication or table of contents. Chosen from the reading plan and the reader's
// presentation of it (headings, chapters and the EPUB markers); pure, any thread, never fails:
// 0 when nothing better is found, when the plan has no segments, or when the presentation does
// not validate against the plan.

#include "planning/model/reading_plan.h"
#include "reader/presentation/reader_presentation.h"

#include <QList>
#include <QString>

namespace lumavoce::ReadingStartPolicy {

// What a heading names: front matter, an introduction, the main text (chapter, book, part or
// prologue), or something else.
enum class Kind { preliminary, introduction, main, other };

struct Candidate {
    qint64 start = 0;
    Kind kind = Kind::other;
    bool native = false; // from a chapter of the book's own outline

    bool operator==(const Candidate&) const = default;
};

// White space collapsed to single spaces, lower-cased, white space and punctuation trimmed at
// both ends.
QString normalizedHeadingText(const QString& text);

Kind kind(const QString& headingText);

// A line of a table of contents: dots (two or more "." or "·", or "…"), then a page number in
// digits or Roman letters at the end. Linear in the text's length.
bool isDottedContentsLine(const QString& text);

// Whether a heading block on the same page and starting earlier than blocks[position] is a
// contents title.
bool hasContentsTitleAbove(const QList<ReaderBlock>& blocks, qsizetype position);

// Whether body text (not a contents line) follows blocks[position] before a heading of a known
// kind; unless `unbounded`, only blocks starting at or before `segmentBound` are looked at.
bool bodyTextFollows(const QList<ReaderBlock>& blocks, qsizetype position, qint64 segmentBound, bool unbounded);

qint64 startSegmentIndex(const ReaderPresentation& presentation, const ReadingPlan& plan);

} // namespace lumavoce::ReadingStartPolicy
