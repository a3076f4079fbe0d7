// The playback bar over the library and over the reader: no book, a paused book, the position
// row shown and hidden, the sleep timer running and set to the chapter end, both menus open and
// the solid background of reduced transparency.

#include "shot_registry.h"

#include "library/appearance/theme_colors.h"
#include "views/playback/desktop_transport_view.h"
#include "support/views/fake_store_model.h"
#include "views/toolkit/text_styles.h"
#include "views/toolkit/view_clock.h"
#include "services/notifications/desktop_notifications.h"

#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace lumavoce::shots {

namespace {

struct BarCase {
    const char* state;
    bool showsReader = false;
    bool withBook = true;
    PlaybackState playback = PlaybackState::paused;
    SleepTimerOption sleep = SleepTimerOption::off;
    bool hideRow = false;
    bool reduceTransparency = false;
    // Object name of the menu button to open, if any.
    const char* openMenu = nullptr;
    int height = 230;
};

// The library's detail area or the reader page behind the bar, with text running under it so
// the bar's translucency shows.
class BarHost final : public QWidget {
public:
    BarHost(const BarCase& bar, bool dark)
        : m_reader(bar.showsReader)
        , m_dark(dark)
    {
        FakePlayerModel& player = m_store.fakePlayer();
        player.setDuration(5 * 3600 + 12 * 60 + 7);
        player.setElapsed(1 * 3600 + 4 * 60 + 31);
        player.setRate(1.0F);
        player.setState(bar.playback);
        if (bar.sleep != SleepTimerOption::off) {
            player.setSleepTimerOption(bar.sleep);
            player.setSleepTimerRemaining(timedSeconds(bar.sleep));
        }
        if (bar.withBook)
            m_store.setActiveBook(ActiveBook{QUuid::createUuid(), QStringLiteral("The Lighthouse Keeper's Daughter"),
                                             QStringLiteral("Ada Whitlock")});
        m_store.setShowsReader(bar.showsReader);

        AccessibilityFlags flags;
        flags.reduceMotion = true; // the shot is taken at once, not mid-fade
        flags.reduceTransparency = bar.reduceTransparency;
        m_bar = new DesktopTransportView(m_store, m_notifications, m_clock, flags, this);
        auto* layout = new QGridLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_bar, 0, 0, Qt::AlignBottom);
        layout->setRowStretch(0, 1);
        m_hideRow = bar.hideRow;
    }

    DesktopTransportView& bar() { return *m_bar; }

    // Runs once the bar is on screen: lets the countdown pass when the row is to be hidden.
    void settleRow()
    {
        if (!m_hideRow)
            return;
        m_clock.advance(4.5);
        m_bar->chromeTick(QDateTime::fromMSecsSinceEpoch(std::llround(m_clock.now() * 1000), Qt::UTC));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_reader ? readerBackgroundColor(m_dark) : libraryBackgroundColor(m_dark));
        if (m_reader) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.setFont(serifFont(19));
            const QString text = QStringLiteral(
                "The lamp had been lit every evening for forty years, and every evening the keeper's daughter "
                "climbed the hundred and twelve steps to watch the beam sweep out across the water. She knew "
                "each ship by the rhythm of its lights, and she knew, long before the harbour master did, when "
                "one of them was not coming home.");
            painter.drawText(rect().adjusted(120, 30, -120, 0), Qt::TextWordWrap, text);
        } else {
            // A shelf of book spines and covers running under the bar.
            const QColor shade = m_dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 22);
            for (int column = 0; column < 7; ++column)
                painter.fillRect(QRect(30 + column * 124, 26, 100, 150), shade);
        }
    }

private:
    FakeStoreModel m_store;
    DesktopNotifications m_notifications;
    ManualViewClock m_clock{1000};
    DesktopTransportView* m_bar = nullptr;
    bool m_reader = false;
    bool m_dark = false;
    bool m_hideRow = false;
};

void openMenuAbove(QWidget& window, const char* buttonName)
{
    auto* host = static_cast<BarHost*>(&window);
    auto* button = host->bar().findChild<QToolButton*>(QString::fromLatin1(buttonName));
    if (!button || !button->menu())
        return;
    QMenu* menu = button->menu();
    const QSize size = menu->sizeHint();
    // Above the button, right edges aligned, as a menu opens at the bottom of a window.
    menu->popup(button->mapToGlobal(QPoint(button->width() - size.width(), -size.height() - 2)));
}

void addPlaybackBarShots(ShotRegistry& registry)
{
    static const BarCase cases[] = {
        {.state = "library-no-book", .withBook = false, .playback = PlaybackState::idle},
        {.state = "library-paused"},
        {.state = "reader-row-shown", .showsReader = true, .playback = PlaybackState::playing},
        {.state = "reader-row-hidden", .showsReader = true, .playback = PlaybackState::playing, .hideRow = true},
        {.state = "sleep-15-minutes", .playback = PlaybackState::playing, .sleep = SleepTimerOption::fifteenMinutes},
        {.state = "sleep-chapter-end", .showsReader = true, .sleep = SleepTimerOption::endOfChapter},
        {.state = "speed-menu", .openMenu = "playbackSpeed", .height = 400},
        {.state = "sleep-menu", .sleep = SleepTimerOption::thirtyMinutes, .openMenu = "sleepTimer", .height = 400},
        {.state = "library-reduce-transparency", .reduceTransparency = true},
        {.state = "reader-reduce-transparency", .showsReader = true, .reduceTransparency = true},
    };
    for (const BarCase& bar : cases) {
        Shot shot;
        shot.screen = QStringLiteral("playback-bar");
        shot.state = QLatin1String(bar.state);
        shot.size = QSize(920, bar.height);
        shot.build = [bar](const ShotEnvironment& environment) -> std::unique_ptr<QWidget> {
            return std::make_unique<BarHost>(bar, environment.isDark());
        };
        const char* menu = bar.openMenu;
        shot.prepare = [menu](QWidget& window) {
            static_cast<BarHost&>(window).settleRow();
            if (menu)
                openMenuAbove(window, menu);
        };
        shot.settleMilliseconds = 150;
        registry.add(std::move(shot));
    }
}

const ShotGroup playbackBarShots("playback-bar", addPlaybackBarShots);

} // namespace

} // namespace lumavoce::shots
