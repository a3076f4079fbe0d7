// Find in book on a book of 3 million UTF-16 units, one mode per run:
//
//   panel  QUERY   the reader's search task: a request, the 0.18 s typing pause, the index build
//                  and the search on the thread pool, the results applied on the GUI thread;
//   opened QUERY   the first search after the book opens, as a listener makes it: the book's
//                  presentation arrives, a second later the request; the index was built when
//                  the book opened, so the run after the typing pause only searches;
//   direct QUERY   the same build and search called directly on the main thread.
//
// QUERY is "limit" (a word that reaches the 200-match limit) or "none" (a word that never
// matches, so the whole text is searched). Each run prints the matches, the wall time to the
// results and the CPU time the main (GUI) thread spent, in milliseconds. Time whole runs with
// /usr/bin/time -v or a process timer, mode against mode.

#include "views/reader/desktop_find_search.h"
#include "views/reader/desktop_reader_view.h"
#include "support/views/fake_store_model.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

using namespace lumavoce;

constexpr qsizetype totalUnits = 3'000'000;

std::shared_ptr<const ReaderPresentation> book()
{
    const QString paragraph = QStringLiteral(
        "The keeper climbed the stairs at dusk, trimmed the wick and watched the boats come home past the reef; "
        "his daughter counted them aloud, one by one, until the harbour was full.");
    auto presentation = std::make_shared<ReaderPresentation>();
    presentation->documentID = QUuid::createUuid();
    qsizetype units = 0;
    for (qint64 index = 0; units < totalUnits; ++index) {
        ReaderBlock block;
        block.id = QStringLiteral("block-%1").arg(index);
        block.pageIndex = index / 20;
        block.text = paragraph;
        block.startSegmentIndex = index;
        block.endSegmentIndex = index;
        units += paragraph.size() + 1;
        presentation->blocks.append(block);
    }
    ReaderChapter chapter;
    chapter.title = QStringLiteral("Whole book");
    chapter.endSegmentIndex = presentation->blocks.size() - 1;
    presentation->chapters = {chapter};
    return presentation;
}

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

void report(qsizetype matches, qint64 wallMilliseconds, double guiMilliseconds)
{
    std::printf("matches %lld, to results %lld ms, main thread %.1f ms\n", static_cast<long long>(matches),
                static_cast<long long>(wallMilliseconds), guiMilliseconds);
}

int runPanel(const QString& query)
{
    FakeStoreModel store;
    const auto presentation = book();
    const ActiveBook active{presentation->documentID, QStringLiteral("Bench"), std::nullopt};
    store.setActiveBook(active);
    store.setReaderPresentation(presentation);
    DesktopReaderView state;
    DesktopFindSearch search(state, store);
    QElapsedTimer wall;
    const double cpuStart = threadCpuMilliseconds();
    wall.start();
    search.setRequest(desktopBookSearchRequest(active.id, presentation->documentID, true, query));
    while (state.searching)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    report(state.results.matches.size(), wall.elapsed(), threadCpuMilliseconds() - cpuStart);
    return state.searchFailed ? 1 : 0;
}

int runOpened(const QString& query)
{
    FakeStoreModel store;
    const auto presentation = book();
    const ActiveBook active{presentation->documentID, QStringLiteral("Bench"), std::nullopt};
    DesktopReaderView state;
    DesktopFindSearch search(state, store);
    store.setActiveBook(active);
    store.setReaderPresentation(presentation);
    QElapsedTimer opened;
    opened.start();
    while (opened.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QElapsedTimer wall;
    const double cpuStart = threadCpuMilliseconds();
    wall.start();
    search.setRequest(desktopBookSearchRequest(active.id, presentation->documentID, true, query));
    while (state.searching)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 elapsed = wall.elapsed();
    report(state.results.matches.size(), elapsed, threadCpuMilliseconds() - cpuStart);
    std::printf("after the typing pause %lld ms\n",
                static_cast<long long>(elapsed - DesktopFindSearch::typingPause.count()));
    return state.searchFailed ? 1 : 0;
}

int runDirect(const QString& query)
{
    const auto presentation = book();
    QElapsedTimer wall;
    const double cpuStart = threadCpuMilliseconds();
    wall.start();
    const auto results = desktopBookSearch(*presentation, query, CancellationToken());
    report(results ? results->matches.size() : -1, wall.elapsed(), threadCpuMilliseconds() - cpuStart);
    return results ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_reader_find panel|opened|direct limit|none\n");
        return 2;
    }
    const QString query = std::strcmp(argv[2], "limit") == 0 ? QStringLiteral("harbour") : QStringLiteral("lighthouse");
    if (std::strcmp(argv[1], "panel") == 0)
        return runPanel(query);
    if (std::strcmp(argv[1], "opened") == 0)
        return runOpened(query);
    if (std::strcmp(argv[1], "direct") == 0)
        return runDirect(query);
    std::fprintf(stderr, "usage: bench_reader_find panel|opened|direct limit|none\n");
    return 2;
}
