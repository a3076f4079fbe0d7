// Saving one record and reloading a 5,000-book library, each against the bare SQL that does the
// same work on the same file.

#include "app/wiring/default_store_services.h"
#include "library/store/app_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace lumavoce {
namespace {

// Times saving one changed record and reloading the whole library through AppStore, each beside
// plain SQL on the same database file. A Library fills a temporary folder through ModelContext,
// then opens it twice, as an AppStore and as a bare SQLite connection. Each benchmark builds its
// own Library before its timed loop, so set-up is not measured. The connection name is fixed, so
// only one Library may be alive at a time.
constexpr int libraryBooks = 5000;

struct Library {
    // Declared before store so that it is destroyed after it: the folder is deleted only once the
    // store is gone.
    QTemporaryDir dir;
    std::unique_ptr<AppStore> store;
    QString bareConnection = QStringLiteral("bench.bare");

    explicit Library(int books)
    {
        {
            // The enclosing block ends this context's life before AppStore opens the same folder.
            auto context = ModelContext::open(dir.path());
            for (int number = 0; number < books; ++number) {
                const QUuid id = QUuid::createUuid();
                auto record = std::make_unique<DocumentRecord>(
                    id, QStringLiteral("Book number %1").arg(number),
                    id.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".pdf"),
                    QDateTime::fromMSecsSinceEpoch(1700000000000 + number * 1000LL, Qt::UTC), 100000 + number);
                record->setAuthor(QStringLiteral("Author %1").arg(number % 97));
                (void)(*context)->insert(std::move(record));
            }
            (void)(*context)->save();
        }
        AppStoreOptions options;
        options.root = dir.path();
        store = std::move(*AppStore::open(std::make_unique<DefaultStoreServices>(), std::move(options)));
        QSqlDatabase bare = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), bareConnection);
        bare.setDatabaseName(dir.filePath(ModelContext::storeFileName));
        bare.open();
    }

    ~Library()
    {
        // The handle returned here dies with the statement, as Qt wants no live copy of a
        // connection when removeDatabase runs. The benchmarks declare their own handles and
        // queries after the Library, so those are gone by now too.
        QSqlDatabase::database(bareConnection).close();
        QSqlDatabase::removeDatabase(bareConnection);
    }
};

void BM_SaveOneRecord(benchmark::State& state)
{
    Library library(libraryBooks);
    DocumentRecord* record = library.store->documents().first();
    qint64 index = 0;
    for (auto _ : state) {
        // A new index on each pass gives save() a real change to write; the offset follows it,
        // 0.25 for index 1 and 0.5 for index 2.
        record->setSegmentIndex(++index);
        record->setSegmentOffset(double(index) / 4);
        auto saved = library.store->context().save();
        benchmark::DoNotOptimize(saved.hasValue());
    }
}
BENCHMARK(BM_SaveOneRecord)->Unit(benchmark::kMicrosecond);

void BM_BareUpdateTransaction(benchmark::State& state)
{
    Library library(libraryBooks);
    // QUuid prints lower case, while SQLite compares text by case unless told otherwise; an id in
    // the wrong case would match no row and leave the update with nothing to do.
    const QString id = library.store->documents().first()->id().toString(QUuid::WithoutBraces).toUpper();
    QSqlDatabase bare = QSqlDatabase::database(library.bareConnection);
    QSqlQuery update(bare);
    update.prepare(QStringLiteral("UPDATE DocumentRecord SET segmentIndex = ?, segmentOffset = ? WHERE id = ?"));
    qint64 index = 0;
    for (auto _ : state) {
        bare.transaction();
        ++index;
        update.addBindValue(index);
        update.addBindValue(double(index) / 4);
        update.addBindValue(id);
        update.exec();
        // Resets the statement but keeps it prepared, so it is no longer active at the commit and
        // the next pass can bind again from the first placeholder.
        update.finish();
        benchmark::DoNotOptimize(bare.commit());
    }
}
BENCHMARK(BM_BareUpdateTransaction)->Unit(benchmark::kMicrosecond);

void BM_ReloadDocuments(benchmark::State& state)
{
    Library library(libraryBooks);
    for (auto _ : state) {
        auto reloaded = library.store->reloadDocuments();
        benchmark::DoNotOptimize(reloaded.hasValue());
    }
}
BENCHMARK(BM_ReloadDocuments)->Unit(benchmark::kMillisecond);

void BM_BareSelectAllRows(benchmark::State& state)
{
    Library library(libraryBooks);
    QSqlDatabase bare = QSqlDatabase::database(library.bareConnection);
    for (auto _ : state) {
        QSqlQuery query(bare);
        // Lets the driver drop rows already passed instead of caching them for backward steps.
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT * FROM DocumentRecord"));
        qint64 sum = 0;
        while (query.next())
            for (int column = 0; column < 20; ++column)
                sum += query.value(column).isNull() ? 0 : 1;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareSelectAllRows)->Unit(benchmark::kMillisecond);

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
