#include "support/views/built_fixture_book.h"

#include "documents/epub/epub_extractor.h"
#include "documents/extraction/document_extractor.h"
#include "planning/builder/reading_planner.h"
#include "reader/builder/document_presentation_builder.h"
#include "support/epub/epub_test_book.h"
#include "support/views/fixture_book.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace lumavoce::testing {

namespace {

const QUuid fixtureID(QStringLiteral("5E1F0C2A-7B3D-4E8F-9A10-B2C3D4E5F607"));

QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// A body paragraph; some are read in two segments, some have a red first word and a blue last word, as a book's own colours.
QByteArray paragraph(int seed)
{
    QStringList parts;
    // Every fifth is longer than one spoken segment may be, so the planner splits it.
    const int count = seed % 5 == 3 ? 7 : 2 + seed % 3;
    for (int part = 0; part < count; ++part)
        parts << fixtureSentences().at((seed + part * 3) % fixtureSentences().size());
    const QString text = parts.join(u' ');
    if (seed % 4 != 1)
        return "<p>" + escaped(text) + "</p>\n";
    const qsizetype firstSpace = text.indexOf(u' ');
    const qsizetype lastSpace = text.lastIndexOf(u' ');
    return "<p><span style=\"color: #cc1a1a\">" + escaped(text.left(firstSpace)) + "</span>"
        + escaped(text.mid(firstSpace, lastSpace + 1 - firstSpace)) + "<span style=\"color: #1a33cc\">"
        + escaped(text.mid(lastSpace + 1, text.size() - lastSpace - 2)) + "</span>.</p>\n";
}

QByteArray chapterBody(int chapter, int bodyCount)
{
    QByteArray body;
    const bool opening = chapter == 0;
    if (opening) {
        body += "<h1 epub:type=\"title\">The Lighthouse Keeper</h1>\n";
        body += "<p epub:type=\"subtitle\">A story in short chapters</p>\n";
    }
    body += "<h2>Chapter " + QByteArray::number(chapter + 1) + "</h2>\n";
    for (int index = 0; index < bodyCount; ++index) {
        body += paragraph(chapter * 7 + index);
        if (opening && index == 1)
            body += "<ul><li>Supplies: oil for the lamp, spare wicks, two panes of glass.</li></ul>\n";
        if (opening && index == 2)
            body += "<p>" + escaped(QStringLiteral("She wrote <b>Storm</b> in the margin and *underlined* it twice."))
                + "</p>\n";
    }
    if (opening)
        body += "<p>\u2726 \u2726 \u2726</p>\n";
    return body;
}

void report(const char* step, const QString& message)
{
    std::fprintf(stderr, "built fixture book: %s: %s\n", step, qPrintable(message));
}

} // namespace

QByteArray fixtureBookEPUB(int blockCount)
{
    // About ten blocks a chapter, a few more in the first.
    const int chapters = std::max(1, (blockCount + 9) / 10);
    QByteArray manifest;
    QByteArray spine;
    EPUBTestBook book;
    for (int chapter = 0; chapter < chapters; ++chapter) {
        const QByteArray id = "c" + QByteArray::number(chapter + 1);
        manifest += epubItem(id, id + ".xhtml");
        spine += "<itemref idref=\"" + id + "\"/>";
        const QByteArray document =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" lang=\"en\">\n"
            "<head><title>"
            + id + "</title></head>\n<body>\n" + chapterBody(chapter, chapter == 0 ? 8 : 9) + "</body>\n</html>\n";
        book.add("OEBPS/" + id + ".xhtml", document);
    }
    book.add("OEBPS/content.opf",
             epubPackage(manifest, spine,
                         "<dc:title>The Lighthouse Keeper</dc:title><dc:creator>Mara Quill</dc:creator>"
                         "<dc:language>en</dc:language>"));
    return book.build();
}

FixtureBook makeBuiltFixtureBook(int blockCount)
{
    FixtureBook fixture;
    fixture.book = ActiveBook{fixtureID, QStringLiteral("The Lighthouse Keeper"), QStringLiteral("Mara Quill")};
    QTemporaryDir folder;
    ManagedDocument document;
    document.id = fixtureID;
    document.displayName = fixture.book.displayName;
    const QString path = folder.filePath(fixtureID.toString(QUuid::WithoutBraces).toLower() + ".epub");
    const QByteArray bytes = fixtureBookEPUB(blockCount);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        report("write", path);
        return fixture;
    }
    file.close();
    document.localURL = QUrl::fromLocalFile(path);
    document.fileSizeBytes = bytes.size();

    auto publication = EPUBExtractor().extract(document.localURL, document.id, document.displayName);
    if (!publication) {
        report("extract", publication.error().message());
        return fixture;
    }
    auto extracted = DocumentExtractor::extractedDocument(*publication, document);
    if (!extracted) {
        report("pages", extracted.error().message());
        return fixture;
    }
    auto plan = ReadingPlanner{}.makePlan(*extracted);
    if (!plan) {
        report("plan", plan.error().message());
        return fixture;
    }
    auto presentation = DocumentPresentationBuilder().buildNow(document, *plan);
    if (!presentation) {
        report("presentation", presentation.error().message());
        return fixture;
    }
    fixture.plan = std::move(*plan);
    fixture.presentation = std::make_shared<const ReaderPresentation>(std::move(*presentation));
    return fixture;
}

} // namespace lumavoce::testing
