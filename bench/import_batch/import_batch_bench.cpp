// An import batch of five small PDFs beside a concurrent 100 MB staging into the same inbox: the
// batch's inbox steps wait on the inbox lock that the staging holds. Reports, per run, the
// longest stall of the GUI thread's event loop (a 1 ms timer's largest gap) and the batch's
// wall time:
//   BatchBesideLargeStaging: max_stall_ms, batch_ms
//   BatchAlone: the same batch with no staging beside it (the baseline).

#include "library/inbox/inbox_adding.h"
#include "app/wiring/default_store_services.h"
#include "library/store/app_store.h"
#include "support/pdf/pdf_test_writer.h"

#include "../import_copy/import_bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>

namespace {
using namespace lumavoce;

constexpr qint64 largeBytes = 100 * 1000 * 1000;
constexpr int batchFiles = 5;

// The index goes into the first line of the page, so the five files differ in content as well as
// in name.
QByteArray smallPDF(int index)
{
    testing::PDFTestDocument document;
    document.pages.push_back(testing::pageWithLines({QStringLiteral("Book %1").arg(index),
                                                     QStringLiteral("The river ran quietly past the old mill."),
                                                     QStringLiteral("Evening came and the lamps were lit.")}));
    return document.build();
}

// Source files are written once, before any run. Each run then opens a new store, starts the
// staging thread if asked, imports the five files while pumping events, and checks the document
// count. The worst stall is the maximum over the runs, the batch time their mean.
void runBatch(benchmark::State& state, bool withStaging)
{
    QTemporaryDir folder;
    const QString picked = folder.filePath(QStringLiteral("picked"));
    QDir().mkpath(picked);
    const QString large = picked + QStringLiteral("/Large.pdf");
    if (withStaging)
        bench::writeGeneratedPDF(large, largeBytes);
    QList<QUrl> urls;
    for (int index = 0; index < batchFiles; ++index) {
        const QString path = picked + QStringLiteral("/Book %1.pdf").arg(index);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(smallPDF(index));
        urls.append(QUrl::fromLocalFile(path));
    }

    double worstStall = 0;
    double batchTotal = 0;
    int run = 0;
    for (auto _ : state) {
        AppStoreOptions options;
        // A fresh root per run (data0, data1, data2) keeps earlier imports out of the document
        // count checked below.
        options.root = folder.filePath(QStringLiteral("data%1").arg(run++));
        QDir().mkpath(*options.root);
        auto opened = AppStore::open(std::make_unique<DefaultStoreServices>(), options);
        if (!opened) {
            state.SkipWithError("store did not open");
            return;
        }
        AppStore& store = **opened;

        std::thread staging;
        // The lambda holds its own copies of the inbox and the path. In the baseline the thread
        // object stays empty, which the joinable test below allows for.
        if (withStaging)
            staging = std::thread([inbox = store.imports().localInbox(), large] {
                (void)inbox::accept(inbox, QUrl::fromLocalFile(large));
            });

        QElapsedTimer clock;
        clock.start();
        // Starting at zero makes the first gap run from the clock's start, so time blocked inside
        // importFiles counts too. Ticks at 1, 2 and 41 ms give a longest gap of 39 ms.
        qint64 lastTick = 0;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        ticker.start(1);

        store.imports().importFiles(urls);
        // Nothing calls exec here, so the ticker and any import events queued for this thread are
        // handled only while this loop runs.
        while (store.isImporting())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // Read before the join, so staging that outlasts the batch adds nothing to its time.
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ticker.stop();
        // A std::thread destroyed while still joinable ends the program, and the staging must
        // finish before its folder is removed.
        if (staging.joinable())
            staging.join();
        if (store.documents().size() != batchFiles)
            state.SkipWithError("the batch did not import every file");
        worstStall = std::max(worstStall, longest / 1e6);
        batchTotal += elapsed;
        // The library wants seconds: 250 ms is passed as 0.25. With UseManualTime this is the
        // reported time, which leaves out opening the store and joining the thread.
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["max_stall_ms"] = worstStall;
    state.counters["batch_ms"] = batchTotal / std::max<double>(1, double(state.iterations()));
}

void BatchBesideLargeStaging(benchmark::State& state)
{
    runBatch(state, true);
}
BENCHMARK(BatchBesideLargeStaging)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BatchAlone(benchmark::State& state)
{
    runBatch(state, false);
}
BENCHMARK(BatchAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The timer and the event processing need an application object, hence a main of its own
    // instead of the library's.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
