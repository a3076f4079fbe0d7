#include "support/views/news_fixture.h"
#include "views/toolkit/busy_spinner.h"
#include "views/toolkit/url_opener.h"
#include "views/updates/desktop_announcement_view.h"
#include "views/updates/desktop_news_banner.h"
#include "views/updates/desktop_updates_pane.h"
#include "views/view_palette.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace lumavoce {
namespace {

using testing::NewsFixture;

const QString notConfigured =
    QStringLiteral("Signed updates are not configured in this preview. Offline reading remains available.");

class NewsViews : public ::testing::Test {
protected:
    // The banner and the pane over one controller, as the library and the settings hold them.
    void build(bool withUpdater = false)
    {
        pane.reset();
        banner.reset();
        updates = fixture.make(withUpdater);
        banner = std::make_unique<DesktopNewsBanner>(*updates, opener);
        pane = std::make_unique<DesktopUpdatesPane>(*updates, opener);
        pane->resize(520, 700);
        pane->show();
    }

    void TearDown() override
    {
        fixture.release();
        QTest::qWait(0);
    }

    QStringList paneTitles() const
    {
        QStringList titles;
        for (DesktopAnnouncementView* card : pane->announcementViews())
            titles << card->titleLabel()->text();
        return titles;
    }
    QString bannerCardTitle() const
    {
        return banner->announcementView() ? banner->announcementView()->titleLabel()->text() : QString();
    }

    NewsFixture fixture;
    RecordingUrlOpener opener;
    std::unique_ptr<DesktopUpdates> updates;
    std::unique_ptr<DesktopNewsBanner> banner;
    std::unique_ptr<DesktopUpdatesPane> pane;
};

TEST_F(NewsViews, NothingAnnouncedLeavesTheBannerEmptyAndThePaneWithoutReleaseOrCards)
{
    build();
    fixture.setChannel(std::nullopt);
    ASSERT_TRUE(fixture.checkNow(*updates));
    EXPECT_TRUE(banner->isEmpty());
    EXPECT_TRUE(banner->isHidden());
    EXPECT_TRUE(banner->updateNotice()->isHidden());
    EXPECT_EQ(banner->announcementView(), nullptr);
    EXPECT_TRUE(pane->releaseSection()->isHidden());
    EXPECT_TRUE(pane->announcementViews().isEmpty());
    EXPECT_EQ(pane->statusLabel()->text(), QStringLiteral("No new Lumavoce release is announced."));
}

TEST_F(NewsViews, ADismissedReleaseLeavesTheBannerStaysInThePaneAndAHigherBuildBringsItBack)
{
    build();
    fixture.setChannel(fixture.release(QStringLiteral("1.3.0"), 50, QStringLiteral("Lumavoce 1.3"),
                                       QStringLiteral("Faster page turns.")));
    ASSERT_TRUE(fixture.checkNow(*updates));
    ASSERT_FALSE(banner->updateNotice()->isHidden());
    EXPECT_EQ(banner->releaseTitle()->text(), QStringLiteral("Lumavoce 1.3"));
    EXPECT_EQ(pane->releaseVersion()->text(), QStringLiteral("Version 1.3.0 (50)"));

    banner->dismissReleaseButton()->click();
    EXPECT_TRUE(banner->updateNotice()->isHidden());
    EXPECT_TRUE(banner->isEmpty());
    EXPECT_FALSE(pane->releaseSection()->isHidden());
    EXPECT_EQ(pane->releaseTitle()->text(), QStringLiteral("Lumavoce 1.3"));
    EXPECT_EQ(pane->releaseNotes()->text(), QStringLiteral("Faster page turns."));
    EXPECT_FALSE(pane->reviewSignedUpdateButton()->isHidden());

    fixture.setChannel(
        fixture.release(QStringLiteral("1.3.0"), 51, QStringLiteral("Lumavoce 1.3 again"), QStringLiteral("A fix.")));
    ASSERT_TRUE(fixture.checkNow(*updates));
    EXPECT_FALSE(banner->updateNotice()->isHidden());
    EXPECT_EQ(banner->releaseTitle()->text(), QStringLiteral("Lumavoce 1.3 again"));
}

TEST_F(NewsViews, TheBannerShowsTheFirstAnnouncementAndADismissalShowsTheNextEverywhere)
{
    build();
    fixture.setChannel(std::nullopt,
                       {fixture.announcement("first", "First news", "One.", QStringLiteral("/news/one")),
                        fixture.announcement("second", "Second news", "Two.")});
    ASSERT_TRUE(fixture.checkNow(*updates));
    EXPECT_EQ(bannerCardTitle(), QStringLiteral("First news"));
    EXPECT_EQ(paneTitles(), (QStringList{"First news", "Second news"}));
    ASSERT_NE(banner->announcementView()->linkButton(), nullptr);
    EXPECT_EQ(banner->announcementView()->linkButton()->text(), QStringLiteral("Learn more on news.example.org"));

    banner->announcementView()->dismissButton()->click();
    EXPECT_EQ(bannerCardTitle(), QStringLiteral("Second news"));
    EXPECT_EQ(banner->announcementView()->linkButton(), nullptr) << "an announcement without a link has none";
    EXPECT_EQ(paneTitles(), (QStringList{"Second news"}));

    // Dismissed in the pane, it leaves the banner too; the dismissed cards go with the event loop.
    pane->announcementViews().first()->dismissButton()->click();
    EXPECT_TRUE(banner->isEmpty());
    EXPECT_TRUE(pane->announcementViews().isEmpty());
    QTest::qWait(0);
    EXPECT_TRUE(pane->findChildren<DesktopAnnouncementView*>().isEmpty());
}

TEST_F(NewsViews, TheLinkOpensOnlyWhileTheAnnouncementIsVisibleAndOnlyAnAllowedAddress)
{
    build();
    fixture.setChannel(std::nullopt,
                       {fixture.announcement("story", "Story", "Read on.", QStringLiteral("/story"), -3600, 600)});
    ASSERT_TRUE(fixture.checkNow(*updates));
    DesktopAnnouncementView* card = banner->announcementView();
    ASSERT_NE(card, nullptr);
    card->linkButton()->click();
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl(QStringLiteral("https://news.example.org/story"))}));

    // Links the channel would never carry, given to a card of the visible announcement.
    const QStringList refused{
        "http://news.example.org/story",         "https://other.example.org/story",
        "https://news.example.org:8443/story",   "https://news.example.org/story?from=app",
        "https://reader@news.example.org/story", "https://news.example.org/story#top",
        "https://news.example.org/st%zzory",
    };
    for (const QString& text : refused) {
        DesktopChannel::Announcement announcement = card->announcement();
        announcement.url = DesktopChannel::Link::parse(text);
        if (!announcement.url)
            announcement.url = DesktopChannel::Link{text, QUrl(text)};
        DesktopAnnouncementView bad(opener, announcement, *updates);
        EXPECT_FALSE(bad.openLink()) << text.toStdString();
    }
    EXPECT_EQ(opener.opened.size(), 1);

    // Its window closes before the next redraw: the card still shows, its link opens nothing.
    fixture.now = fixture.now.addSecs(601);
    ASSERT_EQ(banner->announcementView(), card);
    card->linkButton()->click();
    EXPECT_EQ(opener.opened.size(), 1);
    banner->redraw();
    EXPECT_TRUE(banner->isEmpty());
}

TEST_F(NewsViews, AnnouncementWindowsTakeEffectAtTheNextThirtySecondRedraw)
{
    build();
    fixture.setChannel(std::nullopt,
                       {fixture.announcement("early", "Early", "Ends soon.", std::nullopt, -60, 20),
                        fixture.announcement("later", "Later", "Starts soon.", std::nullopt, 20, 3600)});
    ASSERT_TRUE(fixture.checkNow(*updates));
    for (const QTimer* timer : {&banner->redrawTimer(), &pane->redrawTimer()}) {
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 30000);
    }
    EXPECT_EQ(bannerCardTitle(), QStringLiteral("Early"));
    EXPECT_EQ(paneTitles(), QStringList{"Early"});

    fixture.now = fixture.now.addSecs(30);
    EXPECT_EQ(paneTitles(), QStringList{"Early"}) << "nothing changes before the redraw";
    banner->redraw();
    pane->redraw();
    EXPECT_EQ(bannerCardTitle(), QStringLiteral("Later"));
    EXPECT_EQ(paneTitles(), QStringList{"Later"});
}

TEST_F(NewsViews, EveryReviewButtonAsksTheUpdaterOrSaysSignedUpdatesAreNotConfigured)
{
    enum class Setup { noUpdater, cannotCheck, canCheck };
    struct Case {
        Setup setup;
        QString status;
        int checks;
    };
    const Case cases[] = {
        {Setup::noUpdater, notConfigured, 0}, {Setup::cannotCheck, QString(), 0}, {Setup::canCheck, QString(), 1}};
    for (const Case& item : cases) {
        for (int button = 0; button < 3; ++button) {
            fixture.updater = nullptr;
            build(item.setup != Setup::noUpdater);
            if (fixture.updater)
                fixture.updater->canCheck = item.setup == Setup::canCheck;
            fixture.setChannel(
                fixture.release(QStringLiteral("2.0.0"), 60, QStringLiteral("Two"), QStringLiteral("N.")));
            ASSERT_TRUE(fixture.checkNow(*updates));
            const QString before = updates->status();
            QPushButton* target = button == 0 ? banner->reviewButton()
                : button == 1                 ? pane->checkForUpdatesButton()
                                              : pane->reviewSignedUpdateButton();
            target->click();
            const QString expected = item.status.isEmpty() ? before : item.status;
            EXPECT_EQ(updates->status(), expected) << int(item.setup) << " button " << button;
            EXPECT_EQ(pane->statusLabel()->text(), expected);
            EXPECT_EQ(fixture.updater ? fixture.updater->checks : 0, item.checks) << int(item.setup) << " " << button;
        }
    }
}

TEST_F(NewsViews, WhileCheckingRefreshIsDisabledWithASpinnerAndSwitchingOffBringsBackTheEarlierStatus)
{
    build();
    fixture.setChannel(std::nullopt);
    ASSERT_TRUE(fixture.checkNow(*updates));
    const QString earlier = pane->statusLabel()->text();
    ASSERT_EQ(earlier, QStringLiteral("No new Lumavoce release is announced."));

    fixture.holds = true;
    pane->refreshNewsButton()->click();
    ASSERT_TRUE(updates->isChecking());
    EXPECT_FALSE(pane->refreshNewsButton()->isEnabled());
    EXPECT_TRUE(pane->spinner()->isVisible());
    EXPECT_TRUE(pane->spinner()->isTurning());
    EXPECT_TRUE(pane->checkForUpdatesButton()->isEnabled());
    EXPECT_EQ(pane->statusLabel()->text(), QStringLiteral("Checking for Lumavoce news\u2026"));

    pane->automaticToggle()->click();
    EXPECT_FALSE(updates->automaticallyChecks());
    EXPECT_FALSE(updates->isChecking());
    EXPECT_FALSE(pane->spinner()->isVisible());
    EXPECT_TRUE(pane->refreshNewsButton()->isEnabled());
    EXPECT_EQ(pane->statusLabel()->text(), earlier);
}

TEST_F(NewsViews, RefreshNewsChecksWithAutomaticChecksOffAndAFailureForgetsReleaseAndCards)
{
    build();
    pane->automaticToggle()->click();
    ASSERT_FALSE(updates->automaticallyChecks());
    EXPECT_EQ(fixture.preferences->value(DesktopUpdates::automaticKey), QVariant(false));
    EXPECT_TRUE(pane->statusLabel()->isHidden()) << "no status before any check";

    fixture.setChannel(fixture.release(QStringLiteral("1.4.0"), 70, QStringLiteral("Four"), QStringLiteral("N.")),
                       {fixture.announcement("note", "Note", "Body.")});
    pane->refreshNewsButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updates->isChecking(); }, 5000));
    EXPECT_FALSE(pane->releaseSection()->isHidden());
    EXPECT_EQ(paneTitles(), QStringList{"Note"});

    fixture.answer.reset();
    pane->refreshNewsButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updates->isChecking(); }, 5000));
    EXPECT_EQ(pane->statusLabel()->text(),
              QStringLiteral("Couldn\u2019t check right now. Your books and offline listening are unaffected."));
    EXPECT_TRUE(pane->releaseSection()->isHidden());
    EXPECT_TRUE(pane->announcementViews().isEmpty());
    EXPECT_TRUE(banner->isEmpty());
}

// As a tab of a tab widget, beside a plain page, the pane's empty space shows the same
// background as that page, in both schemes: it paints no block of its own.
TEST_F(NewsViews, ThePaneShowsTheBackgroundOfTheTabItSitsOn)
{
    build();
    for (const ViewScheme scheme : {ViewScheme::light, ViewScheme::dark}) {
        QTabWidget tabs;
        tabs.setPalette(viewPalette(scheme));
        tabs.addTab(new QWidget, QStringLiteral("Plain"));
        tabs.addTab(new DesktopUpdatesPane(*updates, opener), QStringLiteral("Updates"));
        tabs.resize(520, 600);
        tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
        QString grounds[2];
        for (const int tab : {0, 1}) {
            tabs.setCurrentIndex(tab);
            QWidget* page = tabs.currentWidget();
            const QImage image = tabs.grab().toImage();
            // Near the page's lower left corner, below every row of the pane.
            const QPoint spot = page->mapTo(&tabs, QPoint(4, page->height() - 4)) * image.devicePixelRatio();
            grounds[tab] = image.pixelColor(spot).name();
        }
        EXPECT_EQ(grounds[1].toStdString(), grounds[0].toStdString())
            << (scheme == ViewScheme::dark ? "dark" : "light");
    }
}

} // namespace
} // namespace lumavoce
