/*
 * Builds plans in memory that a test can then alter on purpose. planWithPages comes first; the add
 * functions append to the plan in call order, and that order fixes the segment indices the tests
 * expect. Each returns a reference into the plan's list, to be used before the next append to that
 * list. Changes made through it do not update the id already derived.
 */
#pragma once

// Small reading plans written by hand for the reader tests: pages of text and segments named by
// page and range, with every derived field (ids, source texts) filled in.

#include "planning/model/reading_plan.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads stay in the global
// namespace with the Qt types.
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace lumavoce::testing {

inline const QUuid testDocumentID{QStringLiteral("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9")};

inline ReadingPlan planWithPages(const QStringList& texts)
{
    ReadingPlan plan;
    plan.documentID = testDocumentID;
    qint64 global = 0;
    for (qsizetype index = 0; index < texts.size(); ++index) {
        SourcePage page;
        page.documentID = testDocumentID;
        page.pageIndex = index;
        page.canonicalText = texts[index];
        page.globalUTF16Range = {global, texts[index].size()};
        // One unit is left between pages, so two pages of five units get the global ranges {0, 5}
        // and {6, 5}.
        global += texts[index].size() + 1;
        plan.sourcePages.append(page);
    }
    return plan;
}

inline ReadingSegment& addSegment(ReadingPlan& plan, qint64 pageIndex, qint64 location, qint64 length,
                                  ReadingStructuralRole role = ReadingStructuralRole::paragraph)
{
    ReadingSegment segment;
    segment.documentID = plan.documentID;
    segment.pageRange = {pageIndex, pageIndex};
    segment.sourceRange = {location, length};
    segment.id = readingSegmentID(plan.documentID, pageIndex, segment.sourceRange);
    // Searches by pageIndex and takes the first match. Without a match the source text stays
    // empty, so a segment can name a page the plan does not have.
    for (const SourcePage& page : plan.sourcePages) {
        if (page.pageIndex == pageIndex) {
            segment.sourceText = page.canonicalText.mid(location, length);
            break;
        }
    }
    segment.spokenText = segment.sourceText;
    segment.role = role;
    plan.segments.append(segment);
    return plan.segments.last();
}

// A segment over the first occurrence of `text` on the page at or after `from`.
inline ReadingSegment& addSegmentOver(ReadingPlan& plan, qint64 pageIndex, const QString& text, qint64 from = 0,
                                      ReadingStructuralRole role = ReadingStructuralRole::paragraph)
{
    // Takes the page by its position in the list, so pageIndex must equal that position. The text
    // must occur on the page, since indexOf returns -1 otherwise.
    const qint64 location = plan.sourcePages[pageIndex].canonicalText.indexOf(text, from);
    return addSegment(plan, pageIndex, location, text.size(), role);
}

inline SkippedSource& addSkip(ReadingPlan& plan, qint64 pageIndex, qint64 location, qint64 length,
                              SkippedSourceReason reason)
{
    SkippedSource skip;
    skip.documentID = plan.documentID;
    skip.pageIndex = pageIndex;
    skip.sourceRange = {location, length};
    skip.sourceText = plan.sourcePages[pageIndex].canonicalText.mid(location, length);
    skip.reason = reason;
    skip.id = skippedSourceID(plan.documentID, pageIndex, skip.sourceRange, reason);
    plan.skips.append(skip);
    return plan.skips.last();
}

} // namespace lumavoce::testing
