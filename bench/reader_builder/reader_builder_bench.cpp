// Building the reader presentation of a 1000-page PDF (every open compares every page with the
// plan and reads each page's layout again), against extracting the same PDF. Peak memory: run
// one case alone under /usr/bin/time -v (--benchmark_filter=buildPresentation).

#include "documents/pdf/pdf_extractor.h"
#include "planning/builder/reading_planner.h"
#include "reader/builder/document_presentation_builder.h"
#include "support/pdf/pdf_test_writer.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace lumavoce {
namespace {

// Keeps the temporary folder together with the document, whose localURL points into it. The folder
// is deleted with this object, so it has to live as long as anything reads the document.
struct Book {
    QTemporaryDir folder;
    ManagedDocument document;
    std::optional<ReadingPlan> plan;
};

// Generates the PDF, writes it, extracts it and plans it on the first call. Later calls get the
// same book, so both benchmarks read one file.
Book& book()
{
    static Book instance = [] {
        Book made;
        testing::PDFTestDocument pdf;
        for (int p = 0; p < 1000; ++p) {
            testing::PDFTestPage page;
            // The numbers after the text are the position and the type size. Vertical positions
            // count up from the bottom of the page: the heading is at 730, the 45 lines go from
            // 700 down to 106, and the page number is at 40.
            page.runs.push_back({QStringLiteral("Chapter %1").arg(p + 1), 72, 730, 16});
            for (int line = 0; line < 45; ++line)
                page.runs.push_back(
                    {QStringLiteral("This is line %1 of page %2, a line of ordinary prose to read aloud.")
                         .arg(line + 1)
                         .arg(p + 1),
                     72, 700.0 - 13.5 * line, 10.5});
            page.runs.push_back({QString::number(p + 1), 300, 40, 9});
            pdf.pages.push_back(page);
        }
        made.document.id = QUuid::createUuid();
        made.document.displayName = QStringLiteral("Generated");
        const QString path = made.folder.filePath(made.document.id.toString(QUuid::WithoutBraces) + ".pdf");
        QFile file(path);
        const QByteArray bytes = pdf.build();
        // A short write counts as a failure too, so a cut-off file is never measured.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the book");
        // Closing flushes the buffered bytes. The extractor opens the file by its path and could
        // otherwise find it incomplete.
        file.close();
        made.document.localURL = QUrl::fromLocalFile(path);
        made.document.fileSizeBytes = bytes.size();
        auto extracted = PDFExtractor().extract(made.document);
        if (!extracted)
            qFatal("extraction failed");
        auto plan = ReadingPlanner{}.makePlan(*extracted);
        if (!plan)
            qFatal("planning failed: %s", qPrintable(plan.error().message()));
        // Failures above end the process through qFatal, so the benchmarks can use the plan
        // without checking it.
        made.plan = std::move(*plan);
        return made;
    }();
    return instance;
}

void buildPresentation(benchmark::State& state)
{
    // Fetched before the loop, which keeps the generation of the book out of the measured time.
    Book& generated = book();
    const DocumentPresentationBuilder builder;
    qsizetype blocks = 0;
    for (auto _ : state) {
        auto built = builder.buildNow(generated.document, *generated.plan);
        if (!built) {
            // Leaves at once, so a failed build reports no counters.
            state.SkipWithError(built.error().message().toStdString().c_str());
            return;
        }
        blocks = built->blocks.size();
        benchmark::DoNotOptimize(built);
    }
    state.counters["blocks"] = double(blocks);
    state.counters["segments"] = double(generated.plan->segments.size());
}

void extractPDF(benchmark::State& state)
{
    Book& generated = book();
    const PDFExtractor extractor;
    for (auto _ : state) {
        auto extracted = extractor.extract(generated.document);
        benchmark::DoNotOptimize(extracted);
    }
}

BENCHMARK(buildPresentation)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(extractPDF)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace lumavoce
