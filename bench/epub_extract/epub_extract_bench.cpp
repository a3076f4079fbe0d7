// Extracting a generated book of about 5 MB (compressed): 90 chapters of varied prose with
// headings, lists and styled spans. Reports the book's size and the process's peak resident
// memory (which includes building the book once).

#include "documents/epub/epub_extractor.h"
#include "support/epub/epub_test_book.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

using namespace lumavoce;

// One xorshift step on the caller's state, then a choice by remainder. The state must not be zero,
// since zero maps to itself and would give the same word for ever. About a third of the results
// are base-36 numbers below 1000003, at most four characters long (1000002 becomes "lflu"), which
// adds variety that a short word list lacks.
QByteArray word(quint32& state)
{
    static const QList<QByteArray> words = {"lantern", "harbour", "quietly", "the",    "a",     "of",    "and",
                                            "evening", "window",  "river",   "paper",  "lamp",  "said",  "morning",
                                            "cold",    "keeper",  "ledger",  "storm",  "glass", "steps", "village",
                                            "orchard", "frost",   "blossom", "apples", "snow",  "road",  "letters",
                                            "kitchen", "bread",   "salt",    "rope",   "north", "south"};
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    if (state % 3 == 0)
        return QByteArray::number(state % 1000003, 36);
    return words[state % words.size()];
}

// Each chapter has 220 paragraphs of 120 words, 26400 in all, plus the list items. The state is
// passed by reference and carries on into the next chapter, so chapters differ in their text.
QByteArray chapterBody(int chapter, quint32& state)
{
    QByteArray body = "<section epub:type=\"chapter\"><h1>Chapter " + QByteArray::number(chapter + 1) + "</h1>";
    for (int paragraph = 0; paragraph < 220; ++paragraph) {
        body += "<p>";
        for (int i = 0; i < 120; ++i) {
            // The span opens before word 40 and closes after word 44, so it holds five words and
            // is closed before its paragraph ends.
            if (i == 40)
                body += "<span class=\"red\">";
            body += word(state);
            if (i == 44)
                body += "</span>";
            body += (i % 17 == 16) ? ". " : " ";
        }
        body += "</p>\n";
        // True for paragraphs 49, 99, 149 and 199, which gives four lists a chapter.
        if (paragraph % 50 == 49)
            body += "<ul><li>" + word(state) + " " + word(state) + "</li><li>" + word(state) + "</li></ul>\n";
    }
    return body + "</section>";
}

const QString& generatedBook()
{
    // Declared before the path because the path's initialiser writes into it; being static, the
    // folder lasts until the process exits, and the book is built once however often the benchmark
    // function runs.
    static QTemporaryDir folder;
    static const QString path = [] {
        testing::EPUBTestBook book;
        QByteArray manifest = testing::epubItem("css", "book.css", "text/css");
        QByteArray spine;
        quint32 state = 2463534242u;
        for (int chapter = 0; chapter < 90; ++chapter) {
            const QByteArray id = "c" + QByteArray::number(chapter);
            // Manifest item and spine reference must carry the same id, as the spine finds its
            // chapter through it.
            manifest += testing::epubItem(id, id + ".xhtml");
            spine += "<itemref idref=\"" + id + "\"/>";
            book.add("OEBPS/" + id + ".xhtml",
                     testing::xhtmlDocument(chapterBody(chapter, state),
                                            "<link rel=\"stylesheet\" type=\"text/css\" href=\"book.css\"/>"));
        }
        book.add("OEBPS/book.css", ".red { color: #aa2222; }\n");
        // Added after the loop, when manifest and spine list all 90 chapters.
        book.add("OEBPS/content.opf", testing::epubPackage(manifest, spine));
        const QString file = folder.filePath("generated.epub");
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(book.build());
        return file;
    }();
    return path;
}

void BM_Extract5MBEPUB(benchmark::State& state)
{
    // Fetched ahead of the loop, so generating the book is not timed.
    const QString path = generatedBook();
    const EPUBExtractor extractor;
    qint64 units = 0;
    for (auto _ : state) {
        auto publication = extractor.extract(QUrl::fromLocalFile(path), QUuid::createUuid(), QStringLiteral("Book"));
        if (!publication) {
            state.SkipWithError(EPUBExtractionError::kindName(publication.error().kind()));
            return;
        }
        units = publication->canonicalText.size();
        benchmark::DoNotOptimize(publication);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
    state.counters["text_Munits"] = double(units) / 1e6;
    // Linux gives ru_maxrss in KiB, so 204800 becomes 200 MiB. It is the highest value over the
    // process's life, not that of one extraction.
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
    // Throughput counts the compressed file's bytes, not the extracted text.
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_Extract5MBEPUB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
