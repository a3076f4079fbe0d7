// One set of cases over both implementations of the views' store and player interfaces: the
// adapter over the real AppStore and ContinuousPlayer, and the fakes the view tests use.

#include "app/wiring/app_store_model.h"
#include "support/views/fake_store_model.h"

#include "library/store/recording_store_services.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace lumavoce {
namespace {

// Gives the fake model the same store(), setImporting() and setPresentation() that AppStoreHarness
// has, so a typed case compiles against both. The two setters change the model from behind the
// interface, as the store itself would.
struct FakeHarness {
    FakeStoreModel model;
    StoreModel& store() { return model; }
    void setImporting(bool value) { model.setIsImporting(value); }
    void setPresentation(std::shared_ptr<const ReaderPresentation> value) { model.setReaderPresentation(value); }
};

// Opens a real AppStore over a recording services object and puts the adapter in front of it. The
// record's initializer has already run when the constructor body starts, so the body can set the
// data folder before open() reads it.
struct AppStoreHarness {
    AppStoreHarness()
    {
        // canonicalFilePath() resolves links in the temporary path, so the data folder is given by
        // its real location.
        const QString base = QFileInfo(dir.path()).canonicalFilePath();
        record->dataFolder = base + QStringLiteral("/share/LumavoceDesktop");
        // Just the parent folder is created here. The data folder itself does not exist yet when
        // the store opens.
        QDir().mkpath(base + QStringLiteral("/share"));
        auto opened = AppStore::open(std::make_unique<RecordingStoreServices>(record));
        if (opened) {
            appStore = std::move(*opened);
            model = std::make_unique<AppStoreModel>(*appStore);
        }
    }
    StoreModel& store() { return *model; }
    void setImporting(bool value) { appStore->setIsImporting(value); }
    // The presentation is set on the store's reading part, below the adapter, so a case sees it
    // only if the adapter passes the change on.
    void setPresentation(std::shared_ptr<const ReaderPresentation> value)
    {
        appStore->reading().setReaderPresentation(value);
    }

    QTemporaryDir dir;
    std::shared_ptr<ServiceRecord> record = std::make_shared<ServiceRecord>();
    std::unique_ptr<AppStore> appStore;
    // Built over a reference to *appStore, so it must be destroyed first. Members go in reverse
    // order of declaration: the model, the store, the record, and last the folder the store works
    // in.
    std::unique_ptr<AppStoreModel> model;
};

// GoogleTest builds a new fixture for each case, so no case sees another's store. The base class
// depends on the template parameter, which is why the cases must write this->harness.
template<class Harness>
class StoreModelInterface : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(check()); }
    void check() { ASSERT_TRUE(&harness.store() != nullptr); }
    Harness harness;
};

using Harnesses = ::testing::Types<FakeHarness, AppStoreHarness>;
// Runs each case below once per harness. A new implementation of the interface joins the suite by
// adding its harness to the list.
TYPED_TEST_SUITE(StoreModelInterface, Harnesses);

// The percent is held to 70 to 160: 200 becomes 160 and 10 becomes 70.
TYPED_TEST(StoreModelInterface, SettersNotifyOnlyOnRealChangesAndTheFontPercentIsClamped)
{
    StoreModel& store = this->harness.store();
    QSignalSpy percent(&store, &StoreModel::readerFontPercentChanged);
    QSignalSpy message(&store, &StoreModel::messageChanged);
    QSignalSpy reader(&store, &StoreModel::showsReaderChanged);
    QSignalSpy follows(&store, &StoreModel::readerFollowsSpokenLineChanged);

    store.setReaderFontPercent(200);
    EXPECT_EQ(store.readerFontPercent(), 160);
    // The number of signals for the first change is left open, at least one. It then serves as the
    // baseline: setting 160 again, the value the clamp already stored, must add none.
    const qsizetype afterFirst = percent.count();
    EXPECT_GE(afterFirst, 1);
    store.setReaderFontPercent(160);
    EXPECT_EQ(percent.count(), afterFirst);
    store.setReaderFontPercent(10);
    EXPECT_EQ(store.readerFontPercent(), 70);

    store.setMessage(QStringLiteral("Saved."));
    store.setMessage(QStringLiteral("Saved."));
    EXPECT_EQ(message.count(), 1);
    EXPECT_EQ(store.message(), QStringLiteral("Saved."));
    // Clearing the message is a real change, so it brings the second signal. The repeated "Saved."
    // brought none.
    store.setMessage(std::nullopt);
    EXPECT_EQ(message.count(), 2);

    store.setShowsReader(true);
    store.setShowsReader(true);
    EXPECT_EQ(reader.count(), 1);
    EXPECT_TRUE(store.showsReader());

    // The initial value is read rather than assumed, so flipping it is a real change whatever the
    // default is.
    const bool follow = store.readerFollowsSpokenLine();
    store.setReaderFollowsSpokenLine(!follow);
    EXPECT_EQ(follows.count(), 1);
    EXPECT_EQ(store.readerFollowsSpokenLine(), !follow);
}

// The changes come in through the harness, not the interface's setters, and must still arrive as
// signals of StoreModel.
TYPED_TEST(StoreModelInterface, ForwardsTheStoresOwnChanges)
{
    StoreModel& store = this->harness.store();
    QSignalSpy importing(&store, &StoreModel::isImportingChanged);
    QSignalSpy presentation(&store, &StoreModel::readerPresentationChanged);
    this->harness.setImporting(true);
    EXPECT_TRUE(store.isImporting());
    EXPECT_EQ(importing.count(), 1);

    auto built = std::make_shared<ReaderPresentation>();
    // A fresh identifier shows that the presentation read back is the one just set. Setting it
    // does not make a book active.
    built->documentID = QUuid::createUuid();
    this->harness.setPresentation(built);
    EXPECT_EQ(presentation.count(), 1);
    ASSERT_TRUE(store.readerPresentation());
    EXPECT_EQ(store.readerPresentation()->documentID, built->documentID);
    EXPECT_FALSE(store.activeBook());
}

TYPED_TEST(StoreModelInterface, APlayerWithoutAPlanHasNoSegmentAndIgnoresJumpsAndToggles)
{
    StoreModel& store = this->harness.store();
    PlayerModel& player = store.player();
    QSignalSpy index(&player, &PlayerModel::segmentIndexChanged);
    QSignalSpy state(&player, &PlayerModel::stateChanged);
    EXPECT_FALSE(player.plan());
    EXPECT_FALSE(player.isActive());
    EXPECT_FALSE(player.currentSegment());
    EXPECT_EQ(player.currentSegmentDuration(), 0);
    player.jumpToSegment(3);
    store.togglePlayback(); // no active book: nothing to play
    EXPECT_EQ(index.count(), 0);
    EXPECT_EQ(state.count(), 0);
    EXPECT_FALSE(player.isActive());
    EXPECT_FALSE(store.activePlanHasNeuralEngine());
}

TYPED_TEST(StoreModelInterface, StopEndsPlaybackForGoodAndTurnsTheSleepTimerOff)
{
    PlayerModel& player = this->harness.store().player();
    player.setSleepTimer(SleepTimerOption::oneHour);
    EXPECT_EQ(player.sleepTimerRemaining(), 3600);
    player.updatePosition(); // no plan: the position stays
    EXPECT_EQ(player.elapsed(), 0);
    // The spy starts after the timer is set, so it counts only what the stops cause. The first
    // stop leaves the initial state and signals once; the second finds the player stopped and adds
    // nothing.
    QSignalSpy state(&player, &PlayerModel::stateChanged);
    player.stop();
    EXPECT_EQ(player.state(), PlaybackState::stopped);
    EXPECT_EQ(player.sleepTimerOption(), SleepTimerOption::off);
    // With the timer off the remaining time has no value, which differs from zero seconds left.
    EXPECT_FALSE(player.sleepTimerRemaining());
    player.stop();
    EXPECT_EQ(state.count(), 1);
}

TYPED_TEST(StoreModelInterface, HighlightsRoundTripPerBook)
{
    StoreModel& store = this->harness.store();
    const QUuid book = QUuid::createUuid();
    auto none = store.loadHighlights(book);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());

    SourcePage page;
    page.documentID = book;
    page.pageIndex = 0;
    page.canonicalText = QStringLiteral("Call me Ishmael. Some years ago.");
    // Offsets count from zero in the page text: "Call " takes 0 to 4, so {5, 2} is "me". The
    // highlight's source text is cut from the page by this range.
    auto added = store.addHighlight(book, page, SourceRange{5, 2});
    ASSERT_TRUE(added);
    ASSERT_EQ(added->size(), 1);
    EXPECT_EQ(added->first().sourceText, QStringLiteral("me"));
    EXPECT_EQ(store.loadHighlights(book)->size(), 1);
    // Another book's identifier still finds an empty list, so the highlight was stored under its
    // own book.
    EXPECT_TRUE(store.loadHighlights(QUuid::createUuid())->isEmpty());

    auto removed = store.removeHighlights({added->first().id}, book);
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->isEmpty());
}

} // namespace
} // namespace lumavoce
