#pragma once

// Page furniture of printed pages: page numbers, running headers and footers, and lines that text
// extraction delivered twice. Such lines are recorded as skips and never read aloud. A line is
// judged by its normalised text and, for running headers and footers, by the share of pages on
// which that text recurs among the first or last non-empty lines. Pure functions; any thread.

#include "documents/source_page.h"
#include "foundation/ordered_parallel.h"
#include "planning/model/reading_plan.h"
#include "planning/text/source_lines.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace lumavoce {

using SourceLinesByPage = QHash<qint64, QList<SourceLine>>;
// Only repeatedHeader, repeatedFooter, standalonePageNumber, marginLineNumber and
// duplicateExtraction; a line gets at most one reason.
using PageFurnitureMap = QHash<LineAddress, SkippedSourceReason>;

// The furniture lines of the pages (in plan order). `edgeLineLimit` non-empty lines at the top and
// at the bottom of each page are edge lines; a header or footer text must recur on at least
// `edgePageFraction` of the pages (and on two pages at the least), or on three pages in a row
// (or three left or right pages in a row: a head naming the current chapter); one that does not
// look like a head by its letter case only in such a run. A page counter ("3 / 244") on any line
// is a page number when its number follows the page sequence and its total stays the same on
// three pages or more. A bare number at the top is a page number when it is offset from the page
// index by the same constant on three pages or more. Three or more consecutive lines that are
// bare numbers counting up by one constant step (up to ten) are a column of margin line numbers.
PageFurnitureMap pageFurniture(const QList<SourcePage>& pages, const SourceLinesByPage& lines, qint64 edgeLineLimit,
                               double edgePageFraction);

// The same in two steps, for planning pages on several threads. First what needs the whole book
// (page numbers and running headers and footers), with every page's lines, their lines and edge
// lines judged on `parallel`'s workers (`lineTime`, when given, receives the time spent making
// lines, summed over the pages):
struct BookFurniture {
    SourceLinesByPage lines;
    PageFurnitureMap edges;
};
BookFurniture bookFurniture(const QList<SourcePage>& pages, qint64 edgeLineLimit, double edgePageFraction,
                            const ParallelOptions& parallel, std::chrono::nanoseconds* lineTime = nullptr);
// Then, for one page alone, by line index: its lines among `edges`, its margin line numbers and
// its lines extracted twice. Reads only its arguments; any thread.
QHash<qint64, SkippedSourceReason> pageLineFurniture(qint64 pageIndex, const QList<SourceLine>& lines,
                                                     const PageFurnitureMap& edges);

// Whether an edge line is a page number: "12", "Page 12", "12 of 40", "12 / 40"; a bare number at
// the top only when it is the page's own number (a counter with its total at either edge); a
// Roman numeral only at the bottom.
bool isPageNumberLine(const QString& text, qint64 pageIndex, bool bottomEdge);

// The text under which recurring headers and footers are counted, with page counters folded to
// "page # of #" and a page number at either end folded to "#"; none for a line that does not look
// like one (one that ends a sentence inside it, a line without letters, shorter than 3 or longer
// than 100 characters, or neither capitalised (where its script has case), a notice nor a web
// address).
std::optional<QString> repeatedEdgeKey(const QString& text);
// The same key, with the page number at either end folded only when `foldHeadPageNumber` is set
// (not for a line set as a heading, where "Chapter 3" is no running head with its page number).
std::optional<QString> edgeKey(const QString& text, bool foldHeadPageNumber);

// The key of any edge line that could recur as a head or a foot, whatever its letter case
// ("Binary packages"), and whether it also looks like one by the tests above. A line that does
// not look like one is furniture only where it recurs on pages in a row.
struct EdgeKey {
    QString key;
    bool looksLikeHead = false;

    bool operator==(const EdgeKey&) const = default;
};
std::optional<EdgeKey> classifiedEdgeKey(const QString& text, bool foldHeadPageNumber);

// Lower-cased, white-space runs collapsed to single spaces, trimmed.
QString furnitureNormalForm(const QString& text);

// The minimum number of pages a header or footer text must appear on.
qint64 minimumRepeatedPageCount(qint64 pageCount, double edgePageFraction);

} // namespace lumavoce
