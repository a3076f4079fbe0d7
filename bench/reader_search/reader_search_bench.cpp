// Find in book on a presentation of 5 million UTF-16 units, Latin and CJK (and a Latin one of 3
// million): building the index and folding its text (once per opened book), a search that folds
// afresh, and a later search in the kept index, whose results are checked against the search
// that folds afresh. A query that reaches the limit of 200 and one that never matches, the
// latter against a plain case-sensitive QString::indexOf scan of the same text. Peak memory: run
// under /usr/bin/time -v with --benchmark_filter for one case.

#include "platform/text/text_search.h"
#include "reader/search/reader_book_search.h"

#include <benchmark/benchmark.h>

namespace lumavoce {
namespace {

ReaderPresentation bookOf(const QString& paragraph, qsizetype totalUnits = 5'000'000)
{
    ReaderPresentation presentation;
    presentation.documentID = QUuid::createUuid();
    qsizetype units = 0;
    for (qint64 index = 0; units < totalUnits; ++index) {
        ReaderBlock block;
        block.id = QStringLiteral("block-%1").arg(index);
        block.pageIndex = index / 20;
        block.text = paragraph;
        block.startSegmentIndex = index;
        block.endSegmentIndex = index;
        units += paragraph.size() + 1;
        presentation.blocks.append(block);
    }
    ReaderChapter chapter;
    chapter.title = QStringLiteral("Whole book");
    chapter.endSegmentIndex = presentation.blocks.size() - 1;
    presentation.chapters = {chapter};
    return presentation;
}

const QString latinParagraph =
    QStringLiteral("The keeper climbed the stairs at dusk, trimmed the wick and watched the boats come home past the "
                   "reef; his daughter counted them aloud, one by one, until the harbour was full.");

const ReaderPresentation& latinBook()
{
    static const ReaderPresentation book = bookOf(latinParagraph);
    return book;
}

const ReaderPresentation& latinBook3M()
{
    static const ReaderPresentation book = bookOf(latinParagraph, 3'000'000);
    return book;
}

const ReaderPresentation& cjkBook()
{
    static const ReaderPresentation book = bookOf(QStringLiteral(
        "灯台守は夕暮れに階段を上り、芯を整えて、岩礁を越えて帰ってくる舟を見守った。娘は港がいっぱいになるまで、"
        "一艘ずつ声に出して数えた。"));
    return book;
}

void buildIndex(benchmark::State& state, const ReaderPresentation& book)
{
    for (auto _ : state) {
        auto index = ReaderBookSearchIndex::build(book);
        benchmark::DoNotOptimize(index);
    }
}

void foldText(benchmark::State& state, const ReaderPresentation& book)
{
    const QString text = ReaderBookSearchIndex::build(book)->text();
    for (auto _ : state) {
        InsensitiveSearchText folded(text, QStringLiteral("en_US"));
        benchmark::DoNotOptimize(folded);
    }
    state.counters["units"] = double(text.size());
}

// With `kept`, the index is built and folded once, as the reader keeps it for the opened book;
// without, every search folds the text afresh.
void search(benchmark::State& state, const ReaderPresentation& book, const QString& query, bool kept = false)
{
    ReaderBookSearchIndex index = *ReaderBookSearchIndex::build(book);
    if (kept) {
        index.prepare(QStringLiteral("en_US"));
        const ReaderBookSearchIndex fresh = *ReaderBookSearchIndex::build(book);
        if (index.search(query, QStringLiteral("en_US"), 200) != fresh.search(query, QStringLiteral("en_US"), 200)) {
            state.SkipWithError("the kept index found other results than a fresh one");
            return;
        }
    }
    qsizetype matches = 0;
    for (auto _ : state) {
        auto results = index.search(query, QStringLiteral("en_US"), 200);
        matches = results->matches.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["matches"] = double(matches);
}

void plainScan(benchmark::State& state, const ReaderPresentation& book, const QString& query)
{
    const QString text = ReaderBookSearchIndex::build(book)->text();
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.indexOf(query, 0, Qt::CaseSensitive));
    }
}

BENCHMARK_CAPTURE(buildIndex, latin, latinBook())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(buildIndex, cjk, cjkBook())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(foldText, latin, latinBook())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(foldText, cjk, cjkBook())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, latinLimit, latinBook(), QStringLiteral("Harbour"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, latinNoMatch, latinBook(), QStringLiteral("lighthouse"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, cjkLimit, cjkBook(), QStringLiteral("港"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, cjkNoMatch, cjkBook(), QStringLiteral("灯台の光"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, keptLatinLimit, latinBook(), QStringLiteral("Harbour"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, keptLatinNoMatch, latinBook(), QStringLiteral("lighthouse"), true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, keptCjkLimit, cjkBook(), QStringLiteral("港"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, keptCjkNoMatch, cjkBook(), QStringLiteral("灯台の光"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, latin3MLimit, latinBook3M(), QStringLiteral("Harbour"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, latin3MNoMatch, latinBook3M(), QStringLiteral("lighthouse"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, keptLatin3MLimit, latinBook3M(), QStringLiteral("Harbour"), true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, keptLatin3MNoMatch, latinBook3M(), QStringLiteral("lighthouse"), true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainScan, latinNoMatch, latinBook(), QStringLiteral("lighthouse"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainScan, cjkNoMatch, cjkBook(), QStringLiteral("灯台の光"))->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumavoce
