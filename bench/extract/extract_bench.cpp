// Extracts one file and prints its pages, characters, warnings and the time taken.
//
//   bench_extract <file.pdf>
//   bench_extract --generate-pdf <pages> <out.pdf>    writes a book of prose pages
//
// Peak memory: run it under /usr/bin/time -v.

#include "documents/pdf/pdf_extractor.h"
#include "support/pdf/pdf_test_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

using namespace lumavoce;

namespace {

int generate(int pages, const QString& path)
{
    testing::PdfTestDocument document;
    for (int p = 0; p < pages; ++p) {
        testing::PdfTestPage page;
        page.runs.push_back({QStringLiteral("Chapter %1").arg(p + 1), 72, 730, 16});
        for (int line = 0; line < 45; ++line)
            page.runs.push_back({QStringLiteral("This is line %1 of page %2, a line of ordinary prose to read aloud.")
                                     .arg(line + 1)
                                     .arg(p + 1),
                                 72, 700.0 - 13.5 * line, 10.5});
        page.runs.push_back({QString::number(p + 1), 300, 40, 9});
        document.pages.push_back(page);
    }
    QFile file(path);
    const QByteArray bytes = document.build();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    std::printf("wrote %s: %d pages, %lld bytes\n", qPrintable(path), pages, static_cast<long long>(bytes.size()));
    return 0;
}

int extract(const QString& path)
{
    ManagedDocument document;
    document.id = QUuid::createUuid();
    document.displayName = QFileInfo(path).fileName();
    document.localURL = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    document.fileSizeBytes = QFileInfo(path).size();
    if (document.kind() != ManagedDocumentKind::pdf) {
        std::printf("only PDF files are extracted here so far\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    const auto extracted = PDFExtractor().extract(document);
    const qint64 elapsed = timer.elapsed();
    if (!extracted) {
        std::printf("refused after %lld ms: %s\n", static_cast<long long>(elapsed),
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
                extracted->quality.score, static_cast<long long>(elapsed));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--generate-pdf"))
        return generate(arguments[2].toInt(), arguments[3]);
    if (arguments.size() == 2)
        return extract(arguments[1]);
    std::fprintf(stderr, "usage: bench_extract <file.pdf> | --generate-pdf <pages> <out.pdf>\n");
    return 2;
}
