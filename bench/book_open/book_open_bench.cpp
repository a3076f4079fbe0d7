// The first opening of a PDF book whose plan is cached, as the library does it: the cache read
// and decoded, the plan validated, the reader's presentation built from the layout the import
// kept of its pages (paragraph gaps, type and colours) and the first page's blocks at hand. The
// book is imported first, untimed: a managed copy, its plan cache and its kept layout in a
// temporary data folder.
//
//   bench_book_open <file.pdf> [--no-anchor] [--workers N] [--from-pages]
//
// prints the time of each step and the whole opening as a ratio of `pdftotext FILE /dev/null`
// on the same file, run in the same call. --workers sets the threads of validation and of the
// presentation (default: the processors, at most 8); --from-pages builds the presentation from
// the pages instead, as a book without a kept layout opens.

#include "documents/pdf/pdf_extractor.h"
#include "foundation/safe_file.h"
#include "planning/builder/reading_planner.h"
#include "planning/model/reading_plan_cache.h"
#include "planning/validation/reading_plan_validation.h"
#include "reader/builder/document_presentation_builder.h"
#include "reader/builder/pdf_layout_cache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

#include "../anchor/anchor_command.h"

using namespace lumavoce;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: bench_book_open <file.pdf> [--no-anchor] [--workers N]\n");
    return 2;
}

// The managed copy, its plan cache and its kept layout, as an import leaves them.
std::optional<ManagedDocument> import(const QString& source, const SafeDirectory& folder)
{
    ManagedDocument document;
    document.id = QUuid::createUuid();
    document.displayName = QFileInfo(source).fileName();
    const QString copy = folder.path() + u'/' + document.id.toString(QUuid::WithoutBraces) + QStringLiteral(".pdf");
    if (!QFile::copy(source, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return std::nullopt;
    }
    document.localURL = QUrl::fromLocalFile(copy);
    document.fileSizeBytes = QFileInfo(copy).size();
    auto extracted = PDFExtractor().extract(document, {});
    if (!extracted) {
        std::fprintf(stderr, "extraction failed: %s\n", qPrintable(message(extracted.error())));
        return std::nullopt;
    }
    auto plan = ReadingPlanner().makePlan(*extracted);
    if (!plan) {
        std::fprintf(stderr, "planning failed: %s\n", qPrintable(plan.error().message()));
        return std::nullopt;
    }
    if (auto written = writeReadingPlanCache(folder, *plan); !written) {
        std::fprintf(stderr, "%s\n", qPrintable(written.error().message()));
        return std::nullopt;
    }
    if (auto built = DocumentPresentationBuilder().buildNow(document, *plan, {}, folder.path()); !built) {
        const DocumentPresentationError* error = built.error().presentationError();
        std::fprintf(stderr, "presentation failed: %s (kind %d, page %lld, %s)\n", qPrintable(built.error().message()),
                     error ? int(error->kind) : -1, error ? static_cast<long long>(error->pageIndex) : -1LL,
                     error ? qPrintable(error->reason) : "");
        return std::nullopt;
    }
    auto layout = folder.itemAttributes(pdfLayoutCacheFileName(document.id));
    if (!layout || !*layout) {
        std::fprintf(stderr, "no layout kept\n");
        return std::nullopt;
    }
    std::printf("%lld pages, %lld segments, layout kept in %lld bytes\n",
                static_cast<long long>(plan->sourcePages.size()), static_cast<long long>(plan->segments.size()),
                static_cast<long long>((*layout)->size));
    return document;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const bool withAnchor = !arguments.removeOne(QStringLiteral("--no-anchor"));
    const bool fromPages = arguments.removeOne(QStringLiteral("--from-pages"));
    int workers = 0;
    if (const qsizetype at = arguments.indexOf(QLatin1String("--workers")); at >= 0) {
        workers = at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : 0;
        if (workers < 1)
            return usage();
        arguments.remove(at, 2);
    }
    if (arguments.size() != 1)
        return usage();

    QTemporaryDir data;
    auto folder = SafeDirectory::openRoot(data.path());
    if (!folder)
        return 1;
    const std::optional<ManagedDocument> document = import(arguments[0], *folder);
    if (!document)
        return 1;

    ReadingPlanner planner;
    DocumentPresentationBuilder::Configuration configuration;
    if (workers > 0) {
        planner.configuration.workers = workers;
        configuration.workers = workers;
    }
    const DocumentPresentationBuilder builder(configuration);

    QElapsedTimer timer;
    timer.start();
    auto plan = readReadingPlanCache(*folder, document->id);
    if (!plan) {
        std::fprintf(stderr, "%s\n", qPrintable(plan.error().message()));
        return 1;
    }
    const qint64 decoded = timer.nsecsElapsed();
    if (auto valid = validateReadingPlan(*plan, planner.parallelOptions()); !valid) {
        std::fprintf(stderr, "%s\n", qPrintable(valid.error().message()));
        return 1;
    }
    const qint64 validated = timer.nsecsElapsed();
    auto presentation = builder.buildNow(*document, *plan, {}, fromPages ? QString() : folder->path());
    if (!presentation) {
        std::fprintf(stderr, "presentation failed: %s\n", qPrintable(presentation.error().message()));
        return 1;
    }
    // The reader shows the blocks of the first page.
    qsizetype firstPageBlocks = 0;
    for (const ReaderBlock& block : presentation->blocks)
        firstPageBlocks += block.pageIndex == presentation->blocks.constFirst().pageIndex ? 1 : 0;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("cache read and decoded %.3f s, validated %.3f s, presentation %s %.3f s (%lld blocks, %lld on the "
                "first page)\n",
                double(decoded) / 1e9, double(validated - decoded) / 1e9, fromPages ? "from pages" : "from kept layout",
                seconds - double(validated) / 1e9, static_cast<long long>(presentation->blocks.size()),
                static_cast<long long>(firstPageBlocks));
    if (withAnchor)
        bench::printAnchorRatio("opening", seconds, QStringLiteral("pdftotext"),
                                {arguments[0], QStringLiteral("/dev/null")});
    else
        std::printf("opening %.3f s\n", seconds);
    return 0;
}
