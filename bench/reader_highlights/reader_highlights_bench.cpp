// Adding a highlight to a book that holds 1999 (the store reads, checks and decodes the whole
// file, validates the selection, encodes 2000 entries and writes them atomically), against the
// atomic write of the same bytes alone. Report: AddTo1999 / AtomicWriteOfSameBytes.

#include "reader/highlights/reader_highlight_store.h"

#include "foundation/json.h"
#include "foundation/safe_file.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

using namespace lumavoce;

// One document id ties the page, the highlights, the envelope and the file name together, so the
// store finds the prepared file under the name the benchmarks write.
const QUuid book = QUuid::fromString(QStringLiteral("7A0B8C9D-1E2F-4A3B-8C4D-5E6F7A8B9C0D"));

struct Fixture {
    QTemporaryDir data;
    SourcePage page;
    QByteArray stored;   // 1999 highlights
    QByteArray expanded; // the same plus the one the benchmark adds

    Fixture()
    {
        page.documentID = book;
        QString text;
        // Padding the number to four digits keeps every sentence 53 units long, so sentence i
        // starts exactly at i * 53.
        for (int i = 0; i < 2100; ++i)
            text +=
                QStringLiteral("Sentence %1 of the page, long enough to highlight. ").arg(i, 4, 10, QLatin1Char('0'));
        page.canonicalText = text;
        QList<ReaderHighlight> highlights;
        const qint64 step = text.size() / 2100;
        for (int i = 0; i < 1999; ++i) {
            // With a step of 53, entry 1 covers units 53 to 92, leaving 13 units before entry 2,
            // so no two ranges overlap.
            const SourceRange range{i * step, 40};
            highlights.append(ReaderHighlight{QUuid::createUuid(), book, 0, range, text.mid(range.location, 40),
                                              QDateTime::currentDateTimeUtc()});
        }
        stored = encodeJson(ReaderHighlightEnvelope{1, book, highlights});
        // Sentence 2050 starts at unit 108650, past the last stored highlight, which ends before
        // 105934.
        highlights.append(ReaderHighlight{QUuid::createUuid(), book, 0, SourceRange{2050 * step, 40},
                                          text.mid(2050 * step, 40), QDateTime::currentDateTimeUtc()});
        expanded = encodeJson(ReaderHighlightEnvelope{1, book, highlights});
        QDir(data.path()).mkdir(QStringLiteral("Highlights"));
    }

    QString folder() const { return data.filePath(QStringLiteral("Highlights")); }
    // Must give the same start as the extra entry in the constructor, so that both benchmarks
    // write the same selection.
    qint64 addedLocation() const { return 2050 * (page.canonicalText.size() / 2100); }
};

// Built on first use and shared by both benchmarks, so the costly set-up stays outside their timed
// loops.
Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

void AddTo1999(benchmark::State& state)
{
    Fixture& f = fixture();
    ReaderHighlightStore store(QUrl::fromLocalFile(f.folder()));
    auto folder = SafeDirectory::openRoot(f.folder());
    for (auto _ : state) {
        // Each add leaves 2000 entries in the file, so the 1999 are put back, untimed, before the
        // next one.
        state.PauseTiming();
        (void)folder->writeFileAtomically(ReaderHighlightStore::fileName(book), f.stored);
        state.ResumeTiming();
        auto added = store.add(book, f.page, SourceRange{f.addedLocation(), 40});
        if (!added || added->size() != 2000)
            state.SkipWithError("add failed");
    }
}
BENCHMARK(AddTo1999)->Unit(benchmark::kMillisecond);

void AtomicWriteOfSameBytes(benchmark::State& state)
{
    Fixture& f = fixture();
    auto folder = SafeDirectory::openRoot(f.folder());
    for (auto _ : state) {
        // Replaces the same file in the same folder, so the difference from AddTo1999 is the
        // store's own work.
        if (!folder->writeFileAtomically(ReaderHighlightStore::fileName(book), f.expanded))
            state.SkipWithError("write failed");
    }
    state.counters["bytes"] = double(f.expanded.size());
}
BENCHMARK(AtomicWriteOfSameBytes)->Unit(benchmark::kMillisecond);

} // namespace
