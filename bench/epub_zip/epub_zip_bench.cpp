// Opening a large archive and reading a large entry. Baseline for the read: one plain zlib
// inflate call over the same bytes (no windows, no size or CRC checks).

#include "documents/epub/zip/epub_zip_archive.h"
#include "support/epub/zip_writer.h"
#include "platform/zlib/raw_deflate.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

using namespace lumavoce;

// Text-like bytes: words drawn from a small vocabulary, so DEFLATE compresses them a few times
// over but nowhere near the ratio limit.
QByteArray prose(qsizetype length)
{
    const QList<QByteArray> words = {"reading", "aloud",  "chapter", "voice",   "the",   "a",    "of",   "and",
                                     "night",   "window", "river",   "quietly", "paper", "lamp", "said", "morning"};
    QByteArray text;
    // The loop can overshoot: a pass starting at length - 1 may add a seven-letter word and ". ",
    // ending at length + 8, so 16 spare bytes avoid a reallocation.
    text.reserve(length + 16);
    // A fixed seed gives the same bytes on every run. It must not be zero: the shifts and XORs
    // below would then keep the state at zero and repeat one word forever.
    quint32 state = 88172645u;
    while (text.size() < length) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        text.append(words[state % words.size()]);
        // Dropping the low eight bits keeps this choice apart from the word choice, which with 16
        // words uses only the lowest four. About one word in eleven ends a sentence.
        text.append((state >> 8) % 11 == 0 ? ". " : " ");
    }
    // Cuts the overshoot, possibly mid-word, so callers get exactly the length they asked for.
    text.truncate(length);
    return text;
}

QByteArray manyEntries(int count)
{
    testing::ZipTestArchive archive;
    for (int i = 0; i < count; ++i) {
        testing::ZipTestEntry entry;
        entry.name = QByteArray("OEBPS/Text/chapter-") + QByteArray::number(i) + ".xhtml";
        // The generator restarts from its seed on each call, so all entries hold the same 64 bytes
        // and differ only by name.
        entry.content = prose(64);
        archive.entries.append(entry);
    }
    return archive.build();
}

void BM_Open4096Entries(benchmark::State& state)
{
    const QByteArray bytes = manyEntries(4096);
    for (auto _ : state) {
        auto archive = EPUBZIPArchive::open(bytes, {});
        if (!archive)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(archive);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_Open4096Entries)->Unit(benchmark::kMillisecond);

// One entry in both forms the benchmarks need: inside a ZIP archive, and as bare DEFLATE data for
// the zlib baselines.
struct LargeEntry {
    QByteArray archive;
    QByteArray compressed;
    qsizetype expanded = 0;
};

const LargeEntry& largeEntry()
{
    // Built once, on the first call, then shared, so generating and compressing 32 MiB stays
    // outside every timed loop.
    static const LargeEntry entry = [] {
        LargeEntry made;
        testing::ZipTestEntry zipEntry;
        zipEntry.name = "big.xhtml";
        zipEntry.content = prose(32 << 20);
        made.expanded = zipEntry.content.size();
        made.compressed = testing::rawDeflated(zipEntry.content);
        // Gives the archive entry the same DEFLATE bytes that the baselines inflate, so both sides
        // decode identical input.
        zipEntry.compressed = made.compressed;
        testing::ZipTestArchive archive;
        archive.entries.append(zipEntry);
        made.archive = archive.build();
        return made;
    }();
    return entry;
}

void BM_Read32MiBEntry(benchmark::State& state)
{
    const LargeEntry& entry = largeEntry();
    const auto archive = EPUBZIPArchive::open(entry.archive, {});
    // Returns before the loop, which dereferences the archive.
    if (!archive) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        auto bytes = archive->data("big.xhtml");
        if (!bytes)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes);
    }
    // Counts expanded bytes, not compressed ones, as the baselines do, so the rates compare
    // directly.
    state.SetBytesProcessed(state.iterations() * entry.expanded);
}
BENCHMARK(BM_Read32MiBEntry)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate32MiBBaseline(benchmark::State& state)
{
    const LargeEntry& entry = largeEntry();
    // Allocated and zero-filled before timing and reused by each iteration, so the loop pays for
    // no allocation. The extra byte leaves room in the output even once the whole entry is
    // written.
    std::vector<std::uint8_t> output(std::size_t(entry.expanded) + 1);
    for (auto _ : state) {
        RawInflateStream stream;
        const auto* input = reinterpret_cast<const std::uint8_t*>(entry.compressed.constData());
        std::size_t inputLeft = std::size_t(entry.compressed.size());
        std::uint8_t* out = output.data();
        std::size_t outputLeft = output.size();
        if (stream.inflate(input, inputLeft, out, outputLeft) != RawInflateStream::Status::streamEnd)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * entry.expanded);
}
BENCHMARK(BM_ZlibInflate32MiBBaseline)->Unit(benchmark::kMillisecond);

// The same baseline with a fresh output buffer per read, as every entry read needs one.
void BM_ZlibInflate32MiBFreshBufferBaseline(benchmark::State& state)
{
    const LargeEntry& entry = largeEntry();
    for (auto _ : state) {
        // Allocation falls inside the timed loop here, but without a zero fill, which would add a
        // second pass over the memory.
        QByteArray output(entry.expanded + 1, Qt::Uninitialized);
        RawInflateStream stream;
        const auto* input = reinterpret_cast<const std::uint8_t*>(entry.compressed.constData());
        std::size_t inputLeft = std::size_t(entry.compressed.size());
        auto* out = reinterpret_cast<std::uint8_t*>(output.data());
        std::size_t outputLeft = std::size_t(output.size());
        if (stream.inflate(input, inputLeft, out, outputLeft) != RawInflateStream::Status::streamEnd)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * entry.expanded);
}
BENCHMARK(BM_ZlibInflate32MiBFreshBufferBaseline)->Unit(benchmark::kMillisecond);

// Times the checksum alone, over the same text the large entry holds, since the seed and length
// match. It helps show how much of the gap between an entry read and the baselines is CRC work.
void BM_Crc32Of32MiB(benchmark::State& state)
{
    const QByteArray bytes = prose(32 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Crc32Of32MiB)->Unit(benchmark::kMillisecond);

} // namespace
