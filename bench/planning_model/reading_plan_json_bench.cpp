// Encoding, writing and decoding the reading-plan cache of a large book: 2000 pages, 100000
// segments.

#include "planning/model/reading_plan_cache.h"
#include "planning/model/reading_plan_json.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace lumavoce {
namespace {

// Builds pages from one 65-unit sentence, 64 units of text and a trailing space. A page is 50 × 65
// = 3250 units long, and the segments are cut from the same arithmetic, so their ranges match the
// page text without a search.
ReadingPlan largePlan()
{
    constexpr int pages = 2000;
    constexpr int segmentsPerPage = 50;
    const QUuid documentID = QUuid::createUuid();
    const QString sentence = QStringLiteral("It was a bright cold day in April, and the clocks were striking. ");
    ReadingPlan plan;
    plan.documentID = documentID;
    qint64 global = 0;
    for (int p = 0; p < pages; ++p) {
        SourcePage page;
        page.documentID = documentID;
        page.pageIndex = p;
        page.canonicalText = sentence.repeated(segmentsPerPage);
        page.globalUTF16Range = {global, page.canonicalText.size()};
        page.textBlocks = QList<SourceTextBlock>{{{0, page.canonicalText.size()}, SourceTextBlockRole::paragraph}};
        // The extra unit leaves a gap between pages in the global numbering: page 0 covers 0 to
        // 3249 and page 1 starts at 3251.
        global += page.canonicalText.size() + 1;
        for (int s = 0; s < segmentsPerPage; ++s) {
            ReadingSegment segment;
            // The range is relative to the page and leaves out the trailing space: segment 1
            // starts at 65 and is 64 units long.
            segment.sourceRange = {s * sentence.size(), sentence.size() - 1};
            // The identifier is derived from the range, so the range has to be set first.
            segment.id = readingSegmentID(documentID, p, segment.sourceRange);
            segment.documentID = documentID;
            segment.pageRange = {p, p};
            segment.sourceText = sentence.left(sentence.size() - 1);
            segment.spokenText = segment.sourceText;
            segment.pause = {0.15, 0.35};
            // Segments 0, 10, 20, 30 and 40 of a page carry an action, 10000 in the whole plan. It
            // covers the single space after "It" and has a single space for both strings, so
            // spokenText can stay equal to sourceText.
            if (s % 10 == 0)
                segment.actions = {{{segment.sourceRange.location + 2, 1},
                                    NormalizationActionKind::collapsedWhitespace,
                                    QStringLiteral(" "),
                                    QStringLiteral(" ")}};
            plan.segments.append(segment);
        }
        plan.sourcePages.append(page);
    }
    return plan;
}

// The plan is built on the first call and then shared by the three benchmarks, which call this
// before their timed loops.
const ReadingPlan& sharedPlan()
{
    static const ReadingPlan plan = largePlan();
    return plan;
}

void encodeLargePlan(benchmark::State& state)
{
    const ReadingPlan& plan = sharedPlan();
    qint64 bytes = 0;
    for (auto _ : state) {
        auto encoded = encodeReadingPlan(plan);
        bytes = encoded->size();
        benchmark::DoNotOptimize(encoded);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The cache file as the importer writes it: streamed, synchronised and renamed into place.
void writeLargePlanCache(benchmark::State& state)
{
    const ReadingPlan& plan = sharedPlan();
    // Declared before the directory opened inside it, so the folder is removed only after that
    // object is gone.
    QTemporaryDir folder;
    auto directory = SafeDirectory::openRoot(folder.path());
    if (!directory) {
        state.SkipWithError("no folder");
        return;
    }
    for (auto _ : state) {
        if (!writeReadingPlanCache(*directory, plan))
            state.SkipWithError("writing failed");
    }
}

void decodeLargePlan(benchmark::State& state)
{
    // Encoded once outside the loop, so that only decoding is timed.
    const QByteArray bytes = *encodeReadingPlan(sharedPlan());
    for (auto _ : state) {
        auto decoded = decodeReadingPlan(bytes);
        if (!decoded)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK(encodeLargePlan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(writeLargePlanCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(decodeLargePlan)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace lumavoce
