/*
 * Tests how DocumentExtractor turns an EPUB publication into pages and how it chooses between the
 * PDF and EPUB readers. Publications are assembled in memory from short section specs, then either
 * converted directly or served through a fixed source to the asynchronous extract call. The
 * refusal cases each break one consistency rule of an otherwise valid publication, so the expected
 * error points to that rule.
 */
#include "documents/extraction/document_extractor.h"
#include "support/bounded_wait.h"
#include "managed_file_fixture.h"
#include "support/pdf/pdf_test_writer.h"

#include <gtest/gtest.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

using EPUBKind = EPUBExtractionError::Kind;

// The ranges are pairs of location and length in UTF-16 units, counted from the start of this
// section's own text rather than of the whole publication.
struct SectionSpec {
    QString text;
    std::vector<SourceRange> blocks;
    QList<SourceRange> omissions;
};

// Builds a publication whose parts agree: the sections' texts joined by U+000C equal the canonical
// text, and each global range starts where its section really lies. The tests rely on this to
// break one rule at a time afterwards.
EPUBPublication publication(const QUuid& id, const std::vector<SectionSpec>& specs, QStringList languages = {})
{
    EPUBPublication result;
    result.documentID = id;
    result.metadata.title = QStringLiteral("Title");
    result.metadata.languages = languages;
    qint64 offset = 0;
    for (size_t k = 0; k < specs.size(); ++k) {
        EPUBSection section;
        section.sectionIndex = section.spineIndex = qint64(k);
        section.resourcePath = QStringLiteral("OEBPS/s%1.xhtml").arg(k);
        section.canonicalText = specs[k].text;
        section.globalUTF16Range = {offset, specs[k].text.size()};
        for (const SourceRange& range : specs[k].blocks) {
            EPUBTextBlock block;
            block.sourceRange = range;
            block.text = specs[k].text.mid(range.location, range.length);
            // Giving the first section title blocks and the later ones paragraph blocks lets a
            // test see that a title becomes a heading.
            block.role = k == 0 ? EPUBTextBlockRole::title() : EPUBTextBlockRole::paragraph();
            section.blocks.append(block);
        }
        section.narrationOmissionRanges = specs[k].omissions;
        // The separator goes before each section but the first, so none trails the text. An empty
        // section still gets its own.
        if (k > 0)
            result.canonicalText += QChar(0x0C);
        result.canonicalText += specs[k].text;
        result.sections.append(section);
        // The extra unit stands for the separator. It is added after the last section too, where
        // the offset is no longer used.
        offset += specs[k].text.size() + 1;
    }
    return result;
}

// The path names no file on purpose: a fixed source never reads it, and for a PDF it leads to the
// missing-file error.
ManagedDocument documentWithId(const QUuid& id, const QString& name)
{
    ManagedDocument document;
    document.id = id;
    document.localURL = QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name);
    return document;
}

// An EPUB source that answers with a fixed result, optionally cancelling the token first.
EPUBPublicationSource fixedSource(Result<EPUBPublication, EPUBExtractionError> answer)
{
    // The answer is captured by value and the arguments are ignored, so the same result comes back
    // whatever document is asked for.
    return
        [answer](QString, QUuid, QString,
                 CancellationToken) -> QCoro::Task<Result<EPUBPublication, EPUBExtractionError>> { co_return answer; };
}

} // namespace

TEST(DocumentExtractor, EpubSectionsBecomePages)
{
    const QUuid id = QUuid::createUuid();
    const ManagedDocument document = documentWithId(id, "book.epub");
    const auto one = DocumentExtractor::extractedDocument(publication(id, {{"Only section", {{0, 12}}, {}}}), document);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->pages.size(), 1);
    EXPECT_EQ(one->pages[0].globalUTF16Range, (SourceRange{0, 12}));
    EXPECT_EQ(one->canonicalText, "Only section");
    EXPECT_EQ(one->pages[0].textBlocks, (QList<SourceTextBlock>{{{0, 12}, SourceTextBlockRole::heading}}));
    EXPECT_EQ(one->quality, ExtractionQuality::perfect());
    EXPECT_EQ(one->extractionVersion, currentExtractionVersion);
    EXPECT_FALSE(one->languageMetadata);

    // Lengths 10, 0 and 5 with two separators give starts 0, 11 and 12 and a total of 17. The
    // empty middle section must still become a page, or later page numbers would shift. The
    // languages "EN" and "en" merge into one lower-case entry.
    const auto three = DocumentExtractor::extractedDocument(
        publication(id, {{"0123456789", {{0, 10}}, {}}, {"", {}, {}}, {"abcde", {{0, 5}}, {}}}, {"EN", "en"}),
        document);
    ASSERT_TRUE(three);
    ASSERT_EQ(three->pages.size(), 3);
    EXPECT_EQ(three->pages[1].globalUTF16Range, (SourceRange{11, 0}));
    EXPECT_EQ(three->pages[2].globalUTF16Range, (SourceRange{12, 5}));
    EXPECT_EQ(three->canonicalText.size(), 17);
    EXPECT_EQ(three->pages[1].textBlocks, QList<SourceTextBlock>{});
    // An empty list of omissions becomes an absent value, not an empty list.
    EXPECT_FALSE(three->pages[0].narrationOmissionRanges);
    EXPECT_EQ(three->languageMetadata, (DocumentLanguageMetadata{{{"en"}}, false}));
}

TEST(DocumentExtractor, EpubConversionRefusals)
{
    const QUuid id = QUuid::createUuid();
    const ManagedDocument document = documentWithId(id, "book.epub");
    const QString text = QStringLiteral("0123456789abc");
    EPUBPublication wrongText = publication(id, {{text, {}, {}}});
    wrongText.canonicalText += "x";
    EPUBPublication misplaced = publication(id, {{text, {{0, 13}}, {}}, {text, {{0, 13}}, {}}});
    // The second section should start at 14, after 13 units and the separator; it now claims 15
    // while the joined text is still right.
    misplaced.sections[1].globalUTF16Range.location += 1;
    EPUBPublication wrongSeparator = publication(id, {{text, {}, {}}, {text, {}, {}}});
    // Index 13 holds the separator. Replacing it keeps the length the same, so a check of lengths
    // alone would not notice.
    wrongSeparator.canonicalText[text.size()] = u' ';
    EPUBPublication shortText = publication(id, {{text, {}, {}}, {text, {}, {}}});
    shortText.canonicalText.chop(1);
    struct Case {
        const char* name;
        EPUBPublication publication;
        // Empty means that the conversion must succeed.
        std::optional<EPUBExtractionError> error;
    };
    // Faults in the publication as a whole give invalidPackageDocument, while bad ranges within a
    // section name that section's path. Omission {5, 2} covers units 5 and 6, so {6, 3} overlaps
    // it and is refused, whereas {7, 3} only touches it and is accepted. Blocks {0, 4} and {2, 4}
    // share units 2 and 3.
    const Case cases[] = {
        {"overlapping omissions", publication(id, {{text, {}, {{5, 2}, {6, 3}}}}),
         EPUBExtractionError::invalidXHTML("OEBPS/s0.xhtml")},
        {"touching omissions", publication(id, {{text, {{0, 13}}, {{5, 2}, {7, 3}}}}), std::nullopt},
        {"another document", publication(QUuid::createUuid(), {{text, {}, {}}}),
         EPUBExtractionError(EPUBKind::invalidPackageDocument)},
        {"no sections", publication(id, {}), EPUBExtractionError(EPUBKind::invalidPackageDocument)},
        {"joined text differs", wrongText, EPUBExtractionError(EPUBKind::invalidPackageDocument)},
        {"joined by another separator", wrongSeparator, EPUBExtractionError(EPUBKind::invalidPackageDocument)},
        {"joined text cut short", shortText, EPUBExtractionError(EPUBKind::invalidPackageDocument)},
        {"section out of place", misplaced, EPUBExtractionError(EPUBKind::invalidPackageDocument)},
        {"block not on whole text", publication(id, {{text, {{0, 4}, {2, 4}}, {}}}),
         EPUBExtractionError::invalidXHTML("OEBPS/s0.xhtml")},
    };
    for (const Case& c : cases) {
        const auto result = DocumentExtractor::extractedDocument(c.publication, document);
        EXPECT_EQ(result.hasValue(), !c.error) << c.name;
        // Both sides are tested before use, so a case with the wrong outcome is reported by the
        // check above and the loop goes on to the next.
        if (!result && c.error) {
            EXPECT_EQ(result.error(), *c.error) << c.name;
        }
    }
}

TEST(DocumentExtractor, RoutesByKind)
{
    ManagedFolder folder;
    PDFTestDocument pdf;
    pdf.pages.push_back(pageWithLines({"A page of ordinary prose that reads well aloud."}));
    const QUuid epubId = QUuid::createUuid();
    // The PDF side is real and the EPUB side fixed, so the result shows which reader was used. The
    // publication carries epubId, and the EPUB document below must have the same id, or the
    // conversion would refuse it as belonging to another document.
    DocumentExtractor extractor(std::make_shared<PDFExtractor>(),
                                fixedSource(publication(epubId, {{"Section text", {{0, 12}}, {}}})));

    for (const char* extension : {"txt", "TXT"}) {
        const auto result =
            waitBounded(extractor.extract(documentWithId(QUuid::createUuid(), QString("a.") + extension)));
        ASSERT_TRUE(result);
        ASSERT_FALSE(*result);
        // The error keeps the extension as written, "TXT" included, although the kind is chosen
        // without regard to case.
        EXPECT_EQ(std::get<DocumentImportError>(result->error()),
                  DocumentImportError::unsupportedFileType(QString::fromLatin1(extension)));
    }

    // The kind comes from the lower-cased extension; the library's own check wants lower case.
    const ManagedDocument mixedCase = folder.write(pdf.build(), "Pdf");
    const auto routed = waitBounded(extractor.extract(mixedCase));
    ASSERT_TRUE(routed);
    ASSERT_TRUE(*routed);
    EXPECT_EQ((*routed)->pages.size(), 1);

    // A missing-file error of the PDF type shows that the request reached the PDF reader.
    const auto missing = waitBounded(extractor.extract(documentWithId(QUuid::createUuid(), "gone.pdf")));
    ASSERT_TRUE(missing);
    EXPECT_EQ(std::get<PDFExtractionError>(missing->error()),
              PDFExtractionError::of(PDFExtractionError::Kind::fileMissing));

    const auto epub = waitBounded(extractor.extract(documentWithId(epubId, "book.epub")));
    ASSERT_TRUE(epub);
    ASSERT_TRUE(*epub);
    EXPECT_EQ((*epub)->canonicalText, "Section text");
}

TEST(DocumentExtractor, EpubErrorsPassUnchanged)
{
    struct Case {
        EPUBExtractionError given;
        DocumentExtractionError expected;
    };
    // Errors from the EPUB source keep their type and kind, except cancellation, which becomes the
    // general CancellationError so that callers can treat it alike for both formats.
    const Case cases[] = {
        {EPUBExtractionError(EPUBExtractionError::Kind::missingContainer),
         EPUBExtractionError(EPUBExtractionError::Kind::missingContainer)},
        {EPUBExtractionError(EPUBExtractionError::Kind::cancelled), CancellationError{}},
    };
    for (const Case& c : cases) {
        DocumentExtractor extractor(std::make_shared<PDFExtractor>(), fixedSource(fail(c.given)));
        const auto result = waitBounded(extractor.extract(documentWithId(QUuid::createUuid(), "x.epub")));
        ASSERT_TRUE(result);
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error(), c.expected);
    }
    // The message of the combined error type is that of the error it holds.
    EXPECT_EQ(message(DocumentExtractionError(PDFExtractionError::of(PDFExtractionError::Kind::emptyDocument))),
              "This PDF has no pages.");
}
