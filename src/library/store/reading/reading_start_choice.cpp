/*
 * Decides at which segment a book starts, and moves a saved position onto text that was extracted
 * again. A saved page and location are first turned into a segment index, which is then weighed
 * against the start the reading policy proposes. After a rebuild, the old and new pages are
 * compared to see whether the location still holds, can be mapped or must fall back to the page
 * start. The functions only read the record and the plans; applying the results is left to the
 * caller.
 */
#include "library/store/reading/reading_start_choice.h"

#include "planning/text/whitespace_source_migration.h"

#include <QSet>

namespace lumavoce::ReadingStartChoice {

// Tries the segment containing the location, then the nearest one after it on that page, then the
// earliest on a later page, and at last the final segment. With page 2 split into 0 to 50 and 60
// to 100, location 55 falls in the gap and gives the second segment, while 100 moves on to a later
// page. An empty plan gives 0, so callers must check the index before using it.
qint64 savedSegmentIndex(const ReadingPlan& plan, qint64 sourcePage, qint64 sourceLocation)
{
    const QList<ReadingSegment>& segments = plan.segments;
    for (qsizetype index = 0; index < segments.size(); ++index) {
        const ReadingSegment& segment = segments[index];
        const SourceRange& range = segment.sourceRange;
        if (segment.pageRange.lowerBound == sourcePage && range.location <= sourceLocation
            && sourceLocation < range.location + range.length)
            return index;
    }
    std::optional<qsizetype> onPage;
    for (qsizetype index = 0; index < segments.size(); ++index) {
        const ReadingSegment& segment = segments[index];
        if (segment.pageRange.lowerBound != sourcePage || segment.sourceRange.location < sourceLocation)
            continue;
        if (!onPage || segment.sourceRange.location < segments[*onPage].sourceRange.location)
            onPage = index;
    }
    if (onPage)
        return *onPage;
    // Looks for the smallest page and location rather than the first match, so the result doesn't
    // depend on the segments being in source order.
    std::optional<qsizetype> later;
    for (qsizetype index = 0; index < segments.size(); ++index) {
        const ReadingSegment& segment = segments[index];
        if (segment.pageRange.lowerBound <= sourcePage)
            continue;
        if (!later)
            later = index;
        else {
            const ReadingSegment& best = segments[*later];
            if (segment.pageRange.lowerBound < best.pageRange.lowerBound
                || (segment.pageRange.lowerBound == best.pageRange.lowerBound
                    && segment.sourceRange.location < best.sourceRange.location))
                later = index;
        }
    }
    if (later)
        return *later;
    return segments.isEmpty() ? 0 : segments.size() - 1;
}

// Tells real progress from a record still at the book's beginning. If the first segment starts on
// page 3 at location 0, a record at that spot with zero index and offset is not progress, but
// location 20 on that page is.
bool isMeaningful(const DocumentRecordValues& record, const ReadingPlan& plan)
{
    if (record.completed || record.segmentIndex > 0 || record.segmentOffset > 0)
        return true;
    if (plan.segments.isEmpty())
        return record.sourcePage > 0;
    const ReadingSegment& first = plan.segments.first();
    const qint64 firstPage = first.pageRange.lowerBound;
    return record.sourcePage > firstPage
        || (record.sourcePage == firstPage && record.sourceLocation > first.sourceRange.location);
}

bool usesSavedSegment(const DocumentRecordValues& record, const ReadingPlan& plan, qint64 savedIndex,
                      qint64 policyStart)
{
    // Records from policy version 3 or earlier move forward to the policy start. With version 3
    // and a policy start of 5, saved segment 2 gives way, but 8 is kept, and so is 2 in a
    // completed book.
    const bool policyOverrides = record.readingStartPolicyVersion <= 3 && savedIndex < policyStart && !record.completed;
    return (isMeaningful(record, plan) || record.hasResolvedReadingStart) && !policyOverrides;
}

qint64 startSegmentIndex(const DocumentRecordValues& record, const ReadingPlan& plan, qint64 savedIndex,
                         qint64 policyStart)
{
    return usesSavedSegment(record, plan, savedIndex, policyStart) ? savedIndex : policyStart;
}

namespace {

const SourcePage* pageWithIndex(const QList<SourcePage>& pages, qint64 pageIndex)
{
    for (const SourcePage& page : pages)
        if (page.pageIndex == pageIndex)
            return &page;
    return nullptr;
}

} // namespace

// Fields left untouched in the result mean that the position stays. Where the location is reset to
// 0, the page itself is kept, so the reader falls back to the start of the page, not of the book.
PositionMigration migrationAfterRebuild(const DocumentRecordValues& record, const std::optional<ReadingPlan>& oldPlan,
                                        const ReadingPlan& newPlan, bool isEPUB)
{
    PositionMigration migration;
    // PDF books and unchanged extractions keep their position as it is.
    if (!isEPUB || record.extractionVersion == newPlan.extractionVersion)
        return migration;

    if (oldPlan && oldPlan->documentID == newPlan.documentID
        && oldPlan->extractionVersion != newPlan.extractionVersion) {
        const SourcePage* oldPage = nullptr;
        QSet<qint64> indexes;
        bool usable = true;
        for (const SourcePage& page : oldPlan->sourcePages) {
            // One page of another book or one repeated index makes the whole old page list
            // unusable, since a lookup by index could then compare the wrong text.
            if (page.documentID != record.id || indexes.contains(page.pageIndex))
                usable = false;
            indexes.insert(page.pageIndex);
        }
        if (usable)
            oldPage = pageWithIndex(oldPlan->sourcePages, record.sourcePage);
        const SourcePage* newPage = pageWithIndex(newPlan.sourcePages, record.sourcePage);

        migration.migratesHighlights = true;
        // Without the old text there is nothing to map from, so the page starts over.
        if (!oldPage) {
            migration.sourceLocation = 0;
            migration.segmentOffset = 0;
        } else if (!newPage || oldPage->canonicalText == newPage->canonicalText) {
            // The position stays.
        } else {
            // Only a whitespace difference can be mapped; otherwise the location becomes 0. The
            // segment offset is dropped even when the mapping works, as it was measured in a
            // segment of the old plan.
            const auto whitespace = WhitespaceSourceMigration::make(oldPage->canonicalText, newPage->canonicalText);
            std::optional<qint64> mapped;
            if (whitespace)
                mapped = whitespace->migrate(record.sourceLocation);
            migration.sourceLocation = mapped.value_or(0);
            migration.segmentOffset = 0;
        }
        return migration;
    }
    // The old plan already has the new extraction version and only the record lags behind, so its
    // position is left alone.
    if (oldPlan && oldPlan->extractionVersion == newPlan.extractionVersion)
        return migration;
    // No old plan matches this book, so the location can't be checked against the new text, and
    // highlights are not marked for migration.
    migration.sourceLocation = 0;
    migration.segmentOffset = 0;
    return migration;
}

} // namespace lumavoce::ReadingStartChoice
