/*
 * Follows a book from the open request to a loaded player: the cached plan is reused or rebuilt,
 * the position and offset are restored, an engine is chosen, and the record is saved. Several
 * tests change the record or the cache file on disk between two opens and then check what the
 * second one did. They load another book in between, since a book already loaded is only shown.
 * Whether a cache was rewritten is seen from the identity of its file, not from its content.
 * Restarts are imitated with reopen, after which records have to be looked up again by id.
 */
#include "reading_fixture.h"

#include "documents/epub/model/epub_extraction_error.h"
#include "documents/pdf_extraction_error.h"
#include "foundation/safe_file.h"
#include "planning/model/reading_plan_json.h"
#include "playback/playback_state.h"

#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

namespace lumavoce {
namespace {

using testing::spinUntil;

class Opening : public testing::ReadingStore {
protected:
    // Reads the plan from disk rather than from the player, so it shows what a later open would
    // find. If decoding fails, the test fails and gets an empty plan.
    ReadingPlan cachedPlan(const DocumentRecord& record)
    {
        auto plan = decodeReadingPlan(readFile(cachePath(record)));
        EXPECT_TRUE(plan.hasValue());
        return plan ? *plan : ReadingPlan();
    }
    void writeCache(const DocumentRecord& record, const ReadingPlan& plan)
    {
        auto bytes = encodeReadingPlan(plan);
        ASSERT_TRUE(bytes.hasValue());
        ASSERT_TRUE(writeFile(cachePath(record), *bytes));
    }
    // Two equal results mean the cache file was left alone; a rebuild puts another file there. No
    // value means the identity could not be read.
    std::optional<FileIdentity> cacheIdentity(const DocumentRecord& record)
    {
        auto identity = fileIdentity(cachePath(record));
        return identity ? std::optional<FileIdentity>(*identity) : std::nullopt;
    }
    // Plays in virtual time until the player has moved past segment `index`.
    void playUntilSegment(qint64 index)
    {
        // At most 400 steps of 0.25, which is 100 virtual seconds. The limit keeps a stuck player
        // from hanging the test, and the check after the loop reports it.
        for (int step = 0; step < 400 && player().segmentIndex() < index; ++step) {
            clock().advance(0.25);
            settle();
        }
        ASSERT_GE(player().segmentIndex(), index);
    }
};

TEST_F(Opening, AnImportedPDFOpensPlaysWithTheSystemVoicePausesAndReopensWhereItStopped)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"), 4);
    // Taken before the open, which must move the date forward.
    const QDateTime before = record->lastOpened();
    open(record);

    EXPECT_EQ(store().message(), std::nullopt);
    EXPECT_EQ(store().activeDocument(), record);
    EXPECT_TRUE(store().showsReader());
    ASSERT_TRUE(store().readerPresentation());
    ASSERT_TRUE(player().plan());
    EXPECT_EQ(player().plan()->documentID, record->id());
    EXPECT_EQ(player().engineID(), QStringLiteral("apple.system"));
    // Opened without autoplay, so the plan is loaded but nothing is playing yet.
    EXPECT_EQ(player().state(), PlaybackState::idle);
    EXPECT_TRUE(QFileInfo::exists(cachePath(*record)));
    EXPECT_EQ(record->extractionVersion(), currentExtractionVersion);
    EXPECT_EQ(record->planVersion(), currentPlanVersion);
    EXPECT_TRUE(record->hasResolvedReadingStart());
    EXPECT_EQ(record->readingStartPolicyVersion(), 4);
    EXPECT_GT(record->lastOpened(), before);
    EXPECT_EQ(record->engineID(), QStringLiteral("apple.system"));
    EXPECT_FALSE(store().context().hasChanges());
    EXPECT_EQ(store().preferredPlaybackRate(), std::optional<float>(1.0f)) << "the record's rate became the preference";
    EXPECT_EQ(m_preferences->value(QStringLiteral("playback.preferredRate")), QVariant::fromValue(1.0f));

    store().reading().togglePlayback();
    EXPECT_TRUE(player().isActive());
    playUntilSegment(2);
    const qint64 reached = player().segmentIndex();
    store().reading().togglePlayback();
    EXPECT_EQ(player().state(), PlaybackState::paused);
    // The position reaches the record through the pause; the reopen below depends on this.
    EXPECT_EQ(record->segmentIndex(), reached);
    EXPECT_FALSE(store().context().hasChanges()) << "pausing saves";

    // A new run of the application opens the book where it stopped.
    const QUuid id = record->id();
    reopen();
    DocumentRecord* again = nullptr;
    for (DocumentRecord* candidate : store().documents())
        if (candidate->id() == id)
            again = candidate;
    ASSERT_TRUE(again);
    open(again);
    EXPECT_EQ(player().segmentIndex(), reached);
    EXPECT_EQ(store().message(), std::nullopt);
}

TEST_F(Opening, ABusyStoreOpensNothingAndALoadedBookIsOnlyShown)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    store().setIsImporting(true);
    store().reading().preparePlayback(record);
    // No valid operation means the call returned before starting a task, not that a task ran and
    // failed.
    EXPECT_FALSE(store().operation().isValid());
    EXPECT_EQ(store().activeDocument(), nullptr);
    store().setIsImporting(false);

    open(record);
    // The identity taken here is compared at the end, to show that neither of the later calls
    // wrote the cache again.
    const auto identity = cacheIdentity(*record);
    store().setShowsReader(false);
    store().reading().preparePlayback(record);
    // Looked at straight after the call. A real open sets this flag before it returns, so no
    // waiting is needed to rule one out.
    EXPECT_FALSE(store().isImporting()) << "no open task for a loaded book";
    EXPECT_TRUE(store().showsReader());
    EXPECT_FALSE(player().isActive());

    store().reading().preparePlayback(record, true);
    EXPECT_FALSE(store().isImporting());
    EXPECT_TRUE(player().isActive()) << "autoplay plays the loaded book";
    EXPECT_EQ(cacheIdentity(*record), identity);
}

TEST_F(Opening, TheCacheIsReusedOnlyWhenCurrentAndRebuiltOtherwise)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    open(record);
    const ReadingPlan current = cachedPlan(*record);
    DocumentRecord* other = addPDFBook(QStringLiteral("Other"));

    struct Row {
        const char* name;
        // Edits a copy of the good plan before it is written to the cache.
        std::function<void(ReadingPlan&)> changePlan;
        qint64 recordExtraction;
        std::optional<QString> override;
        // Whether the cache file should survive the open untouched.
        bool reused;
    };
    // The first row is the control, with everything current. Each other row changes a single
    // thing, so a failure points to the one condition that was not checked.
    const std::vector<Row> rows = {
        {"current", [](ReadingPlan&) {}, currentExtractionVersion, std::nullopt, true},
        {"plan version 11", [](ReadingPlan& plan) { plan.planVersion = 11; }, currentExtractionVersion, std::nullopt,
         false},
        {"another override", [](ReadingPlan&) {}, currentExtractionVersion, QStringLiteral("fr-FR"), false},
        {"record extraction 4", [](ReadingPlan&) {}, 4, std::nullopt, false},
        {"a segment of 481 units", [](ReadingPlan& plan) { plan.segments[0].sourceRange.length = 481; },
         currentExtractionVersion, std::nullopt, false},
        {"another book's plan", [&](ReadingPlan& plan) { plan.documentID = other->id(); }, currentExtractionVersion,
         std::nullopt, false},
    };
    for (const Row& row : rows) {
        // Opening another book first, so that the next open of this one is a real one.
        open(other);
        ReadingPlan plan = current;
        row.changePlan(plan);
        // The file is written even when the plan is unchanged, and its identity is taken only
        // afterwards, so the test's own write does not count as a rebuild.
        writeCache(*record, plan);
        record->setExtractionVersion(row.recordExtraction);
        QMap<QString, QString> overrides;
        if (row.override)
            overrides.insert(BookReading::overrideKey(record->id()), *row.override);
        // Set in every row, with an empty map where there is no override, so that fr-FR from one
        // row does not reach the next.
        store().reading().setReadingLanguageOverrides(overrides);
        const auto identity = cacheIdentity(*record);

        open(record);
        EXPECT_EQ(store().message(), std::nullopt) << row.name;
        EXPECT_EQ(store().activeDocument(), record) << row.name;
        EXPECT_EQ(cacheIdentity(*record) == identity, row.reused) << row.name;
        // Reused or rebuilt, the file must end up as a current plan of this book.
        const ReadingPlan after = cachedPlan(*record);
        EXPECT_EQ(after.planVersion, currentPlanVersion) << row.name;
        EXPECT_EQ(after.documentID, record->id()) << row.name;
        EXPECT_EQ(after.languageOverride.has_value(), row.override.has_value()) << row.name;
        EXPECT_EQ(record->extractionVersion(), currentExtractionVersion) << row.name;
    }
}

TEST_F(Opening, ACacheThatIsALinkOrAFifoIsRebuiltAndTheLinkTargetLeftAlone)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    DocumentRecord* other = addPDFBook(QStringLiteral("Other"));
    open(record);
    // The link's target holds a plan that would be accepted as an ordinary cache file. The rebuild
    // is thus due to the link, not to bad content.
    const QByteArray good = readFile(cachePath(*record));
    const QString target = m_dir.path() + QStringLiteral("/elsewhere.json");
    ASSERT_TRUE(writeFile(target, good));

    const QString cache = cachePath(*record);
    const QByteArray path = QFile::encodeName(cache);
    struct Row {
        const char* name;
        std::function<void()> place;
    };
    const std::vector<Row> rows = {
        {"symbolic link", [&] { ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), path.constData()), 0); }},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); }},
    };
    for (const Row& row : rows) {
        open(other);
        // The name must be free, since symlink and mkfifo both fail when something exists there. A
        // cache already absent is fine.
        ASSERT_TRUE(QFile::remove(cache) || !QFileInfo::exists(cache));
        row.place();
        open(record);
        EXPECT_EQ(store().message(), std::nullopt) << row.name;
        EXPECT_EQ(store().activeDocument(), record) << row.name;
        QFileInfo rebuilt(cache);
        // Both checks are needed, because isFile is also true for a link that leads to a regular
        // file.
        EXPECT_TRUE(rebuilt.isFile() && !rebuilt.isSymLink()) << row.name;
        // The new plan must replace the link itself. Writing through it would have changed this
        // file.
        EXPECT_EQ(readFile(target), good) << row.name;
    }
}

TEST_F(Opening, AMissingCopyReportsItsKindAndKeepsTheOldBookLoaded)
{
    DocumentRecord* loaded = addPDFBook(QStringLiteral("Loaded"));
    open(loaded);
    struct Row {
        const char* fileName;
        QString message;
    };
    const Row rows[] = {
        {"gone.pdf", PDFExtractionError::of(PDFExtractionError::Kind::fileMissing).message()},
        {"gone.EPUB", EPUBExtractionError(EPUBExtractionError::Kind::fileMissing).message()},
    };
    for (const Row& row : rows) {
        // Cleared so that the message checked below comes from this row's open and not from the
        // one before.
        store().setMessage(std::nullopt);
        // A record without a file: nothing is written at the path of its managed copy.
        DocumentRecord* missing = addRecord(QStringLiteral("Missing"), QString::fromLatin1(row.fileName));
        open(missing);
        EXPECT_EQ(store().message(), row.message) << row.fileName;
        EXPECT_EQ(store().activeDocument(), loaded);
        ASSERT_TRUE(player().plan());
        EXPECT_EQ(player().plan()->documentID, loaded->id());
        EXPECT_FALSE(store().isImporting());
    }
}

TEST_F(Opening, ACancelledOpenShowsNothingAndLeavesTheStoreIdle)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    store().reading().preparePlayback(record);
    ASSERT_TRUE(store().isImporting());
    // Cancelled while the open is still pending; the wait then lets it wind down. A cancel is not
    // a failure, so no message may appear.
    store().operation().cancel();
    waitForOpen();
    EXPECT_EQ(store().message(), std::nullopt);
    EXPECT_EQ(store().activeDocument(), nullptr);
    EXPECT_FALSE(player().plan());
}

TEST_F(Opening, AFailingFinalSaveKeepsTheReaderOpenWithItsMessage)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    // Called after the record was added, which itself needs the database, and before the open, so
    // that it is the open's own save that fails.
    fillDatabase();
    open(record);
    EXPECT_EQ(store().message(), BookReading::finalSaveFailureMessage());
    EXPECT_EQ(store().activeDocument(), record);
    EXPECT_TRUE(store().showsReader());
    EXPECT_TRUE(player().plan());
}

TEST_F(Opening, SwitchingBooksSavesTheOldPositionAndNeverWritesItIntoTheNewRecord)
{
    DocumentRecord* first = addPDFBook(QStringLiteral("First"), 4);
    DocumentRecord* second = addPDFBook(QStringLiteral("Second"), 4);
    open(first);
    store().reading().togglePlayback();
    // Far enough into the book that its index differs from where the second book starts; otherwise
    // a position written into the wrong record could go unnoticed.
    playUntilSegment(3);
    const qint64 reached = player().segmentIndex();

    store().reading().listen(second);
    waitForOpen();
    EXPECT_EQ(store().activeDocument(), second);
    EXPECT_EQ(first->segmentIndex(), reached);
    // The new record must agree with the player, and must not have received the index reached in
    // the first book.
    EXPECT_EQ(second->segmentIndex(), player().segmentIndex());
    EXPECT_NE(second->segmentIndex(), reached);
    EXPECT_TRUE(player().isActive()) << "listen opens with autoplay";
}

TEST_F(Opening, TheSavedOffsetIsRestoredOnlyWithTheSameEngineVoiceAndRate)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"), 4);
    DocumentRecord* other = addPDFBook(QStringLiteral("Other"));
    open(record);
    const ReadingPlan plan = *player().plan();
    ASSERT_GE(plan.segments.size(), 3);
    // Refers into the local copy of the plan, so it stays valid while the loop switches books and
    // the player's plan changes.
    const ReadingSegment& segment = plan.segments[2];

    struct Row {
        const char* name;
        QString engineID;
        std::optional<QString> voiceID;
        float rate;
        double expectedOffset;
    };
    // The offset counts seconds of one particular speech, so it is kept only in the first row,
    // where engine, voice and rate all match. Each other row changes one of them: the segment
    // stays at 2 and the offset falls from 0.75 to 0. A record with no voice counts as different
    // too.
    const Row rows[] = {
        {"unchanged", QStringLiteral("apple.system"), QStringLiteral("system.en-US"), 1.0f, 0.75},
        {"another engine", QStringLiteral("kokoro.onnx.cpu.english"), QStringLiteral("system.en-US"), 1.0f, 0},
        {"another voice", QStringLiteral("apple.system"), QStringLiteral("bf_emma"), 1.0f, 0},
        {"no voice", QStringLiteral("apple.system"), std::nullopt, 1.0f, 0},
        {"another rate", QStringLiteral("apple.system"), QStringLiteral("system.en-US"), 1.15f, 0},
    };
    for (const Row& row : rows) {
        open(other);
        // The saved state is written after the other book has opened and before this one does, so
        // the next open reads exactly these values.
        record->setSegmentIndex(2);
        record->setSourcePage(segment.pageRange.lowerBound);
        record->setSourceLocation(segment.sourceRange.location);
        record->setSegmentOffset(0.75);
        record->setEngineID(row.engineID);
        record->setVoiceID(row.voiceID);
        record->setPlaybackRate(row.rate);
        open(record);
        EXPECT_EQ(player().segmentIndex(), 2) << row.name;
        EXPECT_DOUBLE_EQ(player().segmentOffset(), row.expectedOffset) << row.name;
    }
}

// Without the natural voice's model an English book opens with the system voice, which records
// the positions it reads, so the next run resumes inside the passage; once the model is there the
// natural voice takes the book over (at the start of the saved passage: another engine's offset
// means nothing to it).
TEST_F(Opening, WithoutTheNaturalVoiceAnEnglishBookResumesInsideThePassageAndTheVoiceTakesOverOnceInstalled)
{
    m_record->hasEnglishEngine = true;
    m_record->englishVoiceInstalled = false;
    // The store is built again after the flags are set, so that it starts with the engine present
    // and its voice missing.
    reopen();
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"), 4);
    const QUuid id = record->id();
    open(record);
    EXPECT_EQ(player().engineID(), QStringLiteral("apple.system"));
    ASSERT_TRUE(player().fallbackNotice());
    EXPECT_TRUE(player().fallbackNotice()->startsWith(QStringLiteral("The natural voice is not installed.")));
    EXPECT_TRUE(player().fallbackNotice()->endsWith(QStringLiteral("Until then, the system voice reads.")));
    EXPECT_FALSE(store().reading().activePlanHasNeuralEngine()) << "no retry offered while the model is missing";

    store().reading().togglePlayback();
    // Plays on until it is past the first segment and at least 1.5 into one. With both values
    // above zero, a book that started over or at the head of the passage could not pass the checks
    // below.
    for (int step = 0; step < 400 && (player().segmentIndex() < 1 || player().segmentOffset() < 1.5); ++step) {
        clock().advance(0.25);
        settle();
    }
    ASSERT_GE(player().segmentIndex(), 1);
    store().reading().togglePlayback();
    // Read from the record after the pause, which is what writes them there.
    const qint64 segment = record->segmentIndex();
    const double offset = record->segmentOffset();
    ASSERT_GE(offset, 1.5);
    EXPECT_EQ(record->engineID(), QStringLiteral("apple.system"));

    const auto reopened = [&] {
        reopen();
        for (DocumentRecord* candidate : store().documents())
            if (candidate->id() == id)
                return candidate;
        // The cast gives both returns the same type; a plain nullptr would not match the pointer
        // returned above and the lambda would not compile.
        return static_cast<DocumentRecord*>(nullptr);
    };
    DocumentRecord* again = reopened();
    ASSERT_TRUE(again);
    open(again);
    EXPECT_EQ(player().engineID(), QStringLiteral("apple.system"));
    EXPECT_EQ(player().segmentIndex(), segment);
    EXPECT_DOUBLE_EQ(player().segmentOffset(), offset) << "resumed where the listener stopped";

    m_record->englishVoiceInstalled = true;
    // Reopened after the flag changed, so the new run finds the voice installed when it chooses an
    // engine.
    again = reopened();
    ASSERT_TRUE(again);
    open(again);
    EXPECT_EQ(player().engineID(), QStringLiteral("kokoro.onnx.cpu.english"));
    EXPECT_EQ(player().fallbackNotice(), std::nullopt);
    EXPECT_EQ(player().segmentIndex(), segment);
    EXPECT_TRUE(store().reading().activePlanHasNeuralEngine());
}

TEST_F(Opening, AnUnsetPreferredRateTakesTheBooksSnappedRate)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    // Set before the first open, while no preferred rate exists. Once there is a preference, the
    // record's rate no longer decides it.
    record->setPlaybackRate(0.9f);
    ASSERT_EQ(store().preferredPlaybackRate(), std::nullopt);
    open(record);
    // 0.9 lies 0.05 from 0.85 and 0.1 from 1.0, so it snaps down. The snapped value, not the
    // record's 0.9, goes to the store, the preferences and the player.
    EXPECT_EQ(store().preferredPlaybackRate(), std::optional<float>(0.85f));
    EXPECT_EQ(m_preferences->value(QStringLiteral("playback.preferredRate")), QVariant::fromValue(0.85f));
    EXPECT_FLOAT_EQ(player().rate(), 0.85f);
}

} // namespace
} // namespace lumavoce
