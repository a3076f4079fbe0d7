// Opening a book whose plan is cached: the cache file is read through one descriptor, decoded
// and validated (on the planner's workers) before the book can play. Printed as ratios of
// python's json.load on the same file, run in the same call (a whole process each time):
//
//   bench_plan_cache_open write <folder> [pages]   writes the cache of a generated prose book
//                                                   (600 pages make about 20 MB) and prints
//                                                   its identifier and size
//   bench_plan_cache_open open <folder> <id> [--no-anchor] [--workers N]
//                                                   read, decode, validate (what an open does),
//                                                   then the anchor; time and peak memory
//   bench_plan_cache_open parse <file>             read the bytes, QJsonDocument::fromJson
//
// The cache of a real book: `bench_plan BOOK --json out.json` keeps its plan under "plan"; write
// that object to "<ID>.reading.json" (upper-case ID) in a folder and open it from there.

#include "../anchor/anchor_command.h"

#include "planning/builder/reading_planner.h"
#include "planning/model/reading_plan_cache.h"
#include "planning/model/reading_plan_json.h"
#include "planning/validation/reading_plan_validation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>

#include <cstdio>

using namespace lumavoce;

namespace {

// Pages of 25 segments of 400 UTF-16 units, each with one whitespace rewrite, as the planner
// makes for prose.
ReadingPlan generatedPlan(int pages)
{
    constexpr int segmentsPerPage = 25;
    constexpr qsizetype segmentLength = 399;
    const QUuid documentID = QUuid::createUuid();
    QString piece = QStringLiteral("Once  upon a time");
    while (piece.size() < segmentLength)
        piece += QStringLiteral(" there was a reader");
    piece.truncate(segmentLength - 1);
    piece += QLatin1Char('.');

    ReadingPlan plan;
    plan.documentID = documentID;
    plan.languageMetadata = DocumentLanguageMetadata::fromRawTags({QStringLiteral("en")});
    qint64 global = 0;
    for (int p = 0; p < pages; ++p) {
        QString text;
        for (int s = 0; s < segmentsPerPage; ++s)
            text += piece + QLatin1Char(' ');
        SourcePage page;
        page.documentID = documentID;
        page.pageIndex = p;
        page.canonicalText = text;
        page.globalUTF16Range = {global, text.size()};
        page.textBlocks = QList<SourceTextBlock>{{{0, text.size() - 1}, SourceTextBlockRole::paragraph}};
        global += text.size() + 1;
        for (int s = 0; s < segmentsPerPage; ++s) {
            ReadingSegment segment;
            segment.sourceRange = {s * (segmentLength + 1), segmentLength};
            segment.id = readingSegmentID(documentID, p, segment.sourceRange);
            segment.documentID = documentID;
            segment.pageRange = {p, p};
            segment.sourceText = piece;
            segment.spokenText = QString(piece).replace(4, 2, QStringLiteral(" "));
            segment.pause = {0, s + 1 == segmentsPerPage ? 0.32 : 0};
            segment.actions = {{{segment.sourceRange.location + 4, 2},
                                NormalizationActionKind::collapsedWhitespace,
                                QStringLiteral("  "),
                                QStringLiteral(" ")}};
            plan.segments.append(segment);
        }
        plan.sourcePages.append(page);
    }
    return plan;
}

int usage()
{
    std::fprintf(
        stderr,
        "usage: bench_plan_cache_open write <folder> [pages] | open <folder> <id> [--no-anchor] [--workers N] | "
        "parse <file>\n");
    return 2;
}

int write(const QString& folderPath, int pages)
{
    auto folder = SafeDirectory::openRoot(folderPath);
    if (!folder) {
        std::fprintf(stderr, "%s\n", qPrintable(folder.error().message()));
        return 1;
    }
    const ReadingPlan plan = generatedPlan(pages);
    if (auto valid = validateReadingPlan(plan); !valid) {
        std::fprintf(stderr, "generated plan invalid: %s\n", qPrintable(valid.error().message()));
        return 1;
    }
    if (auto written = writeReadingPlanCache(*folder, plan); !written) {
        std::fprintf(stderr, "%s\n", qPrintable(written.error().message()));
        return 1;
    }
    const QString name = readingPlanCacheFileName(plan.documentID);
    std::printf("%s %lld bytes, %lld segments\n", qPrintable(plan.documentID.toString(QUuid::WithoutBraces)),
                static_cast<long long>(QFileInfo(folderPath + u'/' + name).size()),
                static_cast<long long>(plan.segments.size()));
    return 0;
}

int open(const QString& folderPath, const QUuid& id, bool anchor, int workers)
{
    auto folder = SafeDirectory::openRoot(folderPath);
    if (!folder)
        return 1;
    ReadingPlanner planner;
    if (workers > 0)
        planner.configuration.workers = workers;
    const double startPeak = bench::ownPeakMebibytes();
    QElapsedTimer timer;
    timer.start();
    auto plan = readReadingPlanCache(*folder, id);
    if (!plan) {
        std::fprintf(stderr, "%s\n", qPrintable(plan.error().message()));
        return 1;
    }
    const double decoded = double(timer.nsecsElapsed()) / 1e9;
    const double decodedPeak = bench::ownPeakMebibytes();
    if (auto valid = validateReadingPlan(*plan, planner.parallelOptions()); !valid) {
        std::fprintf(stderr, "%s\n", qPrintable(valid.error().message()));
        return 1;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%lld segments; read and decoded in %.3f s, validated in %.3f s\n",
                static_cast<long long>(plan->segments.size()), decoded, seconds - decoded);
    std::printf("peak memory %.1f MiB before reading, %.1f MiB once decoded\n", startPeak, decodedPeak);
    if (!anchor) {
        std::printf("open %.3f s, peak memory %.1f MiB\n", seconds, bench::ownPeakMebibytes());
        return 0;
    }
    const QString file = folder->path() + u'/' + readingPlanCacheFileName(id);
    bench::printAnchorComparison(
        "open", seconds, QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import json, sys; json.load(open(sys.argv[1]))"), file});
    return 0;
}

int parse(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (document.isNull()) {
        std::fprintf(stderr, "%s\n", qPrintable(error.errorString()));
        return 1;
    }
    std::printf("%lld keys\n", static_cast<long long>(document.object().size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("write"))
        return write(arguments[1], arguments.size() > 2 ? arguments[2].toInt() : 600);
    if (arguments.size() >= 3 && arguments[0] == QLatin1String("open")) {
        bool anchor = true;
        int workers = 0;
        for (qsizetype i = 3; i < arguments.size(); ++i) {
            if (arguments[i] == QLatin1String("--no-anchor"))
                anchor = false;
            else if (arguments[i] == QLatin1String("--workers") && i + 1 < arguments.size())
                workers = arguments[++i].toInt();
            else
                return usage();
        }
        return open(arguments[1], QUuid(arguments[2]), anchor, workers);
    }
    if (arguments.size() == 2 && arguments[0] == QLatin1String("parse"))
        return parse(arguments[1]);
    return usage();
}
