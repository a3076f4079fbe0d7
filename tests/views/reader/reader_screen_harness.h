#pragma once

// A reader screen over a fake store and player with the fixture book, for the screen's tests.

#include "support/views/built_fixture_book.h"
#include "views/reader/desktop_reader_screen.h"
#include "views/toolkit/application_activity.h"
#include "support/views/fake_store_model.h"
#include "support/views/fixture_book.h"
#include "services/notifications/desktop_notifications.h"

#include <QApplication>

#include <memory>

namespace lumavoce {

inline void drainEvents(int turns = 6)
{
    for (int turn = 0; turn < turns; ++turn)
        QApplication::processEvents();
}

struct ReaderScreenHarness {
    explicit ReaderScreenHarness(FixtureBook fixture)
        : book(std::move(fixture))
    {
        store.setShowsReader(true);
        screen = std::make_unique<DesktopReaderScreen>(store, notifications, activity, clock);
        screen->resize(1180, 790);
    }
    ~ReaderScreenHarness() { screen.reset(); }

    // The book open at `segment`, its presentation built (or not yet).
    void open(qint64 segment = 0, bool withPresentation = true)
    {
        FakePlayerModel& player = store.fakePlayer();
        player.setPlan(book.plan);
        player.setSegmentIndex(segment);
        player.setCurrentSegmentDuration(4);
        store.setActiveBook(book.book);
        if (withPresentation)
            store.setReaderPresentation(book.presentation);
    }
    void show()
    {
        screen->show();
        drainEvents();
    }

    FixtureBook book;
    FakeStoreModel store;
    DesktopNotifications notifications;
    ManualApplicationActivity activity;
    ManualViewClock clock;
    std::unique_ptr<DesktopReaderScreen> screen;
};

} // namespace lumavoce
