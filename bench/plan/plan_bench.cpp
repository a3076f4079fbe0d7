// Extracts one PDF or EPUB file, plans it and prints its pages, segments, skips and warnings with
// the time of extraction and of each planning stage.
//
//   bench_plan <file.pdf|file.epub> [repeats]   plans the extracted document `repeats` times
//                                               (default 1) and prints the fastest run
//   bench_plan --generated <pages> [repeats]    plans a document of prose pages made in memory
//                                               (running header, page number), no extraction
//   ... --json <out.json>                       also writes {"document": the extracted document,
//                                               "plan": the plan as the cache stores it} to out
//   ... --cache <folder>                        also writes the plan's cache file into folder,
//                                               as the library keeps it (open it with
//                                               bench_plan_cache_open open <folder> <id>)
//   ... --pdf-workers <n>                       reads a PDF's pages on at most n threads
//   ... --workers <n>                           plans on n worker threads (default: the
//                                               planner's own choice)
//   ... --epub-workers <n>                      reads an EPUB's spine documents on at most n threads
//
// A refused file prints the error's case and payload beside its message.
//
// A PDF is then converted by `pdftotext FILE /dev/null`, an EPUB unpacked by `unzip -p`, and the
// time of extraction and planning (and, for a PDF, this process's peak memory) printed as ratios
// of the anchor's (its time is a whole process's, ours is not: for whole-process figures time
// both from outside, with --no-anchor).
//
// Peak memory: run it under /usr/bin/time -v. Books to measure can be written by bench_extract
// (--generate-pdf, --generate-code-pdf, --generate-epub, --generate-epub-files).

#include "documents/extraction/document_extractor.h"
#include "documents/extraction/epub_extractor_worker.h"
#include "documents/document_json.h"
#include "foundation/safe_file.h"
#include "planning/builder/reading_planner.h"
#include "planning/model/reading_plan_cache.h"
#include "planning/model/reading_plan_json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QUuid>

#include <cstdio>

#include "../anchor/anchor_command.h"
#include "../extraction_workers/extraction_workers.h"

using namespace lumavoce;

namespace {

// The extractors' thread counts (--epub-workers, --pdf-workers).
bench::ExtractionWorkers extractionWorkers;

double milliseconds(std::chrono::nanoseconds duration)
{
    return double(duration.count()) / 1e6;
}

const char* caseName(PDFExtractionError::Kind kind)
{
    using K = PDFExtractionError::Kind;
    switch (kind) {
    case K::tooManyPages:
        return "tooManyPages";
    case K::extractedTextTooLarge:
        return "extractedTextTooLarge";
    case K::unsupportedLayout:
        return "unsupportedLayout";
    case K::fileMissing:
        return "fileMissing";
    case K::corruptDocument:
        return "corruptDocument";
    case K::protectedDocument:
        return "protectedDocument";
    case K::emptyDocument:
        return "emptyDocument";
    case K::imageOnlyDocument:
        return "imageOnlyDocument";
    case K::unmappedFontText:
        return "unmappedFontText";
    case K::pageReadAbandoned:
        return "pageReadAbandoned";
    case K::pageRefusedForSafety:
        return "pageRefusedForSafety";
    }
    return "?";
}

const char* caseName(DocumentImportError::Kind kind)
{
    using K = DocumentImportError::Kind;
    switch (kind) {
    case K::unsupportedFileType:
        return "unsupportedFileType";
    case K::fileTooLarge:
        return "fileTooLarge";
    case K::sourceMustBeAFileURL:
        return "sourceMustBeAFileURL";
    case K::inaccessibleSource:
        return "inaccessibleSource";
    case K::sourceIsNotARegularFile:
        return "sourceIsNotARegularFile";
    case K::symbolicLinksAreNotSupported:
        return "symbolicLinksAreNotSupported";
    case K::emptyFile:
        return "emptyFile";
    case K::invalidPDFSignature:
        return "invalidPDFSignature";
    case K::invalidEPUBSignature:
        return "invalidEPUBSignature";
    case K::destinationAlreadyExists:
        return "destinationAlreadyExists";
    case K::unableToCreateStorage:
        return "unableToCreateStorage";
    case K::unableToCopy:
        return "unableToCopy";
    case K::invalidRemovalTarget:
        return "invalidRemovalTarget";
    case K::unableToRemove:
        return "unableToRemove";
    }
    return "?";
}

// The error's case and payload: many cases share one message.
QString describe(const DocumentExtractionError& error)
{
    if (const auto* epub = std::get_if<EPUBExtractionError>(&error)) {
        QString text = QStringLiteral("EPUB %1(").arg(QString::fromLatin1(EPUBExtractionError::kindName(epub->kind())));
        QStringList payload;
        if (!epub->text().isEmpty())
            payload << QStringLiteral("\"%1\"").arg(epub->text());
        if (!epub->mediaType().isEmpty())
            payload << QStringLiteral("\"%1\"").arg(epub->mediaType());
        if (epub->actual() != 0 || epub->maximum() != 0)
            payload << QStringLiteral("%1 of at most %2").arg(epub->actual()).arg(epub->maximum());
        if (epub->method() != 0)
            payload << QStringLiteral("method %1").arg(epub->method());
        return text + payload.join(QStringLiteral(", ")) + u')';
    }
    if (const auto* pdf = std::get_if<PDFExtractionError>(&error)) {
        QString text = QStringLiteral("PDF %1").arg(QString::fromLatin1(caseName(pdf->kind)));
        if (pdf->actual != 0 || pdf->maximum != 0)
            text += QStringLiteral("(%1 of at most %2)").arg(pdf->actual).arg(pdf->maximum);
        if (pdf->kind == PDFExtractionError::Kind::unsupportedLayout)
            text += QStringLiteral("(score %1)").arg(pdf->quality.score);
        return text;
    }
    if (const auto* import = std::get_if<DocumentImportError>(&error)) {
        QString text = QStringLiteral("import %1").arg(QString::fromLatin1(caseName(import->kind)));
        if (!import->fileExtension.isEmpty())
            text += QStringLiteral("(\"%1\")").arg(import->fileExtension);
        if (import->actualBytes != 0 || import->maximumBytes != 0)
            text += QStringLiteral("(%1 of at most %2 bytes)").arg(import->actualBytes).arg(import->maximumBytes);
        return text;
    }
    return QStringLiteral("cancelled");
}

std::optional<ExtractedDocument> extract(const QString& path, qint64* elapsedNanoseconds = nullptr)
{
    ManagedDocument document;
    document.id = QUuid::createUuid();
    document.displayName = QFileInfo(path).fileName();
    document.localURL = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    document.fileSizeBytes = QFileInfo(path).size();
    EPUBExtractorWorker epub{EPUBExtractor(extractionWorkers.epub)};
    DocumentExtractor extractor(std::make_shared<PDFExtractor>(extractionWorkers.pdf), epub.publicationSource());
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
        std::printf("extraction refused after %lld ms: %s [%s]\n", static_cast<long long>(timer.elapsed()),
                    qPrintable(message(outcome->error())), qPrintable(describe(outcome->error())));
        return std::nullopt;
    }
    std::printf("extraction %lld ms\n", static_cast<long long>(timer.elapsed()));
    if (elapsedNanoseconds)
        *elapsedNanoseconds = timer.nsecsElapsed();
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

// {"document": ..., "plan": ...}: the plan exactly as the cache stores it.
bool writeJson(const QString& path, const ExtractedDocument& document, const ReadingPlan& plan)
{
    auto planBytes = encodeReadingPlan(plan);
    if (!planBytes) {
        std::printf("plan not written: %s\n", qPrintable(planBytes.error().message()));
        return false;
    }
    const QByteArray bytes = "{\"document\":" + QJsonDocument(toJson(document)).toJson(QJsonDocument::Compact)
        + ",\"plan\":" + *planBytes + "}\n";
    if (auto written = writeFileAtomically(path, bytes, 0644); !written) {
        std::printf("%s\n", qPrintable(written.error().message()));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

// The plan's cache file in `folderPath`, as the library writes it.
bool writeCache(const QString& folderPath, const ReadingPlan& plan)
{
    auto folder = SafeDirectory::openRoot(folderPath);
    if (!folder) {
        std::printf("%s\n", qPrintable(folder.error().message()));
        return false;
    }
    if (auto written = writeReadingPlanCache(*folder, plan); !written) {
        std::printf("%s\n", qPrintable(written.error().message()));
        return false;
    }
    std::printf("wrote the cache of %s in %s\n", qPrintable(plan.documentID.toString(QUuid::WithoutBraces)),
                qPrintable(folderPath));
    return true;
}

// Where the plan is written besides being printed (--json, --cache).
struct PlanOutputs {
    std::optional<QString> jsonPath;
    std::optional<QString> cacheFolder;
};

int plan(const ExtractedDocument& document, int repeats, const PlanOutputs& outputs, const ReadingPlanner& planner,
         std::chrono::nanoseconds* fastestPlanning = nullptr)
{
    std::optional<PlanningStageTimes> fastest;
    std::chrono::nanoseconds fastestTotal = std::chrono::nanoseconds::max();
    std::optional<ReadingPlan> plan;
    for (int run = 0; run < std::max(1, repeats); ++run) {
        // The previous run's plan goes first: two plans at once would double the peak memory.
        plan.reset();
        PlanningStageTimes times;
        const auto start = std::chrono::steady_clock::now();
        auto result = planner.makePlan(document, &times);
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
    std::printf("planning %.1f ms (fastest of %d, %d workers)\n", milliseconds(fastestTotal), std::max(1, repeats),
                planner.configuration.workers);
    // Per-page stages are work time summed over the workers; "pages" is their wall time.
    const std::pair<const char*, std::chrono::nanoseconds> stages[] = {
        {"lines", t.lines},        {"furniture", t.furniture},         {"page checks", t.pageChecks},
        {"blocks", t.blocks},      {"sentences", t.sentences},         {"preparation", t.preparation},
        {"pages (wall)", t.pages}, {"continuations", t.continuations}, {"validation", t.validation},
    };
    for (const auto& [name, duration] : stages)
        std::printf("  %-14s %9.1f ms\n", name, milliseconds(duration));
    if (fastestPlanning)
        *fastestPlanning = fastestTotal;
    if (outputs.jsonPath && !writeJson(*outputs.jsonPath, document, *plan))
        return 1;
    if (outputs.cacheFolder && !writeCache(*outputs.cacheFolder, *plan))
        return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments();
    const bool withAnchor = !arguments.removeOne(QStringLiteral("--no-anchor"));
    extractionWorkers = bench::takeExtractionWorkers(arguments);
    PlanOutputs outputs;
    for (auto [option, value] : {std::pair{"--json", &outputs.jsonPath}, std::pair{"--cache", &outputs.cacheFolder}}) {
        if (const qsizetype at = arguments.indexOf(QLatin1String(option)); at >= 0) {
            if (at + 1 >= arguments.size()) {
                std::fprintf(stderr, "%s needs a path to write\n", option);
                return 2;
            }
            *value = arguments.at(at + 1);
            arguments.remove(at, 2);
        }
    }
    ReadingPlanner planner;
    if (const qsizetype at = arguments.indexOf(QLatin1String("--workers")); at >= 0) {
        bool valid = false;
        planner.configuration.workers = at + 1 < arguments.size() ? arguments.at(at + 1).toInt(&valid) : 0;
        if (!valid || planner.configuration.workers < 1) {
            std::fprintf(stderr, "--workers needs a count of at least 1\n");
            return 2;
        }
        arguments.remove(at, 2);
    }
    const bool isGenerated = arguments.size() >= 3 && arguments[1] == QLatin1String("--generated");
    const qsizetype repeatsAt = isGenerated ? 3 : 2;
    const int repeats = arguments.size() > repeatsAt ? arguments[repeatsAt].toInt() : 1;
    if (isGenerated)
        return plan(generated(arguments[2].toInt()), repeats, outputs, planner);
    if (arguments.size() >= 2 && !arguments[1].startsWith(QLatin1String("--"))) {
        qint64 extraction = 0;
        const std::optional<ExtractedDocument> document = extract(arguments[1], &extraction);
        if (!document)
            return 1;
        std::chrono::nanoseconds planning{};
        const int planned = plan(*document, repeats, outputs, planner, &planning);
        if (planned == 0 && withAnchor && arguments[1].endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            bench::printAnchorComparison("extraction and planning", double(extraction + planning.count()) / 1e9,
                                         QStringLiteral("pdftotext"), {arguments[1], QStringLiteral("/dev/null")});
        else if (planned == 0 && withAnchor && arguments[1].endsWith(QLatin1String(".epub"), Qt::CaseInsensitive))
            bench::printAnchorRatio("extraction and planning", double(extraction + planning.count()) / 1e9,
                                    QStringLiteral("unzip"), {QStringLiteral("-p"), arguments[1]});
        return planned;
    }
    std::fprintf(
        stderr,
        "usage: bench_plan <file.pdf|file.epub> [repeats] [--json <out.json>] [--cache <folder>] [--no-anchor] [--epub-workers <n>] "
        "[--pdf-workers <n>] [--workers <n>] | "
        "--generated <pages> [repeats] [--json <out.json>] [--cache <folder>] [--workers <n>]\n");
    return 2;
}
