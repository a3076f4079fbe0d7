// The PDF layer on a dense page: text, character boxes and one selection per visual line,
// as extraction asks for them; and a whole generated 500-page book against pdftotext.
//
//   bench_pdf_layer                       Google Benchmark figures per page
//   bench_pdf_layer --compare-pdftotext   layer vs pdftotext on the same 500-page file

#include "documents/pdf/pdf_page_quality.h"
#include "platform/pdf/pdf_document.h"
#include "support/pdf/pdf_test_writer.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

// Stacks the lines downwards from y 3960 in steps of 9.5. With 400 lines the last sits at 3960 -
// 9.5 * 399 = 169.5; from index 417 on, y would be negative and fall below the media box.
PDFTestPage densePage(int lines)
{
    PDFTestPage page;
    page.mediaBox = {0, 0, 612, 4000};
    for (int i = 0; i < lines; ++i)
        page.runs.push_back(
            {QStringLiteral("Line %1 of a dense page with words enough to fill it").arg(i), 36, 3960.0 - 9.5 * i, 8});
    return page;
}

// Line numbers restart on each page, so every page of the book has the same content.
QByteArray book(int pages, int linesPerPage)
{
    PDFTestDocument document;
    for (int i = 0; i < pages; ++i)
        document.pages.push_back(densePage(linesPerPage));
    return document.build();
}

// What extraction asks of one page: text, boxes, each line's bounds and text.
qsizetype walkPage(const PDFPage& page)
{
    qsizetype work = page.text().size() + qsizetype(page.characterBoxes().size());
    for (const PDFSelection& line : page.selection(page.cropBox()).byLine()) {
        const std::optional<PDFRect> bounds = line.bounds();
        // Folding each result into one sum, which the callers consume or print, keeps the compiler
        // from dropping the calls as unused.
        work += line.text().size() + (bounds ? 1 : 0);
    }
    return work;
}

void BM_DensePageTextBoxesAndLines(benchmark::State& state)
{
    // Built before the loop, so generating the PDF is not timed.
    const QByteArray bytes = book(1, 400);
    for (auto _ : state) {
        // Reopened in each iteration, so the figure includes opening the document as well as
        // walking its page.
        const std::optional<PDFDocument> document = PDFDocument::open(bytes);
        benchmark::DoNotOptimize(walkPage(*document->page(0)));
    }
}
BENCHMARK(BM_DensePageTextBoxesAndLines)->Unit(benchmark::kMillisecond);

void BM_DensePageQuality(benchmark::State& state)
{
    const QByteArray bytes = book(1, 400);
    for (auto _ : state) {
        const std::optional<PDFDocument> document = PDFDocument::open(bytes);
        const PDFPage page = *document->page(0);
        // The page's text is extracted inside the timed loop too, so this measures opening,
        // extraction and scoring together.
        benchmark::DoNotOptimize(assessPageQuality(page, page.text(), 0).score);
    }
}
BENCHMARK(BM_DensePageQuality)->Unit(benchmark::kMillisecond);

int compareWithPdftotext()
{
    const QByteArray bytes = book(500, 60);
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    // Closing flushes Qt's write buffer; pdftotext opens the file by path and must find all of it.
    file.close();

    QElapsedTimer timer;
    timer.start();
    // The layer reads from memory within this process, while pdftotext's time also covers process
    // start, reading the file and writing its output.
    const std::optional<PDFDocument> document = PDFDocument::open(bytes);
    qsizetype work = 0;
    for (int i = 0; i < document->pageCount(); ++i)
        work += walkPage(*document->page(i));
    const qint64 layerMs = timer.elapsed();

    timer.restart();
    QProcess pdftotext;
    pdftotext.start("pdftotext", {path, dir.filePath("book.txt")});
    // False if the program could not start or ran longer than ten minutes.
    if (!pdftotext.waitForFinished(600000))
        return 1;
    const qint64 popplerMs = timer.elapsed();
    // A ratio above 1 means the layer was slower: 3000 ms against 2000 ms prints 1.50. A zero
    // pdftotext time prints 0.00 instead of dividing by it.
    std::printf("500 pages x 60 lines (%lld bytes): layer %lld ms (text, boxes, line selections; work %lld), "
                "pdftotext %lld ms, ratio %.2f\n",
                static_cast<long long>(bytes.size()), static_cast<long long>(layerMs), static_cast<long long>(work),
                static_cast<long long>(popplerMs), popplerMs > 0 ? double(layerMs) / double(popplerMs) : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before Google Benchmark sees the arguments, so the comparison runs alone and its
    // result becomes the exit code.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compare-pdftotext") == 0)
            return compareWithPdftotext();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
