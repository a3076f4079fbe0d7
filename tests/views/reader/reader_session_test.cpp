// The reader's session without widgets: blocks by id, the spoken-block marker, listening and
// highlights through the page's events, and a session unhooked from its surface.

#include "views/reader/reader_session.h"

#include "reader/highlights/reader_highlight_store.h"
#include "services/notifications/desktop_notifications.h"
#include "support/views/fake_store_model.h"
#include "support/views/fixture_book.h"
#include "views/toolkit/view_clock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace lumavoce {
namespace {

// Records what the session asks of the page; on a new presentation it checks that every block
// of it is already found by id.
struct RecordingSurface final : ReaderSurface {
    void scroll(const ScrollCommand&) override { ++calls; }
    void refreshRows() override
    {
        ++calls;
        ++rowRefreshes;
    }
    void refreshRow(const QString& blockID) override
    {
        ++calls;
        refreshed << blockID;
    }
    bool hasRow(const QString&) const override { return true; }
    void setSpokenBlockID(const std::optional<QString>& blockID) override
    {
        ++calls;
        spoken = blockID;
    }
    void setReturnToAudioVisible(bool) override { ++calls; }
    void setFontSize(double) override { ++calls; }
    void setPresentation(std::shared_ptr<const ReaderPresentation> presentation) override
    {
        ++calls;
        ++presentations;
        if (presentation)
            for (const ReaderBlock& block : presentation->blocks)
                everyBlockFound = everyBlockFound && session->block(block.id) != nullptr;
    }

    const ReaderSession* session = nullptr;
    int calls = 0;
    int rowRefreshes = 0;
    int presentations = 0;
    bool everyBlockFound = true;
    QStringList refreshed;
    std::optional<QString> spoken;
};

struct SessionHarness {
    SessionHarness()
        : book(makeFixtureBook(24))
        , highlights(QUrl::fromLocalFile(folder.path() + QStringLiteral("/Highlights")))
    {
        store.setShowsReader(true);
        store.highlightStore = &highlights;
        surface.session = &session;
        session.setSurface(&surface);
    }
    ~SessionHarness() { session.setSurface(nullptr); }

    void open()
    {
        store.fakePlayer().setPlan(book.plan);
        store.setActiveBook(book.book);
        store.setReaderPresentation(book.presentation);
        session.startDocument();
    }
    const ReaderBlock& block(qsizetype index) const { return book.presentation->blocks.at(index); }
    // The first block with speech from `index` on.
    qsizetype spokenFrom(qsizetype index) const
    {
        while (block(index).isSilent())
            ++index;
        return index;
    }
    std::string commands() { return std::exchange(store.fakePlayer().commands, {}).join(u',').toStdString(); }

    FixtureBook book;
    QTemporaryDir folder;
    ReaderHighlightStore highlights;
    FakeStoreModel store;
    DesktopNotifications notifications;
    ManualViewClock clock;
    ReaderSession session{store, notifications, clock};
    RecordingSurface surface;
};

TEST(ReaderSession, BlocksAreFoundByIdBeforeTheSurfaceGetsTheirPresentation)
{
    SessionHarness h;
    h.open();
    EXPECT_EQ(h.surface.presentations, 2) << "none when attached, then the book's";
    EXPECT_TRUE(h.surface.everyBlockFound);
    for (const qsizetype index : {0, 7, 23})
        EXPECT_EQ(h.session.block(h.block(index).id), &h.book.presentation->blocks.at(index));

    // A shorter presentation: its blocks are found in it, the blocks past its end are gone.
    const FixtureBook other = makeFixtureBook(12);
    h.store.setReaderPresentation(other.presentation);
    EXPECT_EQ(h.surface.presentations, 3);
    EXPECT_TRUE(h.surface.everyBlockFound);
    EXPECT_EQ(h.session.block(other.presentation->blocks.at(11).id), &other.presentation->blocks.at(11));
    EXPECT_EQ(h.session.block(h.block(23).id), nullptr);
}

TEST(ReaderSession, EventsForABlockItDoesNotKnowDoNothing)
{
    SessionHarness h;
    h.open();
    const QString gone = QStringLiteral("gone");
    h.session.listenRequested(gone);
    h.session.highlightRequested(gone, TextRange{0, 4});
    h.session.removeHighlightRequested(gone, TextRange{0, 4});
    EXPECT_EQ(h.commands(), "");
    EXPECT_TRUE(h.session.state().highlights.isEmpty());
    EXPECT_FALSE(h.store.message());
}

TEST(ReaderSession, AHighlightIsAddedAndRemovedByBlockIdAndTheRowsShowIt)
{
    SessionHarness h;
    h.open();
    const qsizetype index = h.spokenFrom(3);
    const QString& text = h.block(index).text;
    const qsizetype at = text.indexOf(u' ') + 1;
    const TextRange word{at, text.indexOf(u' ', at) - at};
    ASSERT_GT(word.length, 0);

    const int refreshes = h.surface.rowRefreshes;
    h.session.highlightRequested(h.block(index).id, word);
    ASSERT_EQ(h.session.state().highlights.size(), 1);
    EXPECT_EQ(h.session.state().highlights.first().sourceText, text.mid(word.location, word.length));
    EXPECT_EQ(h.session.blockHighlights(h.block(index)), QList<TextRange>{word});
    EXPECT_EQ(h.surface.rowRefreshes, refreshes + 1);

    // A selection inside it takes it whole.
    h.session.removeHighlightRequested(h.block(index).id, TextRange{word.location + 1, 1});
    EXPECT_TRUE(h.session.state().highlights.isEmpty());
    EXPECT_TRUE(h.session.blockHighlights(h.block(index)).isEmpty());
    EXPECT_EQ(h.surface.rowRefreshes, refreshes + 2);
    EXPECT_FALSE(h.store.message());
}

TEST(ReaderSession, TheSpokenBlockMovesTheMarkerAndRefreshesTheRowItLeaves)
{
    SessionHarness h;
    h.open();
    const qsizetype first = h.spokenFrom(3);
    const qsizetype next = h.spokenFrom(first + 1);
    h.store.fakePlayer().setSegmentIndex(h.block(first).startSegmentIndex);
    EXPECT_EQ(h.surface.spoken, h.block(first).id);
    h.surface.refreshed.clear();
    h.store.fakePlayer().setSegmentIndex(h.block(next).startSegmentIndex);
    EXPECT_EQ(h.surface.spoken, h.block(next).id);
    EXPECT_TRUE(h.surface.refreshed.contains(h.block(first).id));
}

TEST(ReaderSession, ListeningFromABlockNeedsAShownReaderAndClosedPanels)
{
    struct Case {
        const char* name;
        bool showsReader;
        bool contents;
        bool search;
        bool listens;
    };
    const Case cases[] = {
        {"reader shown, panels closed", true, false, false, true},
        {"contents open", true, true, false, false},
        {"find open", true, false, true, false},
        {"reader hidden", false, false, false, false},
    };
    for (const Case& c : cases) {
        SessionHarness h;
        h.open();
        h.store.setShowsReader(c.showsReader);
        h.session.state().showContents = c.contents;
        h.session.state().showSearch = c.search;
        h.session.panelsChanged();
        h.session.follow().setFollowsPlayback(false);
        const ReaderBlock& block = h.block(h.spokenFrom(3));
        h.session.listenRequested(block.id);
        const std::string jump = QStringLiteral("jump %1").arg(block.startSegmentIndex).toStdString();
        EXPECT_EQ(h.commands(), c.listens ? jump + ",play" : "") << c.name;
        EXPECT_EQ(h.session.follow().followsPlayback(), c.listens) << c.name;
    }
}

// What the screen relies on while it tears its page down: unhooked, the session keeps up with the
// models but asks nothing of the surface.
TEST(ReaderSession, UnhookedFromItsSurfaceItKeepsUpButCallsNothing)
{
    SessionHarness h;
    h.open();
    h.session.setSurface(nullptr);
    const int calls = h.surface.calls;
    const FixtureBook other = makeFixtureBook(12);
    h.store.setReaderPresentation(other.presentation);
    h.store.fakePlayer().setSegmentIndex(3);
    h.store.setReaderFontPercent(120);
    h.store.setReaderFollowsSpokenLine(false);
    h.session.setFoundMatch(DesktopReaderView::FoundMatch{other.presentation->blocks.at(2).id, TextRange{0, 3}});
    h.session.follow().setFollowsPlayback(false);
    EXPECT_EQ(h.surface.calls, calls);
    EXPECT_NE(h.session.block(other.presentation->blocks.at(2).id), nullptr);
}

} // namespace
} // namespace lumavoce
