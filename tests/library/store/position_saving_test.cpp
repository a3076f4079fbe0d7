/*
 * Tests how playback reports become saved reading positions, and how the store answers questions
 * that depend on the player. A report updates the active book's record in memory at once, while
 * writing to the database is throttled by a monotonic clock that the tests advance by hand. Later
 * tests move the player and the store's flags through their states to check the listening
 * predicates. Others destroy the store, or make it fail to open, to check what is left behind.
 * Most checks on saving ask whether the context still has unsaved changes.
 */
#include "reading_fixture.h"

#include "playback/playback_state.h"
#include "speech/engine/speech_error.h"
#include "speech/engine/unresolved_language_engine.h"

#include <QSignalSpy>

namespace lumavoce {
namespace {

using testing::planOf;

class PositionSaving : public testing::ReadingStore {
protected:
    // A book loaded straight into the player (no open task) and made the active one.
    DocumentRecord* loadBook(qint64 segments = 6, bool finished = false)
    {
        DocumentRecord* record = addRecord(QStringLiteral("Harbour"));
        // The engine and voice IDs chosen here are the ones a later test expects to find in the
        // record after a report.
        auto engine = std::make_shared<ScriptedTTSEngine>(clock(), QStringLiteral("apple.system"));
        engine->addVoice(QStringLiteral("system.en-US"), QStringLiteral("en-US"));
        // Kept so that tests can load the player again with the same engine and change how it
        // prepares.
        m_engine = engine;
        player().load({.plan = planOf(record->id(), segments), .isFinished = finished, .engine = engine});
        store().reading().setActiveDocument(record);
        return record;
    }
    // True also when nothing was changed since the last save, so it says something about a report
    // just when that report altered the record first.
    bool saved() const { return !m_store->context().hasChanges(); }

    std::shared_ptr<ScriptedTTSEngine> m_engine;
};

TEST_F(PositionSaving, ReportsWriteEveryTimeButSaveAtMostOncePerTwoSecondsOfMonotonicTime)
{
    DocumentRecord* record = loadBook();
    struct Step {
        const char* name;
        double advance;        // virtual seconds before the report
        qint64 wallClockHours; // the wall clock's offset during the report
        qint64 segment;
        bool saves;
    };
    // Added up, the reports come at 0, 0.5, 1.9, 2.1, 2.6 and 4.1 seconds. Saves happen at 0, at
    // 2.1 and at 4.1, which is 2.0 after the one before, so a gap of exactly two seconds is
    // enough.
    const Step steps[] = {
        {"first report after start-up", 0, 0, 1, true},
        {"0.5 s later", 0.5, 0, 2, false},
        {"1.9 s after the save", 1.4, 0, 3, false},
        {"2.1 s after the save", 0.2, 0, 4, true},
        {"wall clock set back an hour, 0.5 s later", 0.5, -1, 5, false},
        {"wall clock still back, 2 s after the save", 1.5, -1, 1, true},
    };
    for (const Step& step : steps) {
        clock().advance(step.advance);
        // With the wall clock an hour back, time measured from it would come out negative and hold
        // back the last save. That step must still save.
        m_record->wallClockOffsetSeconds = step.wallClockHours * 3600;
        player().onPosition(step.segment, 0.25);
        // Checked for throttled steps too: the record holds the newest position even when it is
        // not yet written, so the next save takes it along.
        EXPECT_EQ(record->segmentIndex(), step.segment) << step.name;
        EXPECT_EQ(record->segmentOffset(), 0.25) << step.name;
        EXPECT_EQ(saved(), step.saves) << step.name;
        EXPECT_EQ(store().message(), std::nullopt) << step.name;
    }
}

TEST_F(PositionSaving, AnExplicitSaveIgnoresTheThrottleAndAFullDiskIsRetriedByTheNextReport)
{
    DocumentRecord* record = loadBook();
    player().onPosition(1, 0);
    ASSERT_TRUE(saved());
    const double firstSave = *store().reading().lastSave();

    clock().advance(0.5);
    // Changes the record directly, without a report, so the explicit save has something to write
    // half a second into the throttle window.
    record->setSegmentOffset(3);
    EXPECT_TRUE(store().reading().saveLatestPosition());
    EXPECT_TRUE(saved());
    // An explicit save also moves the time of the last save, so the window for later reports
    // starts again from here.
    EXPECT_EQ(*store().reading().lastSave(), firstSave + 0.5);

    fillDatabase();
    const double beforeFull = *store().reading().lastSave();
    for (int report = 0; report < 3; ++report) {
        // Each step is longer than the two-second window, so these reports do try to save and fail
        // because of the full disk, not because of the throttle.
        clock().advance(2.5);
        player().onPosition(2 + report, 0);
        EXPECT_FALSE(saved());
        EXPECT_EQ(store().message(), BookReading::positionSaveFailureMessage());
        // A failed save leaves the time of the last success unchanged. That is what lets the next
        // report try again at once.
        EXPECT_EQ(*store().reading().lastSave(), beforeFull);
    }
    EXPECT_FALSE(store().reading().saveLatestPosition());
    EXPECT_EQ(*store().reading().lastSave(), beforeFull);

    restoreSpace();
    // Just 0.1 s after the last report, but 7.6 s after the last successful save (three times 2.5
    // plus 0.1), so the throttle does not hold this report back.
    clock().advance(0.1);
    player().onPosition(4, 0);
    EXPECT_TRUE(saved()) << "the first report after a failure saves at once";
    const double recovered = *store().reading().lastSave();
    clock().advance(0.5);
    player().onPosition(5, 0);
    EXPECT_FALSE(saved()) << "later reports are throttled again";
    EXPECT_EQ(*store().reading().lastSave(), recovered);
}

TEST_F(PositionSaving, ReportsFollowThePlayerStateAndNeedAnActiveBook)
{
    // A finished book reports completion; a book loaded unfinished clears it.
    DocumentRecord* record = loadBook(6, true);
    ASSERT_EQ(player().state(), PlaybackState::completed);
    // Here the player reports its own state, which includes completion, engine and voice;
    // onPosition in the other tests passes a position chosen by the test.
    player().notifyPosition();
    EXPECT_TRUE(record->completed());
    EXPECT_EQ(record->engineID(), QStringLiteral("apple.system"));
    EXPECT_EQ(record->voiceID(), QStringLiteral("system.en-US"));

    // Loads the same book again, unfinished and at segment 3. The page and location checked below
    // must therefore follow from that segment, and the completed flag must be cleared.
    player().load({.plan = planOf(record->id(), 6), .startIndex = 3, .engine = m_engine, .rate = 1.15f});
    player().notifyPosition();
    EXPECT_FALSE(record->completed());
    EXPECT_EQ(record->segmentIndex(), 3);
    EXPECT_EQ(record->sourcePage(), 1);
    EXPECT_EQ(record->sourceLocation(), 50);
    EXPECT_FLOAT_EQ(record->playbackRate(), 1.15f);

    // No current segment: the index and offset are written, the source position stays.
    player().onPosition(40, 1.5);
    // The index is stored as reported, not limited to the six segments of the plan.
    EXPECT_EQ(record->segmentIndex(), 40);
    EXPECT_EQ(record->segmentOffset(), 1.5);
    EXPECT_EQ(record->sourcePage(), 1);
    EXPECT_EQ(record->sourceLocation(), 50);

    // No active book: nothing is written or saved.
    store().reading().setActiveDocument(nullptr);
    // The last two reports came with no time passing after the first save, so they were throttled
    // and left unsaved changes. Without this save the final check would fail because of them.
    ASSERT_TRUE(store().context().save().hasValue());
    player().onPosition(2, 0.5);
    EXPECT_EQ(record->segmentIndex(), 40);
    EXPECT_FALSE(store().context().hasChanges());
}

TEST_F(PositionSaving, ListeningPredicatesAnswerFromTheStoreAndThePlayer)
{
    DocumentRecord* record = loadBook(6, true);
    const QUuid book = record->id();
    ListeningAdvertising& hooks = store().advertising();

    // mayRequest and mayPresent by player state, with nothing else blocking.
    struct StateRow {
        PlaybackState state;
        std::function<void()> enter;
        bool passes;
    };
    // The order of the rows matters, since each step starts from the state the one before left:
    // the book must be preparing before it can play, and playing before it can be paused.
    const std::vector<StateRow> states = {
        {PlaybackState::completed, [] {}, true},
        {PlaybackState::idle, [&] { player().load({.plan = planOf(book, 6), .engine = m_engine}); }, true},
        {PlaybackState::preparing,
         [&] {
             m_engine->prepareDelay = 5;
             player().play();
         },
         false},
        {PlaybackState::playing,
         [&] {
             // Six seconds is past the preparation delay of five set in the row before, so
             // playback begins.
             clock().advance(6);
             settle();
         },
         false},
        {PlaybackState::paused, [&] { player().pause(); }, true},
        {PlaybackState::stopped, [&] { player().stop(); }, true},
        {PlaybackState::failed,
         [&] {
             m_engine->prepareFailure = EngineError(SpeechError::unavailable);
             player().load({.plan = planOf(book, 6), .engine = std::make_shared<UnresolvedLanguageEngine>()});
             player().play();
             clock().advance(1);
             settle();
         },
         true},
    };
    for (const StateRow& row : states) {
        row.enter();
        const QString name = statusText(row.state);
        // Stops the test if a step did not reach its state, because the predicate results below
        // would then say nothing about that state.
        ASSERT_EQ(player().state(), row.state) << name.toStdString();
        EXPECT_EQ(hooks.mayRequest(), row.passes) << name.toStdString();
        EXPECT_EQ(hooks.mayPresent(), row.passes) << name.toStdString();
    }

    // Each blocker alone turns both off; the reader only blocks mayRequest.
    player().stop();
    struct Blocker {
        const char* name;
        std::function<void(bool)> set;
        bool blocksPresent;
    };
    const std::vector<Blocker> blockers = {
        {"reader", [&](bool on) { store().setShowsReader(on); }, false},
        {"importing", [&](bool on) { store().setIsImporting(on); }, true},
        {"settings", [&](bool on) { store().setShowsLibrarySettings(on); }, true},
        {"importer", [&](bool on) { store().setShowsLibraryImporter(on); }, true},
        {"message",
         [&](bool on) { store().setMessage(on ? std::optional<QString>(QStringLiteral("x")) : std::nullopt); }, true},
    };
    for (const Blocker& blocker : blockers) {
        blocker.set(true);
        EXPECT_FALSE(hooks.mayRequest()) << blocker.name;
        EXPECT_EQ(hooks.mayPresent(), !blocker.blocksPresent) << blocker.name;
        blocker.set(false);
        // Shows that the blocker was fully released, so the next one is again tested alone.
        EXPECT_TRUE(hooks.mayRequest()) << blocker.name;
    }

    // Completion: only for the finished book shown in the reader and loaded in the player.
    player().load({.plan = planOf(book, 6), .startIndex = 5, .isFinished = true, .engine = m_engine});
    EXPECT_FALSE(hooks.mayPresentCompletion(book)) << "reader closed";
    store().setShowsReader(true);
    EXPECT_TRUE(hooks.mayPresentCompletion(book));
    // A random ID stands for a book that is neither in the reader nor in the player.
    EXPECT_FALSE(hooks.mayPresentCompletion(QUuid::createUuid()));
    store().setIsImporting(true);
    EXPECT_FALSE(hooks.mayPresentCompletion(book));
    // Cleared so that mayPresent and mayPresentCompletion would be true again. Their false answers
    // after the reset below can then come just from the missing store.
    store().setIsImporting(false);

    // Without the store every predicate is false; playback from outside the window stays allowed.
    const auto allows = player().allowsNonScreenPlayback;
    // A copy, because the hooks reference points into the store and must not be used after the
    // reset.
    ListeningAdvertising kept = hooks;
    m_store.reset();
    EXPECT_FALSE(kept.mayRequest());
    EXPECT_FALSE(kept.mayPresent());
    EXPECT_FALSE(kept.mayPresentCompletion(book));
    EXPECT_TRUE(allows());
}

TEST_F(PositionSaving, EachInstallationChangeRaisesTheRevisionByOne)
{
    ASSERT_EQ(m_record->installationChanged.size(), 2u);
    QSignalSpy revisions(m_store.get(), &AppStore::optionalPackRevisionChanged);
    for (int change = 1; change <= 3; ++change) {
        // The index runs 1, 0, 1, so both registered callbacks are used and must raise the same
        // counter.
        m_record->installationChanged[std::size_t(change % 2)]();
        EXPECT_EQ(store().optionalPackRevision(), change);
    }
    EXPECT_EQ(revisions.count(), 3);
    const auto changed = m_record->installationChanged[0];
    m_store.reset();
    changed(); // the store is gone: nothing happens
}

TEST_F(PositionSaving, AStoreThatFailsAfterMakingItsPlayerLeavesNoPlayerBehind)
{
    // The fixture's own store is closed first, since the next ones open the same root and report
    // to the same record.
    m_store.reset();
    m_record->failPendingRemovals = true;
    AppStoreOptions options;
    options.root = m_root;
    auto failed = AppStore::open(std::make_unique<RecordingStoreServices>(m_record), options);
    ASSERT_FALSE(failed.hasValue());
    // A failure before the player was made would also leave no player, and the next check would
    // prove nothing. The step number shows how far opening got.
    EXPECT_GT(failed.error().step, 26);
    EXPECT_TRUE(m_record->player.isNull()) << "the failed store's player and its registrations are gone";

    m_record->failPendingRemovals = false;
    // Opening again with the same root and record must work, so the failed attempt left nothing
    // that blocks a new store.
    auto opened = AppStore::open(std::make_unique<RecordingStoreServices>(m_record), options);
    ASSERT_TRUE(opened.hasValue());
    EXPECT_EQ(m_record->player.data(), &(*opened)->player());
}

} // namespace
} // namespace lumavoce
