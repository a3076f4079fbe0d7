#include "support/epub/epub_test_book.h"
#include "documents/extraction/document_author_metadata.h"
#include "documents/extraction/document_extractor.h"
#include "documents/extraction/epub_extractor_worker.h"
#include "support/bounded_wait.h"
#include "managed_file_fixture.h"

#include <gtest/gtest.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

// The creators are raw XML placed after the title and language, so empty bytes give a book without
// an author. The upper-case language and the opening h1 are there for the extraction test, which
// expects "en" and a heading.
QByteArray bookWithCreators(const QByteArray& creators)
{
    EPUBTestBook book;
    book.add("OEBPS/content.opf",
             epubPackage(epubItem("c1", "c1.xhtml") + epubItem("c2", "c2.xhtml"),
                         "<itemref idref=\"c1\"/><itemref idref=\"c2\"/>",
                         "<dc:title>Two Chapters</dc:title><dc:language>EN</dc:language>" + creators));
    book.add("OEBPS/c1.xhtml", xhtmlDocument("<h1>One</h1><p>The first chapter.</p>"));
    book.add("OEBPS/c2.xhtml", xhtmlDocument("<p>The second chapter.</p>"));
    return book.build();
}

} // namespace

TEST(EpubRoute, ExtractsSectionsAsPagesThroughTheWorker)
{
    ManagedFolder folder;
    const ManagedDocument document = folder.write(bookWithCreators({}), "epub");
    // Declared before the extractor that uses its source, the worker is destroyed after it.
    EPUBExtractorWorker epub;
    DocumentExtractor extractor(std::make_shared<PDFExtractor>(), epub.publicationSource());
    const auto extracted = waitBounded(extractor.extract(document));
    ASSERT_TRUE(extracted);
    ASSERT_TRUE(*extracted) << message(extracted->error()).toStdString();
    // The first dereference opens the wait's optional, the second the extraction result; both were
    // asserted above.
    const ExtractedDocument& result = **extracted;
    ASSERT_EQ(result.pages.size(), 2);
    EXPECT_EQ(result.canonicalText, result.pages[0].canonicalText + QChar(0x0C) + result.pages[1].canonicalText);
    // The second page starts one unit after the first ends, leaving room for the U+000C separator.
    EXPECT_EQ(result.pages[1].globalUTF16Range.location, result.pages[0].canonicalText.size() + 1);
    EXPECT_EQ(result.languageMetadata, (DocumentLanguageMetadata{{{"en"}}, false}));
    ASSERT_TRUE(result.pages[0].textBlocks);
    EXPECT_EQ(result.pages[0].textBlocks->front().role, SourceTextBlockRole::heading);

    CancellationToken cancelled;
    cancelled.cancel();
    // The same document has just been extracted, so only the cancelled token can explain the
    // failure.
    const auto stopped = waitBounded(extractor.extract(document, cancelled));
    ASSERT_TRUE(stopped);
    ASSERT_FALSE(*stopped);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(stopped->error()));

    // The file starts with ZIP signature bytes but has no archive behind them, so the refusal must
    // arrive as an EPUB extraction error.
    const ManagedDocument broken = folder.write("PK\x03\x04 broken", "epub");
    const auto refused = waitBounded(extractor.extract(broken));
    ASSERT_TRUE(refused);
    ASSERT_FALSE(*refused);
    EXPECT_TRUE(std::holds_alternative<EPUBExtractionError>(refused->error()));
}

TEST(EpubRoute, AuthorsFromThePackage)
{
    ManagedFolder folder;
    EPUBExtractorWorker epub;
    DocumentAuthorMetadata metadata(epub.packageMetadataSource());
    const ManagedDocument two =
        folder.write(bookWithCreators("<dc:creator>Ann  Lee</dc:creator><dc:creator>Bo</dc:creator>"), "epub");
    // The double space in the first creator collapses, and the names are joined in package order.
    EXPECT_EQ(waitBounded(metadata.author(two)).value_or(std::nullopt), QStringLiteral("Ann Lee, Bo"));
    const ManagedDocument none = folder.write(bookWithCreators({}), "epub");
    // The fallback is a text here because the expected answer is itself empty: with an empty
    // fallback, a wait that gave no answer would pass unnoticed.
    EXPECT_EQ(waitBounded(metadata.author(none)).value_or(QStringLiteral("unexpected")), std::nullopt);
}
