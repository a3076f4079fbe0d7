#include "views/desktop_cover_view.h"

#include "foundation/task.h"
#include "library/covers/cover_source.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace lumavoce {
namespace {

// Answers each request only when the test says so.
class HeldCoverSource final : public CoverSource {
public:
    struct Request {
        QUuid id;
        CancellationToken token;
        std::shared_ptr<std::optional<std::optional<QByteArray>>> answer;
    };

    QCoro::Task<std::optional<QByteArray>> loadCover(QUuid id, QUrl, qint64, CancellationToken token) override
    {
        auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
        requests.push_back({id, token, answer});
        while (!answer->has_value()) {
            auto wait = sleepFor(std::chrono::milliseconds(5), CancellationToken());
            co_await wait;
        }
        co_return **answer;
    }

    std::vector<Request> requests;
};

QByteArray redPNG()
{
    QImage image(QSize(40, 60), QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(CoverPlaceholderTest, SizesFollowTheWidth)
{
    struct Case {
        double width, symbol, title;
        bool showsTitle;
    };
    for (const Case& c :
         {Case{80, 16, 7.2, false}, Case{81, 16.2, 7.29, true}, Case{170, 34, 15.3, true}, Case{400, 34, 17, true}}) {
        const auto metrics = CoverPlaceholderMetrics::forWidth(c.width);
        EXPECT_DOUBLE_EQ(metrics.symbolSize, c.symbol) << c.width;
        EXPECT_NEAR(metrics.titleSize, c.title, 1e-9) << c.width;
        EXPECT_EQ(metrics.showsTitle, c.showsTitle) << c.width;
    }
    EXPECT_EQ(DesktopCoverView::placeholderSymbol("a.pdf"), "page-text");
    EXPECT_EQ(DesktopCoverView::placeholderSymbol("a.PDF"), "book-closed");
    EXPECT_EQ(DesktopCoverView::placeholderSymbol("a.epub"), "book-closed");
}

TEST(CoverPlaceholderTest, TitleIsPaintedOnlyAbove80)
{
    // The title's lines sit below the symbol: compare the lower half with and without a title.
    const auto lowerHalfDiffers = [](int width) {
        DesktopCoverView withTitle;
        DesktopCoverView without;
        withTitle.setBook({QUuid(), 1, "a.pdf", "Wide Sargasso Sea"}, {});
        without.setBook({QUuid(), 1, "a.pdf", ""}, {});
        for (DesktopCoverView* view : {&withTitle, &without})
            view->resize(width, width * 3 / 2);
        const QImage a = withTitle.grab().toImage();
        const QImage b = without.grab().toImage();
        const QRect lower(0, a.height() / 2 + 4, a.width(), a.height() / 2 - 4);
        return a.copy(lower) != b.copy(lower);
    };
    EXPECT_FALSE(lowerHalfDiffers(80));
    EXPECT_TRUE(lowerHalfDiffers(81));
}

TEST(CoverViewTest, ShowsTheLoadedCoverAndDropsALateAnswerForAReplacedBook)
{
    HeldCoverSource source;
    DesktopCoverView view(&source);
    view.resize(170, 255);
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    view.setBook({first, 10, "a.pdf", "A"}, QUrl::fromLocalFile("/a.pdf"));
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.requests.size() == 1; }));

    view.setBook({second, 10, "b.pdf", "B"}, QUrl::fromLocalFile("/b.pdf"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.requests.size() == 2; }));
    EXPECT_TRUE(source.requests[0].token.isCancelled());
    EXPECT_FALSE(source.requests[1].token.isCancelled());

    // The replaced book's answer arrives late and changes nothing.
    *source.requests[0].answer = redPNG();
    QTest::qWait(50);
    EXPECT_FALSE(view.hasImage());

    *source.requests[1].answer = redPNG();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.hasImage(); }));

    // The same book again asks nothing new.
    view.setBook({second, 10, "b.pdf", "B, renamed"}, QUrl::fromLocalFile("/b.pdf"));
    QTest::qWait(20);
    EXPECT_EQ(source.requests.size(), 2u);
    EXPECT_TRUE(view.hasImage());
}

} // namespace
} // namespace lumavoce
