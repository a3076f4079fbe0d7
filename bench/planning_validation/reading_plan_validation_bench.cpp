// Validating the plan of a large book, as every book open does: 2000 pages of 10000 UTF-16 units
// (20 million in all), 25 segments per page with a whitespace rewrite in each.

#include "planning/validation/reading_plan_validation.h"

#include <benchmark/benchmark.h>

namespace lumavoce {
namespace {

// Lays out 25 copies of one 399-unit sentence per page, each followed by a space, and derives the
// segment ranges from the same numbers. Text, ranges and edits must stay in step: changing the
// piece's opening words also means changing the offset 4 and length 2 used below.
ReadingPlan largePlan()
{
    constexpr int pages = 2000;
    constexpr int segmentsPerPage = 25;
    constexpr qsizetype segmentLength = 399; // plus one separating space: 400 units per segment
    const QUuid documentID = QUuid::createUuid();
    // "word  word ..." with one double space near the start of every segment.
    QString piece = QStringLiteral("Once  upon a time");
    // The opening has 17 units and each addition 19, so 21 additions give 416. Cutting to 398
    // leaves room for the full stop, which is the only one in the piece and makes it one sentence
    // of 399 units.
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
        // The block leaves out the page's trailing space: it is 9999 units long, exactly where the
        // last segment ends (24 × 400 + 399).
        page.textBlocks = QList<SourceTextBlock>{{{0, text.size() - 1}, SourceTextBlockRole::paragraph}};
        // Pages are one unit apart in the global numbering, so page 1 starts at 10001.
        global += text.size() + 1;
        for (int s = 0; s < segmentsPerPage; ++s) {
            ReadingSegment segment;
            segment.sourceRange = {s * (segmentLength + 1), segmentLength};
            segment.id = readingSegmentID(documentID, p, segment.sourceRange);
            segment.documentID = documentID;
            segment.pageRange = {p, p};
            segment.sourceText = piece;
            // replace() changes the string in place, so it works on a copy and leaves the shared
            // piece alone. Two spaces become one, giving 398 spoken units for 399 source units.
            segment.spokenText = QString(piece).replace(4, 2, QStringLiteral(" "));
            // The page is a single paragraph, so only its last segment, number 24, has a pause
            // after it.
            segment.pause = {0, s + 1 == segmentsPerPage ? 0.32 : 0};
            // The action's range is counted from the start of the page, not of the segment: in
            // segment 1 the double space is at 404. It has to describe the same edit as the
            // replace() above.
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

void validateLargePlan(benchmark::State& state)
{
    // Static, so the 50000 segments are built once, before timing, even if the library calls this
    // function again.
    static const ReadingPlan plan = largePlan();
    for (auto _ : state) {
        auto result = validateReadingPlan(plan);
        if (!result)
            state.SkipWithError(result.error().message().toStdString().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.counters["segments"] = static_cast<double>(plan.segments.size());
}

BENCHMARK(validateLargePlan)->Unit(benchmark::kMillisecond)->Iterations(3);

// A page of many footnotes, each read as its own segment, whose body sentence runs onto the next
// page: the footnotes wait behind it. Every footnote and block lookup is made once per segment or
// block, so the time must grow with the count, not its square.
ReadingPlan footnoteHeavyPlan(int notes)
{
    // The body text has no full stop, which leaves its sentence open for the next page.
    const QUuid documentID = QUuid::createUuid();
    QString text = QStringLiteral("It was the");
    QList<SourceTextBlock> blocks{{{0, text.size()}, SourceTextBlockRole::paragraph}};
    SourceRanges footnotes;
    for (int n = 0; n < notes; ++n) {
        text += QStringLiteral("\nNote.");
        // Taken after the append, so the range is the last five units, "Note.", without the line
        // break. The first note makes the text 16 units long and gets the range {11, 5}.
        const SourceRange range{text.size() - 5, 5};
        blocks.append({range, SourceTextBlockRole::paragraph});
        footnotes.append(range);
    }
    const QString next = QStringLiteral("house.");

    ReadingPlan plan;
    plan.documentID = documentID;
    plan.languageMetadata = DocumentLanguageMetadata::fromRawTags({QStringLiteral("en")});
    SourcePage first;
    first.documentID = documentID;
    first.pageIndex = 0;
    first.canonicalText = text;
    first.globalUTF16Range = {0, text.size()};
    first.textBlocks = blocks;
    first.footnoteRanges = footnotes;
    SourcePage second;
    second.documentID = documentID;
    second.pageIndex = 1;
    second.canonicalText = next;
    // Starts one unit after the end of the first page, the same gap as in largePlan.
    second.globalUTF16Range = {text.size() + 1, next.size()};
    second.textBlocks = QList<SourceTextBlock>{{{0, next.size()}, SourceTextBlockRole::paragraph}};
    plan.sourcePages = {first, second};

    // Makes a segment whose spoken text is its source text unchanged, so no actions are needed.
    // The text is cut from the page by the range, which keeps the two in agreement.
    const auto segment = [&](const SourcePage& page, SourceRange range, PauseMetadata pause) {
        ReadingSegment made;
        made.sourceRange = range;
        made.id = readingSegmentID(documentID, page.pageIndex, range);
        made.documentID = documentID;
        made.pageRange = {page.pageIndex, page.pageIndex};
        made.sourceText = page.canonicalText.mid(range.location, range.length);
        made.spokenText = made.sourceText;
        made.pause = pause;
        return made;
    };
    // No pause, because the sentence goes on in the next segment.
    plan.segments.append(segment(first, blocks.first().sourceRange, {0, 0}));
    ReadingSegment runsOn = segment(second, {0, next.size()}, {0, 0.32});
    runsOn.continuesPreviousSentence = true;
    plan.segments.append(runsOn);
    // The notes come after the second page's segment although they stand on the first page, so the
    // page indexes run 0, 1, 0, 0 and so on. With 1000 notes the plan has 1002 segments.
    for (const SourceRange& range : footnotes)
        plan.segments.append(segment(first, range, {0, 0.32}));
    return plan;
}

void validateFootnoteHeavyPage(benchmark::State& state)
{
    const ReadingPlan plan = footnoteHeavyPlan(int(state.range(0)));
    for (auto _ : state) {
        auto result = validateReadingPlan(plan);
        if (!result)
            state.SkipWithError(result.error().message().toStdString().c_str());
        benchmark::DoNotOptimize(result);
    }
    // Gives the number of notes to Complexity(), which fits the measured times to a growth curve
    // across the sizes.
    state.SetComplexityN(state.range(0));
}

BENCHMARK(validateFootnoteHeavyPage)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
} // namespace lumavoce
