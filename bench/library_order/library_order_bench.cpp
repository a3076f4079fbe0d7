// Listing a 5,000-book library on a one-letter search, in title and in manual order (it runs on
// every keystroke), against sorting the same titles with a bare QCollator.

#include "library/model/document_record.h"
#include "library/order/library_order.h"

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <vector>

namespace lumavoce {
namespace {

// Builds one in-memory library of generated records and times filteredSortedLibrary over it in
// title and in manual order, with a bare collator sort of the same titles as the yardstick. The
// three benchmarks read one shared Library through library(), which builds it on the first call,
// before that benchmark's timed loop, and hands it out as const. main sets up the Qt application
// first, then lets the benchmark runner call them.
constexpr int libraryBooks = 5000;

struct Library {
    // Owns what records points to. The plain pointers stay valid while this vector grows, because
    // moving a unique_ptr leaves its object where it is.
    std::vector<std::unique_ptr<DocumentRecord>> owned;
    QList<DocumentRecord*> records;
    QList<QUuid> manualOrder;
    QStringList titles;

    Library()
    {
        const QStringList words{QStringLiteral("River"),  QStringLiteral("Stone"), QStringLiteral("Garden"),
                                QStringLiteral("Winter"), QStringLiteral("Light"), QStringLiteral("Harbour")};
        const QDateTime base = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
        for (int number = 0; number < libraryBooks; ++number) {
            // The two words cycle at different rates, so titles do not arrive sorted: number 8
            // gives words[2] and words[1], "Garden Stone 8".
            const QString title = words[number % words.size()] + u' ' + words[(number / 7) % words.size()]
                + QStringLiteral(" %1").arg(number);
            auto record = std::make_unique<DocumentRecord>(QUuid::createUuid(), title, QStringLiteral("x.pdf"),
                                                           base.addSecs(number * 60), 1);
            record->setAuthor(QStringLiteral("Author %1").arg(number % 131));
            records.append(record.get());
            if (number % 3 == 0)
                manualOrder.append(record->id());
            titles.append(title);
            owned.push_back(std::move(record));
        }
        // Only books 0, 3 ... 4998 have a manual place, 1,667 of the 5,000; reversed, book 4998
        // comes first, against the order of records.
        std::reverse(manualOrder.begin(), manualOrder.end());
    }
};

const Library& library()
{
    static const Library shared;
    return shared;
}

void BM_FilteredSortedLibraryTitle(benchmark::State& state)
{
    const Library& books = library();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            filteredSortedLibrary(books.records, LibrarySortOrder::title, QStringLiteral("r"), books.manualOrder));
}
BENCHMARK(BM_FilteredSortedLibraryTitle)->Unit(benchmark::kMillisecond);

void BM_FilteredSortedLibraryManual(benchmark::State& state)
{
    const Library& books = library();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            filteredSortedLibrary(books.records, LibrarySortOrder::manual, QStringLiteral("r"), books.manualOrder));
}
BENCHMARK(BM_FilteredSortedLibraryManual)->Unit(benchmark::kMillisecond);

void BM_BareCollatorSortOfTitles(benchmark::State& state)
{
    const Library& books = library();
    for (auto _ : state) {
        QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // begin() detaches this shared copy, so books.titles stays unsorted for the next pass; the
        // copying is timed along with the sort.
        QStringList titles = books.titles;
        std::sort(titles.begin(), titles.end(), collator);
        benchmark::DoNotOptimize(titles);
    }
}
BENCHMARK(BM_BareCollatorSortOfTitles)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumavoce

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
