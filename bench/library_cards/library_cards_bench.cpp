// The library shelf's book cards against a plain list, one mode per run (time each pair as
// whole processes); both scroll 2,000 books top to bottom in the same 200 painted frames:
//
//   cards  the library screen with 2,000 cards (title, author, a cover image for every book);
//   plain  the same 2,000 titles in a QListView in icon mode on the same grid, without covers.
//
// Run under the offscreen platform (QT_QPA_PLATFORM=offscreen).

#include "support/views/fake_library_store.h"
#include "views/library/desktop_library_view.h"
#include "views/library/library_file_picker.h"

#include "library/covers/cover_source.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <cstring>

namespace {

using namespace lumavoce;

constexpr int books = 2000;
constexpr int frames = 200;
const QSize windowSize(1180, 790);

QString titleOf(int index)
{
    return QStringLiteral("The Lighthouse Keeper, volume %1").arg(index + 1);
}

// Every book has a cover: one 430 × 600 PNG, decoded anew for each card like a real one.
class PngCovers final : public CoverSource {
public:
    PngCovers()
    {
        QImage image(430, 600, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 120));
        QPainter painter(&image);
        painter.fillRect(QRect(30, 60, 370, 140), QColor(230, 220, 200));
        painter.end();
        QBuffer buffer(&m_bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QCoro::Task<std::optional<QByteArray>> loadCover(QUuid, QUrl, qint64, CancellationToken) override
    {
        co_return m_bytes;
    }

private:
    QByteArray m_bytes;
};

class NoPicker final : public LibraryFilePicker {
public:
    void open(QWidget*, std::function<void(const QList<QUrl>&)>) override { }
    bool isOpen() const override { return false; }
};

// Scrolls `bar` from top to bottom in `frames` even steps, painting `window` at each.
void scrollThrough(QWidget& window, QScrollBar& bar)
{
    for (int frame = 0; frame <= frames; ++frame) {
        bar.setValue(int(qint64(bar.maximum()) * frame / frames));
        QApplication::processEvents();
        window.grab();
    }
}

int runCards()
{
    testing::FakeLibraryStore store;
    for (int index = 0; index < books; ++index)
        store.addBook(titleOf(index), index % 3 == 0 ? QStringLiteral("book.pdf") : QStringLiteral("book.epub"), 1000,
                      QStringLiteral("Mara Quill"));
    PngCovers covers;
    DesktopLibraryView view(store, &covers, std::make_unique<NoPicker>());
    view.resize(windowSize);
    view.show();
    QApplication::processEvents();
    QScrollArea* area = nullptr;
    for (QScrollArea* candidate : view.findChildren<QScrollArea*>())
        if (!area || candidate->verticalScrollBar()->maximum() > area->verticalScrollBar()->maximum())
            area = candidate;
    if (!area || area->verticalScrollBar()->maximum() == 0) {
        std::fprintf(stderr, "no scrolling shelf\n");
        return 1;
    }
    scrollThrough(view, *area->verticalScrollBar());
    std::printf("%d px scrolled\n", area->verticalScrollBar()->maximum());
    return 0;
}

int runPlain()
{
    QStringList titles;
    for (int index = 0; index < books; ++index)
        titles << titleOf(index);
    QStringListModel model(titles);
    QListView list;
    list.setViewMode(QListView::IconMode);
    list.setMovement(QListView::Static);
    list.setResizeMode(QListView::Adjust);
    list.setUniformItemSizes(true);
    list.setGridSize(QSize(220, 300));
    list.setModel(&model);
    list.resize(windowSize);
    list.show();
    QApplication::processEvents();
    scrollThrough(list, *list.verticalScrollBar());
    std::printf("%d px scrolled\n", list.verticalScrollBar()->maximum());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "cards") == 0)
        return runCards();
    if (std::strcmp(mode, "plain") == 0)
        return runPlain();
    std::fprintf(stderr, "usage: bench_library_cards cards|plain\n");
    return 2;
}
