/*
 * Tests the three parts of the now-playing cover: the key that says which artwork is wanted, the
 * making of title and picture, and the requests that load a cover per key. Key and making are
 * checked as plain functions. The requests run against loads that the test holds open and answers
 * by hand, so that answers can arrive after their key was replaced.
 */
#include "library/store/reading/now_playing_artwork.h"

#include "foundation/task.h"
#include "support/run_task.h"

#include <QTest>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

const QUuid book("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}");
// The same id in the form the keys use: upper case and without braces.
const QString bookText = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");

// A key exists only when the player publishes and its plan belongs to the active book. A fixed
// appearance decides the suffix by itself; the reported darkness counts only for the system
// appearance.
TEST(NowPlayingArtworkKeyTest, KeyFollowsAppearanceAndThePlayersBook)
{
    struct Case {
        const char* name;
        std::optional<QUuid> active;
        std::optional<QUuid> plan;
        bool publishes;
        AppAppearance appearance;
        bool dark;
        std::optional<QString> key;
    };
    const QUuid other = QUuid::createUuid();
    const std::vector<Case> cases = {
        {"system dark", book, book, true, AppAppearance::system, true, bookText + ":dark"},
        {"system light", book, book, true, AppAppearance::system, false, bookText + ":light"},
        {"light wins over a dark report", book, book, true, AppAppearance::light, true, bookText + ":light"},
        {"dark wins over a light report", book, book, true, AppAppearance::dark, false, bookText + ":dark"},
        {"player holds another book", book, other, true, AppAppearance::system, true, std::nullopt},
        {"no plan", book, std::nullopt, true, AppAppearance::system, true, std::nullopt},
        {"no active book", std::nullopt, book, true, AppAppearance::system, true, std::nullopt},
        {"not publishing", book, book, false, AppAppearance::system, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nowPlayingArtworkKeyFor(c.active, c.plan, c.publishes, c.appearance, c.dark), c.key) << c.name;
}

TEST(NowPlayingArtworkTest, CoverlessBookGetsItsTitleAndNoArtwork)
{
    QImage brand(64, 64, QImage::Format_ARGB32);
    brand.fill(Qt::blue);
    // The flag beside the image decides: with true the picture is not used as artwork, although it
    // is a valid one. The title loses its outer spaces.
    const auto coverless = makeNowPlayingArtwork("  Winter Letters ", SharedCoverImage{brand, true});
    EXPECT_EQ(coverless.title, "Winter Letters");
    EXPECT_FALSE(coverless.artwork);
    // Only spaces are left with nothing after trimming, so the fallback title is used.
    EXPECT_EQ(makeNowPlayingArtwork("   ", SharedCoverImage{}).title, "Lumavoce");

    QImage cover(40, 60, QImage::Format_RGB32);
    cover.fill(Qt::red);
    const auto withCover = makeNowPlayingArtwork("Salt", SharedCoverImage{cover, false});
    ASSERT_TRUE(withCover.artwork);
    EXPECT_EQ(withCover.artwork->width, 40);
    EXPECT_EQ(withCover.artwork->height, 60);
    // Decoding the bytes proves that they are a real PNG of the stated size and not just a
    // matching width and height.
    EXPECT_EQ(QImage::fromData(withCover.artwork->imageData, "png").size(), QSize(40, 60));
}

// Loads that finish only when the test says so.
struct HeldLoads {
    struct Load {
        ManagedDocument document;
        // Shared by the waiting load and the test. Filling it lets the load finish, and the load
        // keeps it alive even if the list goes.
        std::shared_ptr<std::optional<SharedCoverImage>> answer;
    };
    std::vector<Load> loads;

    NowPlayingArtworkRequests::Load loader()
    {
        return [this](ManagedDocument document) -> QCoro::Task<SharedCoverImage> {
            auto answer = std::make_shared<std::optional<SharedCoverImage>>();
            // Listed before the first wait, so the test can find and count a load as soon as it
            // has started. The position in `loads` is the order of starting.
            loads.push_back({document, answer});
            while (!answer->has_value()) {
                auto wait = sleepFor(std::chrono::milliseconds(2), CancellationToken());
                co_await wait;
            }
            co_return **answer;
        };
    }
};

// Only the latest key matters. Repeating it starts no load, replacing it makes the earlier load's
// answer void, and a key used before may be requested again once another has taken its place.
TEST(NowPlayingArtworkRequestsTest, OneLoadPerKeyAndReplacedKeysChangeNothing)
{
    HeldLoads held;
    NowPlayingArtworkRequests requests;
    std::vector<QString> applied;
    const auto apply = [&](const QString& label) {
        return [&applied, label](const SharedCoverImage&) { applied.push_back(label); };
    };
    ManagedDocument document;
    document.id = book;

    EXPECT_TRUE(requests.request(bookText + ":light", document, held.loader(), {}, apply("light")));
    EXPECT_FALSE(requests.request(bookText + ":light", document, held.loader(), {}, apply("light again")));
    EXPECT_EQ(held.loads.size(), 1u);

    // Light then dark: the first load's late answer changes nothing.
    EXPECT_TRUE(requests.request(bookText + ":dark", document, held.loader(), {}, apply("dark")));
    EXPECT_EQ(requests.key(), bookText + ":dark");
    ASSERT_EQ(held.loads.size(), 2u);
    *held.loads[0].answer = SharedCoverImage{};
    *held.loads[1].answer = SharedCoverImage{};
    EXPECT_TRUE(QTest::qWaitFor([&] { return !applied.empty(); }));
    // The held loads look for their answer every 2 ms, so this pause gives the replaced load time
    // to finish too. Without it, a late "light" could go unnoticed.
    QTest::qWait(20);
    EXPECT_EQ(applied, std::vector<QString>{"dark"});

    // A load whose book moved on meanwhile is dropped; a reset forgets the key.
    EXPECT_TRUE(requests.request(
        bookText + ":light", document, held.loader(), [] { return false; }, apply("moved")));
    *held.loads[2].answer = SharedCoverImage{};
    // Nothing is expected to happen, so there is no condition to wait for; the pause just outlasts
    // the load's polling before the count is checked.
    QTest::qWait(30);
    EXPECT_EQ(applied.size(), 1u);
    requests.reset();
    EXPECT_FALSE(requests.key());
}

} // namespace
} // namespace lumavoce
