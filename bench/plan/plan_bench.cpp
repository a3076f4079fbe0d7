// Extracts one PDF or EPUB file, plans it and prints its pages, segments, skips and warnings with
// the time of extraction and of each planning stage.
//
//   bench_plan <file.pdf|file.epub> [repeats]   plans the extracted document `repeats` times
//                                               (default 1) and prints the fastest run
//   bench_plan --generated <pages> [repeats]    plans a document of prose pages made in memory
//                                               (running header, page number), no extraction
//
// Peak memory: run it under /usr/bin/time -v. Books to measure can be written by bench_extract
// (--generate-pdf, --generate-epub).

#include "documents/extraction/document_extractor.h"
#include "documents/extraction/epub_extractor_worker.h"
#include "planning/builder/reading_planner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMap>
#include <QUuid>

#include <cstdio>

using namespace lumavoce;

namespace {

double milliseconds(std::chrono::nanoseconds duration)
{
    return double(duration.count()) / 1e6;
}

std::optional<ExtractedDocument> extract(const QString& path)
{
    ManagedDocument document;
    document.id = QUuid::createUuid();
    document.displayName = QFileInfo(path).fileName();
    document.localURL = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    document.fileSizeBytes = QFileInfo(path).size();
    EPUBExtractorWorker epub;
    DocumentExtractor extractor(std::make_shared<PDFExtractor>(), epub.publicationSource());
    QElapsedTimer timer;
    timer.start();
    std::optional<Result<ExtractedDocument, DocumentExtractionError>> outcome;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<void> {
        auto task = extractor.extract(document);
        outcome.emplace(co_await std::move(task));
        loop.quit();
    };
    auto driver = run();
    if (!outcome)
        loop.exec();
    if (!*outcome) {
        std::printf("extraction refused after %lld ms: %s\n", static_cast<long long>(timer.elapsed()),
                    qPrintable(message(outcome->error())));
        return std::nullopt;
    }
    std::printf("extraction %lld ms\n", static_cast<long long>(timer.elapsed()));
    return outcome->value();
}

ExtractedDocument generated(int pageCount)
{
    ExtractedDocument document;
    document.document.id = QUuid::createUuid();
    document.document.localURL = QUrl::fromLocalFile(document.document.id.toString(QUuid::WithoutBraces) + ".pdf");
    for (int p = 0; p < pageCount; ++p) {
        QString text = QStringLiteral("THE QUIET HARBOUR\n");
        if (p % 20 == 0)
            text += QStringLiteral("Chapter %1\n").arg(p / 20 + 1);
        for (int line = 0; line < 40; ++line) {
            text += QStringLiteral("Line %1 of page %2 tells how Mr. Hale kept the light, and how the boats came in")
                        .arg(line + 1)
                        .arg(p + 1);
            text += line % 5 == 4 ? QStringLiteral(".\n\n") : QStringLiteral("\n");
        }
        text += QString::number(p + 1);
        SourcePage page;
        page.documentID = document.document.id;
        page.pageIndex = p;
        if (!document.canonicalText.isEmpty())
            document.canonicalText += pageSeparator;
        page.globalUTF16Range = SourceRange{document.canonicalText.size(), text.size()};
        page.canonicalText = text;
        document.canonicalText += text;
        document.pages.append(page);
    }
    return document;
}

int plan(const ExtractedDocument& document, int repeats)
{
    std::optional<PlanningStageTimes> fastest;
    std::chrono::nanoseconds fastestTotal = std::chrono::nanoseconds::max();
    std::optional<ReadingPlan> plan;
    for (int run = 0; run < std::max(1, repeats); ++run) {
        PlanningStageTimes times;
        const auto start = std::chrono::steady_clock::now();
        auto result = ReadingPlanner{}.makePlan(document, &times);
        const auto total = std::chrono::steady_clock::now() - start;
        if (!result) {
            std::printf("planning failed: %s\n", qPrintable(result.error().message()));
            return 1;
        }
        if (total < fastestTotal) {
            fastestTotal = total;
            fastest = times;
        }
        plan = std::move(*result);
    }

    QMap<QString, qint64> skipsByReason;
    for (const SkippedSource& skip : plan->skips)
        ++skipsByReason[jsonName(skip.reason)];
    std::printf("pages %lld, segments %lld, skips %lld, warnings %lld\n",
                static_cast<long long>(plan->sourcePages.size()), static_cast<long long>(plan->segments.size()),
                static_cast<long long>(plan->skips.size()), static_cast<long long>(plan->warnings.size()));
    for (auto it = skipsByReason.cbegin(); it != skipsByReason.cend(); ++it)
        std::printf("  skipped %s: %lld\n", qPrintable(it.key()), static_cast<long long>(it.value()));
    const PlanningStageTimes& t = *fastest;
    std::printf("planning %.1f ms (fastest of %d)\n", milliseconds(fastestTotal), std::max(1, repeats));
    const std::pair<const char*, std::chrono::nanoseconds> stages[] = {
        {"lines", t.lines},           {"furniture", t.furniture},         {"page checks", t.pageChecks},
        {"blocks", t.blocks},         {"sentences", t.sentences},         {"preparation", t.preparation},
        {"continuations", t.continuations}, {"validation", t.validation},
    };
    for (const auto& [name, duration] : stages)
        std::printf("  %-14s %9.1f ms\n", name, milliseconds(duration));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int repeats = arguments.size() >= 3 && arguments[1] != QLatin1String("--generated") ? arguments[2].toInt()
                        : arguments.size() >= 4                                              ? arguments[3].toInt()
                                                                                               : 1;
    if (arguments.size() >= 3 && arguments[1] == QLatin1String("--generated"))
        return plan(generated(arguments[2].toInt()), repeats);
    if (arguments.size() >= 2 && !arguments[1].startsWith(QLatin1String("--"))) {
        const std::optional<ExtractedDocument> document = extract(arguments[1]);
        return document ? plan(*document, repeats) : 1;
    }
    std::fprintf(stderr, "usage: bench_plan <file.pdf|file.epub> [repeats] | --generated <pages> [repeats]\n");
    return 2;
}
