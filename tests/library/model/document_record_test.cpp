/*
 * Pins down how a document record is created, changed, reset and compared, without a database
 * behind it. The records come from one factory with a fixed identifier, so two of them differ only
 * in what a test sets or in the moment they were made. Setters are observed through the change
 * signal, resetting is judged against a newly made record, and the restorable offset is checked by
 * changing one condition at a time against a small reading plan.
 */
#include "library/model/document_record.h"
#include "planning/model/reading_plan.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace lumavoce {
namespace {

using A = DocumentRecordAttribute;

const QUuid bookID = QUuid::fromString(QStringLiteral("6F1C2B8E-3D4A-4B5C-9E6F-7A8B9C0D1E2F"));

// The import time defaults to three days back so that it cannot coincide with the last-opened
// time, which the constructor takes from the clock.
std::unique_ptr<DocumentRecord> makeRecord(const QDateTime& importedAt = QDateTime::currentDateTimeUtc().addDays(-3))
{
    return std::make_unique<DocumentRecord>(
        bookID, QStringLiteral("Walden"), QStringLiteral("6f1c2b8e-3d4a-4b5c-9e6f-7a8b9c0d1e2f.pdf"), importedAt, 4096);
}

TEST(DocumentRecord, ANewRecordStartsAtTheBeginningWithTodaysOpeningAndCurrentVersions)
{
    const QDateTime importedAt = QDateTime::currentDateTimeUtc().addDays(-3);
    // Taken before the record is made, as the constructor stamps the last-opened time itself and
    // the test can only bound it from below.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const auto record = makeRecord(importedAt);

    EXPECT_EQ(record->id(), bookID);
    EXPECT_EQ(record->importedAt(), importedAt);
    EXPECT_GE(record->lastOpened(), before);
    EXPECT_NE(record->lastOpened(), importedAt);
    EXPECT_EQ(record->planVersion(), 13);
    EXPECT_EQ(record->extractionVersion(), 6);
    EXPECT_EQ(record->modelVersion(), std::nullopt);
    EXPECT_EQ(record->author(), std::nullopt);
    EXPECT_EQ(record->voiceID(), std::nullopt);
    EXPECT_EQ(record->segmentIndex(), 0);
    EXPECT_EQ(record->segmentOffset(), 0.0);
    EXPECT_EQ(record->sourcePage(), 0);
    EXPECT_EQ(record->sourceLocation(), 0);
    EXPECT_EQ(record->playbackRate(), 1.0f);
    EXPECT_EQ(record->engineID(), QStringLiteral("apple.system"));
    EXPECT_FALSE(record->completed());
    EXPECT_FALSE(record->hasResolvedReadingStart());
    EXPECT_EQ(record->readingStartPolicyVersion(), 0);
}

TEST(DocumentRecord, ResetReadingStateRestoresAFreshBookButKeepsWhatTheImportGave)
{
    const auto record = makeRecord();
    record->setAuthor(QStringLiteral("Henry David Thoreau"));
    record->setLastOpened(QDateTime::currentDateTimeUtc());
    record->setExtractionVersion(4);
    record->setPlanVersion(11);
    record->setSegmentIndex(40);
    record->setSegmentOffset(2.5);
    record->setSourcePage(7);
    record->setSourceLocation(300);
    record->setPlaybackRate(1.5f);
    record->setVoiceID(QStringLiteral("bf_emma"));
    record->setEngineID(QStringLiteral("kokoro.onnx.cpu.english"));
    record->setCompleted(true);
    record->setHasResolvedReadingStart(true);
    record->setReadingStartPolicyVersion(4);

    // Attached after the setup writes, so that it counts only the signals that the reset sends.
    QSignalSpy changes(record.get(), &DocumentRecord::attributeChanged);
    record->resetReadingState();

    const auto fresh = makeRecord(record->importedAt());
    DocumentRecordValues expected = fresh->values();
    // A fresh record was opened just now, while a reset one falls back to its import time.
    // Together with the author, this is the only difference between them.
    expected.lastOpened = record->importedAt();
    expected.author = QStringLiteral("Henry David Thoreau");
    EXPECT_EQ(record->values(), expected);
    EXPECT_EQ(changes.count(), 14); // every reading-state attribute, each written once
}

TEST(DocumentRecord, EveryWriteNotifiesAlsoWhenTheValueIsUnchanged)
{
    const auto record = makeRecord();
    QSignalSpy changes(record.get(), &DocumentRecord::attributeChanged);
    record->setCompleted(false);
    record->setSegmentIndex(0);
    record->setVoiceID(std::nullopt);
    // Stops here on a wrong count, since reading a missing entry of the spy's list would be out of
    // range.
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.at(0).at(0).value<A>(), A::completed);
    EXPECT_EQ(changes.at(1).at(0).value<A>(), A::segmentIndex);
    EXPECT_EQ(changes.at(2).at(0).value<A>(), A::voiceID);
}

TEST(DocumentRecord, RecordsWithEqualValuesAreDistinctRecords)
{
    const QDateTime importedAt = QDateTime::currentDateTimeUtc();
    const auto first = makeRecord(importedAt);
    const auto second = makeRecord(importedAt);
    // The two were constructed one after the other, so their clock readings may differ by a
    // millisecond.
    second->setLastOpened(first->lastOpened());
    EXPECT_EQ(first->values(), second->values());
    // Lists of pointers compare addresses, so this tests identity where the line above tests
    // content.
    EXPECT_NE(QList<DocumentRecord*>{first.get()}, QList<DocumentRecord*>{second.get()});
}

TEST(DocumentRecord, RestorableSegmentOffsetNeedsTheSamePlanSegmentAndASensibleOffset)
{
    ReadingPlan plan;
    // Deliberately not the 6 and 13 a new record starts with: the record has to match the plan it
    // is given, not the current versions.
    plan.extractionVersion = 5;
    plan.planVersion = 12;
    ReadingSegment segment;
    segment.pageRange = {3, 3};
    segment.sourceRange = {120, 40};

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double offset;
        qint64 page;
        qint64 location;
        qint64 planVersion;
        qint64 extractionVersion;
        double expected;
    };
    // Row one matches page 3, location 120 and versions 12 and 5, so 3.25 comes back. Each later
    // row changes a single field; apart from the zero offset, which is valid in itself, each makes
    // the result fall back to 0.0, the start of the segment.
    const Case cases[] = {
        {"all match", 3.25, 3, 120, 12, 5, 3.25},
        {"zero", 0.0, 3, 120, 12, 5, 0.0},
        {"not a number", nan, 3, 120, 12, 5, 0.0},
        {"negative", -1.0, 3, 120, 12, 5, 0.0},
        {"infinite", infinity, 3, 120, 12, 5, 0.0},
        {"another page", 3.25, 4, 120, 12, 5, 0.0},
        {"another location", 3.25, 3, 121, 12, 5, 0.0},
        {"another plan version", 3.25, 3, 120, 11, 5, 0.0},
        {"another extraction version", 3.25, 3, 120, 12, 4, 0.0},
    };
    for (const Case& c : cases) {
        const auto record = makeRecord();
        record->setSegmentOffset(c.offset);
        record->setSourcePage(c.page);
        record->setSourceLocation(c.location);
        record->setPlanVersion(c.planVersion);
        record->setExtractionVersion(c.extractionVersion);
        const DocumentRecordValues before = record->values();
        EXPECT_EQ(record->restorableSegmentOffset(plan, segment), c.expected) << c.name;
        EXPECT_EQ(record->sourcePage(), before.sourcePage) << c.name;
    }
}

} // namespace
} // namespace lumavoce
