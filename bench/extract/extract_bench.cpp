// Extracts one file and prints its pages, characters, warnings and the time taken; a PDF is then
// converted by `pdftotext FILE /dev/null` and our time and peak memory printed as ratios of its
// (--no-anchor leaves that out, for timing the whole process from outside).
//
//   bench_extract <file.pdf|file.epub> [repeats]   extracts `repeats` times (default 1), prints
//                                                  the fastest (--pdf-workers <n>: a PDF's pages
//                                                  on at most n threads); an EPUB is then unpacked by
//                                                  `unzip -p` as often and the ratio printed
//                                                  (--epub-workers <n>: its spine documents on at
//                                                  most n threads)
//   bench_extract --generate-pdf <pages> <out.pdf>         writes a book of prose pages
//   bench_extract --generate-code-pdf <pages> <out.pdf>    writes a programming book (prose,
//                                                          formulas and Courier listings)
//   bench_extract --generate-jbig2-pdf <pages> <out.pdf>   writes a hostile file: a page of prose,
//                                                          then pages whose content streams are
//                                                          JBIG2-coded (1.25 GB each once decoded)
//   bench_extract --generate-epub <megabytes> <out.epub>   writes a book of prose chapters
//   bench_extract --generate-epub-files <files> <out.epub> writes a book of that many short,
//                                                          compressed chapters with a contents page
//
// --pages-in-process reads a PDF's pages in this process rather than in page reader processes
// (no bound on a page; for comparing what the readers cost); --page-readers <n> starts at most n
// page reader processes for the workers to share.
//
// Peak memory: run it under /usr/bin/time -v (page reader processes are counted apart).

#include "support/epub/epub_test_book.h"
#include "documents/extraction/document_extractor.h"
#include "documents/extraction/epub_extractor_worker.h"
#include "support/pdf/pdf_test_writer.h"

#include "../anchor/anchor_command.h"
#include "../extraction_workers/extraction_workers.h"

#include <QEventLoop>
#include <QRandomGenerator>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>
#include <limits>

using namespace lumavoce;

namespace {

// The extractors' thread counts (--epub-workers, --pdf-workers).
bench::ExtractionWorkers extractionWorkers;

// Writes a generated book and says what was written; 0 on success, 1 when the file cannot be
// written.
int writeBook(const QString& path, const QByteArray& bytes, const QString& shape)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    std::printf("wrote %s: %s%lld bytes\n", qPrintable(path), qPrintable(shape), static_cast<long long>(bytes.size()));
    return 0;
}

int generate(int pages, const QString& path)
{
    testing::PDFTestDocument document;
    for (int p = 0; p < pages; ++p) {
        testing::PDFTestPage page;
        page.runs.push_back({QStringLiteral("Chapter %1").arg(p + 1), 72, 730, 16});
        for (int line = 0; line < 45; ++line)
            page.runs.push_back({QStringLiteral("This is line %1 of page %2, a line of ordinary prose to read aloud.")
                                     .arg(line + 1)
                                     .arg(p + 1),
                                 72, 700.0 - 13.5 * line, 10.5});
        page.runs.push_back({QString::number(p + 1), 300, 40, 9});
        document.pages.push_back(page);
    }
    return writeBook(path, document.build(), QStringLiteral("%1 pages, ").arg(pages));
}

// A programming book: prose paragraphs with inline formulas between listings set in Courier,
// the shape where math speech and the planner's patterns work hardest.
int generateCode(int pages, const QString& path)
{
    static const char* const prose[] = {
        "The loop below visits every element once, so its cost grows as n + 1 comparisons.",
        "When x = 2 and y = 3 the expression x^2 + y^2 gives 13, as the test expects.",
        "Section %1 shows how the cache keeps (a + b) / 2 entries on average.",
        "Each call returns a value v <= 255, which fits in one byte of the buffer.",
        "Note that i < n holds at the start of every pass through the body.",
        "The function is pure: it reads its arguments and never writes global state.",
    };
    static const char* const code[] = {
        "for (int i = 0; i < n; ++i) {",
        "    total += values[i] * weights[i];",
        "    if (total >= limit && i != last)",
        "        return total / (i + 1);",
        "}",
        "std::vector<int> squares = {1, 4, 9, 16, 25};",
        "auto area = width * height - 2 * border;",
        "while (left <= right) { mid = (left + right) / 2; }",
        "x = a^2 + b^2; // see chapter %1",
        "const char* path = \"/usr/share/data/file.txt\";",
        "int f(int a, int b) { return a % b == 0 ? a : b; }",
    };
    testing::PDFTestDocument document;
    for (int p = 0; p < pages; ++p) {
        testing::PDFTestPage page;
        page.runs.push_back({QStringLiteral("Chapter %1: Working with loops").arg(p / 12 + 1), 72, 740, 14});
        double y = 712;
        for (int block = 0; y > 80; ++block) {
            const bool listing = block % 2 == 1;
            const int lines = listing ? 6 + (p + block) % 5 : 3;
            for (int line = 0; line < lines && y > 80; ++line, y -= 12.5) {
                const int pick = (p * 7 + block * 3 + line) % (listing ? 11 : 6);
                QString text = QString::fromLatin1(listing ? code[pick] : prose[pick]);
                if (text.contains(QLatin1String("%1")))
                    text = text.arg(p + 1);
                testing::PDFTestRun run{text, listing ? 90.0 : 72.0, y, listing ? 9.0 : 10.5};
                if (listing)
                    run.font = "Courier";
                page.runs.push_back(run);
            }
            y -= 8;
        }
        page.runs.push_back({QString::number(p + 1), 300, 40, 9});
        document.pages.push_back(page);
    }
    return writeBook(path, document.build(), QStringLiteral("%1 pages, ").arg(pages));
}

int generateJBIG2(int pages, const QString& path)
{
    testing::PDFTestDocument document;
    document.pages.push_back(testing::pageWithLines({QStringLiteral("A page of ordinary prose comes first.")}));
    for (int p = 0; p < pages; ++p)
        document.pages.push_back(testing::imageCodedPage("/JBIG2Decode"));
    return writeBook(path, document.build(), QStringLiteral("%1 JBIG2-coded pages, ").arg(pages));
}

int generateEpub(int megabytes, const QString& path)
{
    static const char* const words[] = {"the",     "reader",  "listened", "while",    "a",      "quiet",
                                        "voice",   "carried", "every",    "sentence", "across", "long",
                                        "evening", "pages",   "of",       "stories"};
    QRandomGenerator random(7);
    testing::EPUBTestBook book;
    QByteArray manifest, spine;
    qsizetype total = 0;
    for (int chapter = 1; total < qsizetype(megabytes) * 1024 * 1024; ++chapter) {
        QByteArray body = "<h1>Chapter " + QByteArray::number(chapter) + "</h1>";
        for (int paragraph = 0; paragraph < 60; ++paragraph) {
            body += "<p>";
            for (int word = 0; word < 80; ++word)
                body += QByteArray(words[random.bounded(16)]) + (word % 12 == 11 ? ". " : " ");
            body += "end.</p>";
        }
        const QByteArray name = "c" + QByteArray::number(chapter);
        manifest += testing::epubItem(name, name + ".xhtml");
        spine += "<itemref idref=\"" + name + "\"/>";
        const QByteArray document = testing::xhtmlDocument(body);
        book.addStored("OEBPS/" + name + ".xhtml", document);
        total += document.size();
    }
    book.add("OEBPS/content.opf", testing::epubPackage(manifest, spine));
    return writeBook(path, book.build(), QString());
}

// A book shaped like a long real one: many short chapter files (as converters split books),
// deflated, with the markup such files carry (classes, ids, emphasis, links, a note reference
// and a section type), and a navigation document listing them all.
int generateEpubFiles(int files, const QString& path)
{
    static const char* const words[] = {
        "the",      "reader", "listened", "while",   "a",        "quiet",   "voice",   "carried", "every",
        "sentence", "across", "long",     "evening", "pages",    "of",      "stories", "harbour", "light",
        "keeper",   "boats",  "came",     "in",      "under",    "grey",    "skies",   "and",     "waited",
        "for",      "news",   "from",     "town",    "letters",  "arrived", "late",    "winter",  "slowly",
        "turned",   "toward", "spring",   "when",    "children", "ran",     "down",    "to",      "shore"};
    constexpr int wordCount = int(sizeof(words) / sizeof(words[0]));
    QRandomGenerator random(11);
    testing::EPUBTestBook book;
    QByteArray manifest = testing::epubItem("nav", "nav.xhtml", "application/xhtml+xml", "nav");
    QByteArray spine, contents;
    qsizetype total = 0;
    for (int chapter = 1; chapter <= files; ++chapter) {
        const QByteArray number = QByteArray::number(chapter);
        QByteArray body = "<section epub:type=\"chapter\" id=\"s" + number + "\" class=\"chapter\">"
            + "<h2 class=\"title\" id=\"h" + number + "\">Chapter " + number + "</h2>";
        const int paragraphs = 10 + int(random.bounded(8));
        for (int paragraph = 0; paragraph < paragraphs; ++paragraph) {
            body += "<p class=\"" + QByteArray(paragraph == 0 ? "first" : "body") + "\" id=\"p" + number + "-"
                + QByteArray::number(paragraph) + "\">";
            const int length = 40 + int(random.bounded(60));
            for (int word = 0; word < length; ++word) {
                const QByteArray text = words[random.bounded(wordCount)];
                if (word % 17 == 5)
                    body += "<em>" + text + "</em>";
                else if (word % 29 == 13)
                    body += "<span class=\"smallcaps\">" + text + "</span>";
                else
                    body += text;
                body += word % 11 == 10 ? ".\n" : " ";
            }
            if (paragraph == 2)
                body += "<a epub:type=\"noteref\" href=\"#n" + number + "\" class=\"ref\">1</a>";
            body += "end.</p>\n";
        }
        body += "<aside epub:type=\"footnote\" id=\"n" + number + "\"><p>A note to chapter " + number
            + ".</p></aside></section>";
        const QByteArray name = "c" + number;
        manifest += testing::epubItem(name, "text/" + name + ".xhtml");
        spine += "<itemref idref=\"" + name + "\"/>";
        contents += "<li><a href=\"text/" + name + ".xhtml\">Chapter " + number + "</a></li>";
        const QByteArray document =
            testing::xhtmlDocument(body, "<link rel=\"stylesheet\" type=\"text/css\" href=\"../style.css\"/>");
        book.add("OEBPS/text/" + name + ".xhtml", document);
        total += document.size();
    }
    // A style sheet of the usual few kilobytes, linked from every chapter.
    QByteArray css = "p { margin: 0; text-indent: 1em; }\n.smallcaps { font-variant: small-caps; }\n"
                     ".ref { vertical-align: super; font-size: 0.8em; color: #336699; }\n";
    for (int rule = 0; rule < 120; ++rule)
        css += ".style" + QByteArray::number(rule) + ", div.block" + QByteArray::number(rule)
            + " > p { margin: 0.5em 0; line-height: 1.4; color: #" + QByteArray::number(0x101010 + rule * 977, 16)
            + "; }\n";
    book.add("OEBPS/style.css", css);
    book.add(
        "OEBPS/nav.xhtml",
        testing::xhtmlDocument("<nav epub:type=\"toc\" id=\"toc\"><h1>Contents</h1><ol>" + contents + "</ol></nav>"));
    manifest += testing::epubItem("css", "style.css", "text/css");
    book.add("OEBPS/content.opf", testing::epubPackage(manifest, spine));
    return writeBook(path, book.build(),
                     QStringLiteral("%1 chapter files, %2 bytes of XHTML, ").arg(files).arg(qint64(total)));
}

// One extraction; its wall time goes to `elapsed`.
std::optional<Result<ExtractedDocument, DocumentExtractionError>> extractOnce(const QString& path, qint64& elapsed)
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
    elapsed = timer.nsecsElapsed();
    return outcome;
}

int extract(const QString& path, int repeats, bool withAnchor)
{
    std::optional<Result<ExtractedDocument, DocumentExtractionError>> outcome;
    qint64 fastest = std::numeric_limits<qint64>::max();
    for (int run = 0; run < std::max(1, repeats); ++run) {
        qint64 elapsed = 0;
        outcome = extractOnce(path, elapsed);
        fastest = std::min(fastest, elapsed);
    }
    const auto& extracted = *outcome;
    if (!extracted) {
        std::printf("refused after %lld ms: %s\n", static_cast<long long>(fastest / 1000000),
                    qPrintable(message(extracted.error())));
        return 1;
    }
    qsizetype blocks = 0;
    for (const SourcePage& page : extracted->pages)
        blocks += page.textBlocks ? page.textBlocks->size() : 0;
    std::printf("pages %lld, characters %lld, warnings %lld, blocks %lld, score %.3f, time %lld ms\n",
                static_cast<long long>(extracted->pages.size()),
                static_cast<long long>(extracted->canonicalText.size()),
                static_cast<long long>(extracted->quality.warnings.size()), static_cast<long long>(blocks),
                extracted->quality.score, static_cast<long long>(fastest / 1000000));
    if (withAnchor && path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        bench::printAnchorComparison("extraction", double(fastest) / 1e9, QStringLiteral("pdftotext"),
                                     {path, QStringLiteral("/dev/null")});
    else if (withAnchor && path.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive))
        bench::printAnchorRatio("extraction", double(fastest) / 1e9, QStringLiteral("unzip"),
                                {QStringLiteral("-p"), path}, std::max(1, repeats));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments();
    const bool withAnchor = !arguments.removeOne(QStringLiteral("--no-anchor"));
    extractionWorkers = bench::takeExtractionWorkers(arguments);
    if (arguments.removeOne(QStringLiteral("--pages-in-process")))
        extractionWorkers.pdf.pageReader.reset();
    if (const qsizetype at = arguments.indexOf(QLatin1String("--page-readers")); at >= 0 && at + 1 < arguments.size()) {
        extractionWorkers.pdf.pageReaders = arguments[at + 1].toInt();
        arguments.remove(at, 2);
    }
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--generate-pdf"))
        return generate(arguments[2].toInt(), arguments[3]);
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--generate-code-pdf"))
        return generateCode(arguments[2].toInt(), arguments[3]);
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--generate-jbig2-pdf"))
        return generateJBIG2(arguments[2].toInt(), arguments[3]);
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--generate-epub"))
        return generateEpub(arguments[2].toInt(), arguments[3]);
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--generate-epub-files"))
        return generateEpubFiles(arguments[2].toInt(), arguments[3]);
    if ((arguments.size() == 2 || arguments.size() == 3) && !arguments[1].startsWith(QLatin1String("--")))
        return extract(arguments[1], arguments.size() == 3 ? arguments[2].toInt() : 1, withAnchor);
    std::fprintf(
        stderr,
        "usage: bench_extract <file> [repeats] [--no-anchor] [--epub-workers <n>] [--pdf-workers <n>] "
        "[--pages-in-process] [--page-readers <n>] | --generate-pdf <pages> <out.pdf> | --generate-jbig2-pdf <pages> <out.pdf> | "
        "--generate-code-pdf <pages> <out.pdf> | --generate-epub <MB> <out.epub> | "
        "--generate-epub-files <files> <out.epub>\n");
    return 2;
}
