// The import's two heavy steps against their baselines:
//   ImportManagedCopy100MB / CpPlusSha256sum100MB: the managed copy of a 100 MB PDF (one
//     descriptor, streamed SHA-256, fsync) against `cp` followed by `sha256sum` of the copy;
//   WritePlanCache20000Segments / EncodePlan20000Segments: the plan cache write (encoding plus
//     the atomic write) against the encoding alone.

#include "library/import/import_planning.h"

#include "planning/model/reading_plan_json.h"

#include "import_bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace lumavoce;

constexpr qint64 bookBytes = 100 * 1000 * 1000;

// Owns the temporary directory and the 100 MB source PDF in it; both go when the object is
// destroyed.
struct Folders {
    QTemporaryDir data;
    QString sourcePath;

    Folders()
    {
        sourcePath = data.filePath(QStringLiteral("source.pdf"));
        bench::writeGeneratedPDF(sourcePath, bookBytes);
    }
};

// The importer's serial worker wants an application object.
void ensureApplication()
{
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these must
    // be static like the application itself. Later calls do nothing.
    static int argc = 1;
    static char name[] = "bench_import_copy";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// Built on first use and shared, so the large source is generated once. The application is created
// first and, as statics are destroyed in reverse order, outlives the folder.
Folders& folders()
{
    ensureApplication();
    static Folders shared;
    return shared;
}

void ImportManagedCopy100MB(benchmark::State& state)
{
    Folders& f = folders();
    DocumentImporter importer(f.data.filePath(QStringLiteral("Documents")), 104857600);
    for (auto _ : state) {
        // Each round imports the same source under a new UUID.
        auto imported =
            importer.importNow({QUrl::fromLocalFile(f.sourcePath), QUuid::createUuid(), std::nullopt, std::nullopt});
        // Removing the copy is kept off the clock. It also keeps the managed copies from piling
        // up, at 100 MB a round.
        state.PauseTiming();
        if (!imported)
            state.SkipWithError("import failed");
        else
            (void)importer.removeNow(*imported);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bookBytes);
}
BENCHMARK(ImportManagedCopy100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void CpPlusSha256sum100MB(benchmark::State& state)
{
    Folders& f = folders();
    bench::copySyncAndHashWithCoreutils(state, f.sourcePath, f.data.filePath(QStringLiteral("copied.pdf")), bookBytes);
}
// Real time matters here: the work happens in child processes, whose CPU time the benchmark's own
// thread does not show.
BENCHMARK(CpPlusSha256sum100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plan of at least 20000 segments, planned once from generated prose.
const ReadingPlan& bigPlan()
{
    // The lambda runs on the first call only. Both plan benchmarks fetch the plan before their
    // loops, so building it is never timed.
    static const ReadingPlan plan = [] {
        const QUuid id = QUuid::createUuid();
        ExtractedDocument document;
        document.document.id = id;
        document.document.displayName = QStringLiteral("Generated");
        document.document.localURL = QUrl::fromLocalFile(QStringLiteral("/generated.epub"));
        // 2900 pages of 50 sentences make 145000 sentences. The page and sentence numbers keep
        // them distinct.
        for (int p = 0; p < 2900; ++p) {
            SourcePage page;
            page.documentID = id;
            page.pageIndex = p;
            for (int s = 0; s < 50; ++s)
                page.canonicalText +=
                    QStringLiteral("Sentence %1 on page %2 tells a little more of the story. ").arg(s).arg(p);
            // A form feed separates pages and belongs to neither. It must go in before the range
            // is taken: if page 0 has 3000 units, the form feed sits at 3000 and page 1 starts at
            // 3001.
            if (!document.canonicalText.isEmpty())
                document.canonicalText += QChar(0x0C);
            // The start is the length of the book's text so far, so this has to come before the
            // page's text is appended.
            page.globalUTF16Range = SourceRange{document.canonicalText.size(), page.canonicalText.size()};
            document.canonicalText += page.canonicalText;
            document.pages.append(page);
        }
        document.languageMetadata = DocumentLanguageMetadata{{DocumentLanguageTag{QStringLiteral("en")}}, false};
        auto planned = buildReadingPlanForImport(document);
        if (!planned)
            std::fprintf(stderr, "planning failed: %s\n", qPrintable(planned.error().message()));
        // A failed planning yields a default plan rather than stopping the run; the message on
        // stderr and the segments counter show it.
        return planned ? *planned : ReadingPlan{};
    }();
    return plan;
}

void WritePlanCache20000Segments(benchmark::State& state)
{
    const ReadingPlan& plan = bigPlan();
    QTemporaryDir data;
    auto folder = SafeDirectory::openRoot(data.path());
    for (auto _ : state) {
        if (!writeImportPlanCache(*folder, plan))
            state.SkipWithError("write failed");
    }
    state.counters["segments"] = double(plan.segments.size());
}
BENCHMARK(WritePlanCache20000Segments)->Unit(benchmark::kMillisecond)->UseRealTime();

void EncodePlan20000Segments(benchmark::State& state)
{
    const ReadingPlan& plan = bigPlan();
    qint64 size = 0;
    for (auto _ : state) {
        auto bytes = encodeReadingPlan(plan);
        // A failed encoding is recorded as size 0, so the bytes counter reveals it. The counter
        // holds the size from the last round.
        size = bytes ? bytes->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["segments"] = double(plan.segments.size());
    state.counters["bytes"] = double(size);
}
BENCHMARK(EncodePlan20000Segments)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
