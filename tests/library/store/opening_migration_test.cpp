/*
 * Checks where a book opens when its record and cached plan come from an older extraction, and
 * what is left behind when the new plan cannot be written. Each test opens the book or another one
 * first, then edits the record and the cache file by hand to look like old data, and opens the
 * book for real. For an EPUB the old cache is what links an old text location to the new text;
 * without it the place within the page is lost. Another book must be loaded while the data is
 * aged, since a loaded book would only be shown again.
 */
#include "reading_fixture.h"

#include "support/epub/epub_test_book.h"

#include "planning/model/reading_plan_json.h"

namespace lumavoce {
namespace {

class OpeningMigration : public testing::ReadingStore {
protected:
    DocumentRecord* addEPUBBook()
    {
        // The record is added first because the path of its managed copy is worked out from it.
        DocumentRecord* record = addRecord(QStringLiteral("Tides"), QStringLiteral("tides.epub"));
        EXPECT_TRUE(writeFile(managedPath(*record),
                              testing::simpleEPUB("<p>The first paragraph tells of the harbour at dawn and the boats "
                                                  "that leave it.</p><p>Second paragraph: the tide returns at noon "
                                                  "and the town wakes slowly.</p>")));
        return record;
    }
    ReadingPlan currentCache(const DocumentRecord& record)
    {
        auto plan = decodeReadingPlan(readFile(cachePath(record)));
        EXPECT_TRUE(plan.hasValue());
        // An unreadable cache fails the test and yields an empty plan, so callers must check its
        // pages before indexing them.
        return plan ? *plan : ReadingPlan();
    }
    void writeCache(const ReadingPlan& plan, const DocumentRecord& record)
    {
        auto bytes = encodeReadingPlan(plan);
        ASSERT_TRUE(bytes.hasValue());
        ASSERT_TRUE(writeFile(cachePath(record), *bytes));
    }
    // The record as an older extraction left it: a position at `location` of page 0.
    static void agePosition(DocumentRecord& record, qint64 location)
    {
        record.setExtractionVersion(4);
        record.setSourcePage(0);
        record.setSourceLocation(location);
        // The index and the offset are leftovers too: the tests expect the offset of 1.5 to be
        // dropped, not carried into the new plan.
        record.setSegmentIndex(1);
        record.setSegmentOffset(1.5);
    }
    // Finds the segment whose range contains the first letter of the word. The end is exclusive: a
    // range at 10 with length 5 holds 10 to 14. A word that is not in the text has location -1,
    // which no range starting at 0 or later contains, so the result is -1.
    qint64 segmentHolding(const ReadingPlan& plan, const QString& word)
    {
        const qint64 location = plan.sourcePages[0].canonicalText.indexOf(word);
        for (qsizetype index = 0; index < plan.segments.size(); ++index) {
            const SourceRange& range = plan.segments[index].sourceRange;
            if (range.location <= location && location < range.location + range.length)
                return index;
        }
        return -1;
    }
};

TEST_F(OpeningMigration, AnEPUBFromAnOlderExtractionKeepsItsPlaceThroughTheOldCache)
{
    DocumentRecord* record = addEPUBBook();
    DocumentRecord* other = addPDFBook(QStringLiteral("Other"));
    open(record);
    ASSERT_EQ(store().message(), std::nullopt);
    const ReadingPlan current = currentCache(*record);
    ASSERT_EQ(current.sourcePages.size(), 1);
    const qint64 second = segmentHolding(current, QStringLiteral("Second"));
    // The passage must lie beyond the first segment, or finding it could not be told from starting
    // over at 0.
    ASSERT_GT(second, 0);

    // The old plan differs in white space only.
    ReadingPlan old = current;
    old.extractionVersion = 4;
    // Each single space becomes three, so a word with ten spaces before it moves 20 places on. The
    // old location used directly in the new text would therefore point past the right passage.
    old.sourcePages[0].canonicalText.replace(QStringLiteral(" "), QStringLiteral("   "));
    const qint64 oldLocation = old.sourcePages[0].canonicalText.indexOf(QStringLiteral("Second"));

    open(other);
    // Written while the other book is loaded and before the record is aged, so the next open finds
    // an old plan and an old position that belong together.
    writeCache(old, *record);
    agePosition(*record, oldLocation);
    open(record);
    EXPECT_EQ(store().message(), std::nullopt);
    EXPECT_EQ(player().segmentIndex(), second) << "the mapped location finds the same passage";
    EXPECT_EQ(player().segmentOffset(), 0);
    EXPECT_EQ(record->extractionVersion(), currentExtractionVersion);

    // Without an old cache the location and offset start over on the saved page.
    open(other);
    ASSERT_TRUE(QFile::remove(cachePath(*record)));
    agePosition(*record, oldLocation);
    open(record);
    EXPECT_EQ(player().segmentIndex(), 0);
    EXPECT_EQ(player().segmentOffset(), 0);
}

TEST_F(OpeningMigration, APDFKeepsItsPositionAcrossARebuild)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"), 3);
    DocumentRecord* other = addPDFBook(QStringLiteral("Other"));
    open(record);
    // A copy, because the player's plan is replaced when the other book opens.
    const ReadingPlan plan = *player().plan();
    ASSERT_GE(plan.segments.size(), 3);
    const ReadingSegment target = plan.segments[2];

    open(other);
    // The old number alone makes the cached plan unusable and forces a rebuild. Index, page and
    // location below all describe the same segment, so the place can be found again in the new
    // plan.
    record->setExtractionVersion(4);
    record->setSegmentIndex(2);
    record->setSourcePage(target.pageRange.lowerBound);
    record->setSourceLocation(target.sourceRange.location);
    open(record);
    EXPECT_EQ(player().segmentIndex(), 2);
}

TEST_F(OpeningMigration, AFailingCacheWriteLeavesHighlightsAndTheRecordAsTheyWere)
{
    DocumentRecord* record = addEPUBBook();
    DocumentRecord* other = addPDFBook(QStringLiteral("Other"));
    open(other);
    const QString highlights = m_root + QStringLiteral("/Highlights/")
        + record->id().toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".highlights.json");
    ASSERT_TRUE(writeFile(highlights, "[]"));
    // A folder under the cache's name: nothing can be read from it or renamed over it.
    ASSERT_TRUE(QDir().mkpath(cachePath(*record)));
    agePosition(*record, 40);
    // Taken after ageing, so it includes extraction version 4. An open that raised the version
    // before its cache write succeeded would show up as a difference.
    const DocumentRecordValues before = record->values();

    open(record);
    EXPECT_EQ(store().message(), genericImportFailureSentence);
    EXPECT_EQ(record->values(), before);
    EXPECT_EQ(readFile(highlights), QByteArray("[]"));
    EXPECT_EQ(store().activeDocument(), other);
}

} // namespace
} // namespace lumavoce
