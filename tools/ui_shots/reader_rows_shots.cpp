// The reader's block rows with the book's highlights: two in one paragraph, one running on into
// the next, the spoken line's band; the context menu over a selection and over a highlight.

#include "shot_registry.h"

#include "views/reader/desktop_reader_screen.h"
#include "views/toolkit/application_activity.h"
#include "support/views/fake_store_model.h"
#include "support/views/fixture_book.h"
#include "services/notifications/desktop_notifications.h"

#include <QApplication>
#include <QMenu>
#include <QTextCursor>
#include <QVBoxLayout>

namespace lumavoce::shots {

namespace {

constexpr qsizetype firstBody = 3;

void settle()
{
    for (int turn = 0; turn < 8; ++turn)
        QApplication::processEvents();
}

// A highlight of the page text from `from` in block `index` up to the end of `to`.
ReaderHighlight highlightOver(const FixtureBook& book, qsizetype index, const QString& from, const QString& to)
{
    const ReaderBlock& block = book.presentation->blocks.at(index);
    const SourcePage& page = book.plan.sourcePages.at(block.pageIndex);
    const qint64 start = page.canonicalText.indexOf(from, block.sourceRange.location);
    const qint64 end = page.canonicalText.indexOf(to, start) + to.size();
    return ReaderHighlight{QUuid::createUuid(),
                           book.book.id,
                           block.pageIndex,
                           SourceRange{start, end - start},
                           page.canonicalText.mid(start, end - start),
                           QDateTime::currentDateTimeUtc()};
}

// The reader screen on its own fake store, at the top of the book, the second sentence of the
// first paragraph being spoken.
class RowsWindow final : public QWidget {
public:
    RowsWindow()
        : fixture(makeFixtureBook(24))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        store.setShowsReader(true);
        store.setReaderFontPercent(100);
        const QString& first = fixture.presentation->blocks.at(firstBody).text;
        const QString& second = fixture.presentation->blocks.at(firstBody + 1).text;
        store.highlights = {
            highlightOver(fixture, firstBody, QStringLiteral("lamp was lit"), QStringLiteral("lamp was lit")),
            highlightOver(fixture, firstBody, QStringLiteral("every evening"), QStringLiteral("forty years")),
            // From the last words of the paragraph into the next one.
            highlightOver(fixture, firstBody, first.section(u' ', -4), second.section(u' ', 0, 3)),
        };
        screen = new DesktopReaderScreen(store, notifications, activity, ViewClock::system(), this);
        layout->addWidget(screen);
        const ReaderBlock& spoken = fixture.presentation->blocks.at(firstBody);
        FakePlayerModel& player = store.fakePlayer();
        player.setPlan(fixture.plan);
        player.setSegmentIndex(std::min(spoken.endSegmentIndex, spoken.startSegmentIndex + 1));
        player.setCurrentSegmentDuration(4);
        player.setSegmentOffset(1.5);
        player.setState(PlaybackState::playing);
        store.setActiveBook(fixture.book);
        store.setReaderPresentation(fixture.presentation);
    }
    ~RowsWindow() override { delete screen; }

    FixtureBook fixture;
    FakeStoreModel store;
    DesktopNotifications notifications;
    ManualApplicationActivity activity;
    DesktopReaderScreen* screen = nullptr;
};

// Selects `text` in the first paragraph and opens the row's menu beside the selection.
void menuOver(QWidget& window, const QString& text)
{
    settle();
    auto& rows = static_cast<RowsWindow&>(window);
    DesktopSelectableText* view = rows.screen->page().row(rows.fixture.presentation->blocks.at(firstBody).id);
    if (!view)
        return;
    const qsizetype at = view->toPlainText().indexOf(text);
    QTextCursor cursor(view->document());
    cursor.setPosition(int(at));
    cursor.setPosition(int(at + text.size()), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    settle();
    QMenu* menu = view->buildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(&window, &QObject::destroyed, menu, &QMenu::close);
    menu->popup(view->viewport()->mapToGlobal(view->cursorRect(cursor).bottomRight() + QPoint(6, 6)));
}

void addRowShots(ShotRegistry& registry)
{
    const QSize size(1180, 790);
    auto build = [](const ShotEnvironment&) { return std::unique_ptr<QWidget>(std::make_unique<RowsWindow>()); };
    registry.add({QStringLiteral("reader-rows"), QStringLiteral("highlights-band"), size, build, {}, 150});
    registry.add({QStringLiteral("reader-rows"), QStringLiteral("menu-selection"), size, build,
                  [](QWidget& window) { menuOver(window, QStringLiteral("before sunset")); }, 150});
    registry.add({QStringLiteral("reader-rows"), QStringLiteral("menu-highlight"), size, build,
                  [](QWidget& window) { menuOver(window, QStringLiteral("was lit")); }, 150});
}

const ShotGroup rowShots("reader-rows", addRowShots);

} // namespace

} // namespace lumavoce::shots
