// The release channel's news in settings: the "Updates & News" pane over a fixture channel, idle,
// while checking, with a release and two announcements, and after a failed check. (The library's
// banner is among the library's screens.)

#include "shot_registry.h"

#include "support/views/news_fixture.h"
#include "views/toolkit/url_opener.h"
#include "views/updates/desktop_updates_pane.h"

#include <QTest>
#include <QVBoxLayout>

namespace lumavoce::shots {

namespace {

using testing::NewsFixture;

constexpr QSize paneSize{640, 720};

// The window owns the fixture channel, the controller and the pane; the pane goes first.
class PaneWindow final : public QWidget {
public:
    PaneWindow()
        : news(DesktopChannelSettings::build())
    {
        setWindowTitle(QStringLiteral("Settings"));
        new QVBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 0);
    }
    ~PaneWindow() override
    {
        delete pane;
        news.release();
    }

    void build()
    {
        pane = new DesktopUpdatesPane(*updates, opener);
        layout()->addWidget(pane);
    }

    NewsFixture news;
    std::unique_ptr<DesktopUpdates> updates = news.make();
    RecordingUrlOpener opener;
    DesktopUpdatesPane* pane = nullptr;
};

void fillChannel(NewsFixture& news)
{
    news.setChannel(
        news.release(QStringLiteral("1.3.0"), 212, QStringLiteral("Lumavoce 1.3"),
                     QStringLiteral("Smoother page following, faster imports of large EPUB books, and a Dutch "
                                    "voice that pauses at commas.")),
        {news.announcement("reading-week", "Reading week",
                           "Five new public-domain books join the starter shelf "
                           "this week. Add them from Settings.",
                           QStringLiteral("/news/reading-week")),
         news.announcement("voices", "New voices in testing",
                           "Italian and Portuguese voices are being tuned. Nothing changes until you install them.")});
}

Shot paneShot(const char* state, std::function<void(PaneWindow&)> configure)
{
    Shot shot;
    shot.screen = QStringLiteral("updates-pane");
    shot.state = QLatin1String(state);
    shot.size = paneSize;
    shot.build = [configure](const ShotEnvironment&) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<PaneWindow>();
        if (configure)
            configure(*window);
        window->build();
        return window;
    };
    return shot;
}

bool runCheck(PaneWindow& window)
{
    return window.news.checkNow(*window.updates);
}

void addNewsShots(ShotRegistry& registry)
{
    registry.add(paneShot("idle", {}));
    registry.add(paneShot("checking", [](PaneWindow& window) {
        window.news.setChannel(std::nullopt);
        runCheck(window);
        window.news.holds = true;
        window.updates->check(true);
    }));
    registry.add(paneShot("release-and-news", [](PaneWindow& window) {
        fillChannel(window.news);
        runCheck(window);
    }));
    registry.add(paneShot("failed", [](PaneWindow& window) {
        fillChannel(window.news);
        runCheck(window);
        window.news.answer.reset();
        runCheck(window);
    }));
}

const ShotGroup newsShots("news", addNewsShots);

} // namespace

} // namespace lumavoce::shots
