#pragma once

// Chapters from a PDF's embedded outline: a bounded pre-order walk of the outline tree, each
// usable entry tied to the segment its destination points at, and the first outline level that
// really divides the book (its entries start at two or more segments).

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "documents/pdf/pdf_outline_entries.h"
#include "planning/model/reading_plan.h"
#include "reader/presentation/document_presentation_error.h"
#include "reader/presentation/reader_presentation_factory.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace lumavoce {

struct PDFOutlineLimits {
    qint64 maximumEntries = 2048; // items visited
    qint64 maximumDepth = 12;     // deeper items are ignored (top level is 1)
    qint64 maximumLabelUTF16Units = 240;

    bool operator==(const PDFOutlineLimits&) const = default;
};

// One usable outline item: collapsed label, depth, number in the walk (from 1), first segment.
struct OutlineEntry {
    QString label;
    qint64 depth = 1;
    qint64 order = 1;
    qint64 startSegmentIndex = 0;

    bool operator==(const OutlineEntry&) const = default;
};

// What the walk found of one usable outline item in the document alone: its collapsed label,
// depth, number in the walk (from 1), destination page and the character at the destination's
// point (when the point lies on the page and hits one). Tied to segments by a plan afterwards.
struct OutlineMark {
    QString label;
    qint64 depth = 1;
    qint64 order = 1;
    qint64 pageIndex = 0;
    std::optional<qsizetype> character;

    bool operator==(const OutlineMark&) const = default;
};

// The segment a destination on page `pageIndex` starts: the one holding the character at the
// destination's point (`character`, when the point hit one), else the first at or after that
// character, else the page's first, else the first segment of a later page.
std::optional<qint64> outlineStartSegment(std::optional<qsizetype> character, qint64 pageIndex,
                                          const ReadingPlan& plan);

// The usable items of an outline whose destinations' pages were read (documents/pdf/
// pdf_outline_entries.h), in walk order, for a document of `pageCount` pages; fails only when
// cancelled.
Result<QList<OutlineMark>, DocumentPresentationError> collectOutlineMarks(const std::vector<PDFOutlineEntry>& outline,
                                                                          qint64 pageCount,
                                                                          const PDFOutlineLimits& limits,
                                                                          const CancellationToken& token = {});

// The marks that start a segment of the plan, as entries.
QList<OutlineEntry> outlineEntriesFromMarks(const QList<OutlineMark>& marks, const ReadingPlan& plan);

// The same choice over entries already collected (separate so it can be checked on its own).
QList<ReaderPresentationFactory::ChapterCandidate> outlineCandidatesFromEntries(const QList<OutlineEntry>& entries);

} // namespace lumavoce
