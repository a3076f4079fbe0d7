/*
 * Drives the reading commands of a store (listen, toggle, language, voice, rate and the media Play
 * request) and checks what each does to the active book, the player, the preferences and the
 * database. Playback runs on a virtual clock that the tests move by hand, so no real time passes
 * while a book plays. Whether a command saved is read from one shared sign: a test leaves an
 * unsaved change on a record, calls the command, and looks at whether the context still has
 * changes. Opening a book is asynchronous, so a test that expects a load waits for it before it
 * checks the result.
 */
#include "reading_fixture.h"

#include "platform/nowplaying/remote_command_source.h"
#include "playback/playback_state.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace lumavoce {
namespace {

class Listening : public testing::ReadingStore {
protected:
    // Moves the clock in quarter seconds and settles after each, so the player handles its events
    // step by step rather than after one big jump. A length between steps is rounded up: 1.1
    // seconds takes five steps, 1.25 in all. Zero plays nothing.
    void playFor(double seconds)
    {
        for (double done = 0; done < seconds; done += 0.25) {
            clock().advance(0.25);
            settle();
        }
    }
    // Opens and plays `record` a little, so that it is active with a position past the start.
    void openPlaying(DocumentRecord* record)
    {
        open(record, true);
        // A failed ASSERT here leaves this helper only; the calling test carries on.
        ASSERT_TRUE(player().isActive());
        playFor(3);
    }
    // Reads the dictionary back from the preferences, past the store's own copy. No value means it
    // was not written, which differs from the empty map left after the last override is removed.
    std::optional<QVariantMap> storedOverrides() const
    {
        return m_preferences->map(QStringLiteral("readingLanguageOverrides"));
    }
};

TEST_F(Listening, ListenShowsPausesAndOpensByWhatPlays)
{
    DocumentRecord* first = addPDFBook(QStringLiteral("First"), 4);
    DocumentRecord* second = addPDFBook(QStringLiteral("Second"), 4);
    openPlaying(first);

    // During an import nothing changes, not even the playing book.
    store().setIsImporting(true);
    // The guard has to come before the pause: a listen that paused first and then found the store
    // busy would silence the first book.
    store().reading().listen(second);
    EXPECT_TRUE(player().isActive());
    EXPECT_EQ(store().activeDocument(), first);
    store().setIsImporting(false);

    // The book already playing is only shown: no save, no reload.
    store().setShowsReader(false);
    // An unsaved change as a marker. Any save during the next listen would clear it, and the check
    // on hasChanges would fail.
    first->setSegmentOffset(99);
    // Kept to compare with the plan after the later resume, where the book must still have this
    // same plan.
    const auto plan = player().plan();
    store().reading().listen(first);
    EXPECT_TRUE(store().showsReader());
    EXPECT_FALSE(store().isImporting());
    EXPECT_TRUE(store().context().hasChanges()) << "nothing saved";
    EXPECT_TRUE(player().isActive());

    // A record no longer in the library opens nothing and leaves the first book paused.
    DocumentRecord* gone = addPDFBook(QStringLiteral("Gone"));
    store().context().remove(gone);
    // Saving the removal also clears the marker set above, so the later check on hasChanges
    // concerns what the pause wrote.
    ASSERT_TRUE(store().context().save().hasValue());
    ASSERT_TRUE(store().reloadDocuments().hasValue());
    store().reading().listen(gone);
    EXPECT_FALSE(store().isImporting());
    EXPECT_EQ(player().state(), PlaybackState::paused);
    EXPECT_EQ(store().activeDocument(), first);
    EXPECT_FALSE(store().context().hasChanges()) << "the paused book's position was saved";

    // The loaded, paused book resumes through the already-loaded path.
    store().reading().listen(first);
    EXPECT_FALSE(store().isImporting()) << "not reloaded";
    EXPECT_TRUE(player().isActive());
    EXPECT_EQ(player().plan(), plan);

    // Another book: the first is paused and saved, the second opened with autoplay.
    store().reading().listen(second);
    // The second book loads after listen has returned, so the checks below must wait for it.
    waitForOpen();
    EXPECT_EQ(store().activeDocument(), second);
    EXPECT_TRUE(player().isActive());
}

TEST_F(Listening, TheToggleWorksDuringImportsAndNeedsAnActiveBook)
{
    // With no book loaded the toggle has nothing to play and the player stays idle; it does not
    // pick a book from the library.
    store().reading().togglePlayback();
    EXPECT_EQ(player().state(), PlaybackState::idle);

    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    open(record);
    // The flag stays set for the rest of the test, so each toggle below runs as if an import were
    // going on, which listen would have refused.
    store().setIsImporting(true);
    store().reading().togglePlayback();
    EXPECT_TRUE(player().isActive());
    playFor(1);
    store().reading().togglePlayback();
    EXPECT_EQ(player().state(), PlaybackState::paused);
    // The pause saves the position even though the store is busy.
    EXPECT_FALSE(store().context().hasChanges());
    store().reading().togglePlayback();
    EXPECT_TRUE(player().isActive());
}

TEST_F(Listening, TheBookLanguageIsAPerBookOverrideThatReloadsTheBook)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"), 3);
    open(record);
    // The same key, made from the record's id, is used in the store's map and in the stored
    // dictionary.
    const QString key = BookReading::overrideKey(record->id());
    EXPECT_EQ(store().reading().readingLanguageChoice(), ReadingLanguageChoice());

    // No-ops: the current choice, Automatic without an override, any choice during an import.
    struct NoOp {
        const char* name;
        ReadingLanguageChoice choice;
        bool importing;
    };
    const NoOp noOps[] = {
        {"automatic without override", ReadingLanguageChoice(), false},
        {"during an import", ReadingLanguageChoice::Case::french, true},
    };
    for (const NoOp& row : noOps) {
        store().setIsImporting(row.importing);
        // Leaves something unsaved in each row, so that a no-op which saved would be noticed.
        record->setSegmentOffset(7);
        // Made anew for each row, so its count starts at zero.
        QSignalSpy overrides(m_store.get(), &AppStore::readingLanguageOverridesChanged);
        store().reading().setReadingLanguageChoice(row.choice);
        EXPECT_EQ(overrides.count(), 0) << row.name;
        EXPECT_EQ(storedOverrides(), std::nullopt) << row.name;
        EXPECT_TRUE(store().context().hasChanges()) << row.name << ": nothing saved";
        EXPECT_EQ(player().engineID(), QStringLiteral("apple.system")) << row.name;
        // Cleared here so the busy flag of the last row does not block the language changes that
        // follow.
        store().setIsImporting(false);
    }

    // While playing: paused, reloaded with the new plan and engines, and playing again.
    store().reading().togglePlayback();
    playFor(1);
    store().reading().setReadingLanguageChoice(ReadingLanguageChoice::Case::french);
    waitForOpen();
    EXPECT_EQ(store().reading().readingLanguageChoice(), ReadingLanguageChoice(ReadingLanguageChoice::Case::french));
    // The store and the preferences keep the choice as fr-FR, while the identifier in the plan is
    // expected in lower case, fr-fr. A comparison between the two has to allow for that.
    EXPECT_EQ(store().readingLanguageOverrides().value(key), QStringLiteral("fr-FR"));
    EXPECT_EQ(storedOverrides(), (QVariantMap{{key, QStringLiteral("fr-FR")}}));
    ASSERT_TRUE(player().plan());
    ASSERT_TRUE(player().plan()->languageOverride);
    EXPECT_EQ(player().plan()->languageOverride->identifier, QStringLiteral("fr-fr"));
    EXPECT_EQ(player().engineID(), QStringLiteral("apple.system.fr-FR"));
    EXPECT_TRUE(player().fallbackNotice().has_value());
    EXPECT_TRUE(player().isActive());

    // The same choice again changes nothing.
    QSignalSpy unchanged(m_store.get(), &AppStore::readingLanguageOverridesChanged);
    store().reading().setReadingLanguageChoice(ReadingLanguageChoice::Case::french);
    EXPECT_EQ(unchanged.count(), 0);
    // Checked without waiting: an open sets this flag before its call returns, so false here means
    // that no reload began.
    EXPECT_FALSE(store().isImporting());

    // While paused: Automatic removes the key, rewrites the dictionary, reloads, stays paused.
    store().reading().togglePlayback();
    ASSERT_EQ(player().state(), PlaybackState::paused);
    store().reading().setReadingLanguageChoice(ReadingLanguageChoice());
    waitForOpen();
    EXPECT_FALSE(store().readingLanguageOverrides().contains(key));
    // An empty map, not a missing value: removing the last override writes the dictionary again
    // without the key.
    EXPECT_EQ(storedOverrides(), QVariantMap());
    EXPECT_EQ(player().engineID(), QStringLiteral("apple.system"));
    EXPECT_FALSE(player().isActive());

    // A stored value that is no raw value reads as Automatic.
    store().reading().setReadingLanguageOverrides({{key, QStringLiteral("fr")}});
    EXPECT_EQ(store().reading().readingLanguageChoice(), ReadingLanguageChoice());
}

TEST_F(Listening, OnlyTheBuiltInVoiceIsAcceptedAndASystemVoiceBookIsLeftAlone)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    open(record);
    // The unknown voice is not stored as given; the built-in one is written in its place.
    store().reading().setPreferredNeuralVoice(QStringLiteral("af_sky"));
    EXPECT_EQ(m_preferences->value(QStringLiteral("preferredNeuralVoice")), QVariant(QStringLiteral("bf_emma")));

    // A value the setter would not write itself. Finding bf_emma afterwards proves a write took
    // place, although that voice was already the preferred one.
    m_preferences->setValue(QStringLiteral("preferredNeuralVoice"), QStringLiteral("before"));
    record->setSegmentOffset(4);
    // Taken before the call, to show that the running system engine keeps its own voice while the
    // preference changes.
    const auto voice = player().resolvedVoiceID();
    store().reading().setPreferredNeuralVoice(QStringLiteral("bf_emma"));
    EXPECT_EQ(store().preferredVoiceID(), QStringLiteral("bf_emma"));
    EXPECT_EQ(m_preferences->value(QStringLiteral("preferredNeuralVoice")), QVariant(QStringLiteral("bf_emma")));
    EXPECT_EQ(player().resolvedVoiceID(), voice) << "the system voice offers no bf_emma";
    EXPECT_TRUE(store().context().hasChanges()) << "nothing saved";
}

TEST_F(Listening, TheVoiceReachesANeuralEngineThatOffersIt)
{
    // Set before the book is opened, because the engine is chosen during the open. The system
    // engine then becomes the fallback.
    m_record->hasEnglishEngine = true;
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    open(record);
    ASSERT_EQ(player().engineID(), QStringLiteral("kokoro.onnx.cpu.english"));
    EXPECT_EQ(player().fallbackEngine()->identifier(), QStringLiteral("apple.system"));
    // The same marker as in the test before, with the opposite result: here the engine takes the
    // voice, so the change is saved.
    record->setSegmentOffset(4);
    store().reading().setPreferredNeuralVoice(QStringLiteral("bf_emma"));
    EXPECT_EQ(player().voiceID(), QStringLiteral("bf_emma"));
    EXPECT_EQ(player().resolvedVoiceID(), QStringLiteral("bf_emma"));
    EXPECT_FALSE(store().context().hasChanges()) << "saved";
}

TEST_F(Listening, RatesAreSnappedStoredAppliedWhenTheyDifferAndSaved)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"));
    open(record);
    struct Row {
        float requested;
        float stored;
    };
    // A request goes to the nearest offered rate, and one outside the range to its end: 1.1 gives
    // 1.15, 0.6 gives 0.75 and 2.0 gives 1.25. The last row asks for the rate the player already
    // has, so it must emit no rateChanged.
    const Row rows[] = {{1.1f, 1.15f}, {0.6f, 0.75f}, {2.0f, 1.25f}, {1.25f, 1.25f}};
    for (const Row& row : rows) {
        record->setSegmentOffset(1);
        QSignalSpy rates(&player(), &ContinuousPlayer::rateChanged);
        // Read before the setter runs, since afterwards the player's rate equals the stored one in
        // every row.
        const bool differs = player().rate() != row.stored;
        store().reading().setPreferredPlaybackRate(row.requested);
        EXPECT_EQ(store().preferredPlaybackRate(), std::optional<float>(row.stored)) << row.requested;
        EXPECT_EQ(m_preferences->value(QStringLiteral("playback.preferredRate")), QVariant::fromValue(row.stored));
        EXPECT_FLOAT_EQ(player().rate(), row.stored);
        EXPECT_EQ(rates.count(), differs ? 1 : 0) << row.requested;
        EXPECT_FALSE(store().context().hasChanges()) << row.requested << ": saved";
    }
    for (float invalid : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // Text that no rate would produce. If it is still there after the call, a NaN or infinite
        // request was dropped before the preference was written, and the 1.25 of the last row
        // stays in force.
        m_preferences->setValue(QStringLiteral("playback.preferredRate"), QStringLiteral("kept"));
        store().reading().setPreferredPlaybackRate(invalid);
        EXPECT_EQ(store().preferredPlaybackRate(), std::optional<float>(1.25f));
        EXPECT_EQ(m_preferences->value(QStringLiteral("playback.preferredRate")), QVariant(QStringLiteral("kept")));
    }
}

TEST_F(Listening, ARateChangeOnAFinishedBookKeepsItFinishedAndPlayRestartsIt)
{
    DocumentRecord* record = addPDFBook(QStringLiteral("Harbour"), 2);
    open(record);
    const qint64 last = player().plan()->segments.size() - 1;
    record->setCompleted(true);
    record->setSegmentIndex(last);
    DocumentRecord* other = addPDFBook(QStringLiteral("Other"));
    // Another book has to be loaded in between, because preparing a book that is already loaded
    // only shows it.
    open(other);
    // Set again after the switch, so that the record is marked finished at the moment it is
    // opened.
    record->setCompleted(true);
    open(record);
    ASSERT_EQ(player().state(), PlaybackState::completed);

    store().reading().setPreferredPlaybackRate(0.8f);
    EXPECT_EQ(player().state(), PlaybackState::completed);
    EXPECT_TRUE(record->completed());

    store().reading().togglePlayback();
    EXPECT_TRUE(player().isActive());
    // Play on a finished book goes to the player's restart segment, not on from the last one.
    EXPECT_EQ(player().segmentIndex(), player().restartSegmentIndex());
}

TEST_F(Listening, MediaControlPlayOpensTheMostRecentBookOnlyWhenNoneIsLoaded)
{
    DocumentRecord* older = addPDFBook(QStringLiteral("Older"), 4);
    // The newest date belongs to the book added second, so picking the first or the last one added
    // would fail.
    DocumentRecord* recent = addPDFBook(QStringLiteral("Recent"), 4);
    DocumentRecord* oldest = addPDFBook(QStringLiteral("Oldest"), 4);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    older->setLastOpened(now.addDays(-1));
    recent->setLastOpened(now);
    oldest->setLastOpened(now.addDays(-2));
    // The player's command source is a fake whose signal the test can emit itself. The check for
    // null stops the test before the pointer is used.
    auto* remote = qobject_cast<FakeRemoteCommandSource*>(player().services().remoteCommands.get());
    ASSERT_NE(remote, nullptr);

    // Nothing loaded: Play from the media keys opens the book last opened and plays it.
    Q_EMIT remote->playRequested();
    settle();
    waitForOpen();
    EXPECT_EQ(store().activeDocument(), recent);
    EXPECT_TRUE(player().isActive());

    // A loaded, paused book: Play resumes it and opens nothing else.
    older->setLastOpened(now.addDays(1));
    store().reading().togglePlayback();
    ASSERT_FALSE(player().isActive());
    Q_EMIT remote->playRequested();
    settle();
    EXPECT_FALSE(store().isImporting()) << "not reloaded";
    EXPECT_EQ(store().activeDocument(), recent);
    EXPECT_TRUE(player().isActive());
}

} // namespace
} // namespace lumavoce
