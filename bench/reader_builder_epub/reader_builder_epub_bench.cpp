// Building the reader presentation of a generated EPUB of about 5 MB (90 chapters of varied
// prose with headings, lists and coloured spans, and a table of contents): the builder reads the
// book again with its own extractor, so the build is compared with extracting the book alone.

#include "documents/epub/epub_extractor.h"
#include "support/epub/epub_test_book.h"
#include "documents/extraction/document_extractor.h"
#include "planning/builder/reading_planner.h"
#include "reader/builder/document_presentation_builder.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace lumavoce {
namespace {

// Picks one of 34 words with a xorshift generator. The caller's state is advanced by each call, so
// the words depend on the seed and on the number of calls before. The state must not be zero:
// shifts and exclusive-ors of zero give zero again, and the first word would repeat for ever.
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
    return words[state % words.size()];
}

// Writes 220 paragraphs of 120 words, 26400 words in a chapter besides its heading and lists. The
// state is passed on to word(), so the next chapter continues the sequence instead of repeating
// this one.
QByteArray chapterBody(int chapter, quint32& state)
{
    QByteArray body = "<section><h1 id=\"start\">Chapter " + QByteArray::number(chapter + 1) + "</h1>";
    for (int paragraph = 0; paragraph < 220; ++paragraph) {
        body += "<p>";
        for (int i = 0; i < 120; ++i) {
            // The span opens before word 40 and closes after word 44, so five words are coloured,
            // all inside the paragraph's third sentence.
            if (i == 40)
                body += "<span class=\"red\">";
            body += word(state);
            if (i == 44)
                body += "</span>";
            // Every seventeenth word ends a sentence, first at index 16 and last at 118. Word 119
            // is left over, so a paragraph ends with one word that has no full stop.
            body += (i % 17 == 16) ? ". " : " ";
        }
        body += "</p>\n";
        // True for paragraphs 49, 99, 149 and 199, which gives four short lists in a chapter.
        if (paragraph % 50 == 49)
            body += "<ul><li>" + word(state) + " " + word(state) + "</li><li>" + word(state) + "</li></ul>\n";
    }
    return body + "</section>";
}

// The folder holds the EPUB that the document's localURL names, so the two have to live equally
// long.
struct Book {
    QTemporaryDir folder;
    ManagedDocument document;
    std::optional<ReadingPlan> plan;
};

Book& book()
{
    // Runs once, on the first call: it collects the parts of the book, writes the file, then
    // extracts, converts and plans it. Later calls return the finished book.
    static Book instance = [] {
        Book made;
        testing::EPUBTestBook epub;
        QByteArray manifest = testing::epubItem("css", "book.css", "text/css")
            + testing::epubItem("nav", "nav.xhtml", "application/xhtml+xml", "nav");
        QByteArray spine;
        // The epub prefix has to be declared here for the type attribute to be well-formed XML.
        // The value "toc" marks the list as the table of contents.
        QByteArray navigation = "<nav xmlns:epub=\"http://www.idpf.org/2007/ops\" epub:type=\"toc\"><ol>";
        // A fixed, non-zero seed, so repeated runs of the benchmark measure the same prose.
        quint32 state = 2463534242u;
        for (int chapter = 0; chapter < 90; ++chapter) {
            // One identifier ties the parts together: for chapter 0 it is "c0" in the manifest and
            // the spine, and "c0.xhtml" as the file and the link target. A mismatch would leave an
            // entry pointing at nothing.
            const QByteArray id = "c" + QByteArray::number(chapter);
            manifest += testing::epubItem(id, id + ".xhtml");
            spine += "<itemref idref=\"" + id + "\"/>";
            navigation +=
                "<li><a href=\"" + id + ".xhtml#start\">Chapter " + QByteArray::number(chapter + 1) + "</a></li>";
            epub.add("OEBPS/" + id + ".xhtml",
                     testing::xhtmlDocument(chapterBody(chapter, state),
                                            "<link rel=\"stylesheet\" type=\"text/css\" href=\"book.css\"/>"));
        }
        epub.add("OEBPS/nav.xhtml", testing::xhtmlDocument(navigation + "</ol></nav>"));
        // The class name has to match the one on the spans in chapterBody.
        epub.add("OEBPS/book.css", ".red { color: #aa2222; }\n");
        // Added after the loop, because the manifest and the spine are complete only then.
        epub.add("OEBPS/content.opf", testing::epubPackage(manifest, spine));

        made.document.id = QUuid::createUuid();
        made.document.displayName = QStringLiteral("Generated");
        const QString path = made.folder.filePath(made.document.id.toString(QUuid::WithoutBraces) + ".epub");
        const QByteArray bytes = epub.build();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the book");
        // Closed before extraction, so that buffered bytes are on disk when the extractor opens
        // the path.
        file.close();
        made.document.localURL = QUrl::fromLocalFile(path);
        made.document.fileSizeBytes = bytes.size();
        auto publication = EPUBExtractor().extract(made.document.localURL, made.document.id, made.document.displayName);
        if (!publication)
            qFatal("extraction failed");
        // The planner works on the general document form, so the EPUB publication is converted
        // before it is planned.
        auto extracted = DocumentExtractor::extractedDocument(*publication, made.document);
        if (!extracted)
            qFatal("conversion failed");
        auto plan = ReadingPlanner{}.makePlan(*extracted);
        if (!plan)
            qFatal("planning failed: %s", qPrintable(plan.error().message()));
        made.plan = std::move(*plan);
        return made;
    }();
    return instance;
}

// Rebuilds the presentation from the same document and plan in each iteration. The sizes are kept
// from the last build and reported after the loop, outside the timing.
void buildPresentation(benchmark::State& state)
{
    Book& generated = book();
    const DocumentPresentationBuilder builder;
    qsizetype blocks = 0;
    qsizetype chapters = 0;
    for (auto _ : state) {
        auto built = builder.buildNow(generated.document, *generated.plan);
        if (!built) {
            state.SkipWithError(built.error().message().toStdString().c_str());
            return;
        }
        blocks = built->blocks.size();
        chapters = built->chapters.size();
        benchmark::DoNotOptimize(built);
    }
    state.counters["blocks"] = double(blocks);
    state.counters["chapters"] = double(chapters);
    state.counters["segments"] = double(generated.plan->segments.size());
    // Decimal megabytes: 5000000 bytes are shown as 5.
    state.counters["file_MB"] = double(generated.document.fileSizeBytes) / 1e6;
}

// Times the extractor alone. The conversion and planning that book() also does are not part of
// this figure.
void extractEPUB(benchmark::State& state)
{
    Book& generated = book();
    const EPUBExtractor extractor;
    for (auto _ : state) {
        auto publication =
            extractor.extract(generated.document.localURL, generated.document.id, generated.document.displayName);
        if (!publication) {
            state.SkipWithError(EPUBExtractionError::kindName(publication.error().kind()));
            return;
        }
        benchmark::DoNotOptimize(publication);
    }
}

// A fixed count of three replaces the library's own choice of iterations, which keeps the run
// short for such slow cases.
BENCHMARK(buildPresentation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(extractEPUB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace lumavoce
