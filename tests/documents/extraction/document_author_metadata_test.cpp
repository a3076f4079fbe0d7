#include "documents/extraction/document_author_metadata.h"
#include "support/bounded_wait.h"
#include "managed_file_fixture.h"
#include "support/pdf/pdf_test_writer.h"

#include <gtest/gtest.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

QByteArray pdfWithAuthor(const std::optional<QString>& author)
{
    PDFTestDocument document;
    document.pages.push_back(pageWithLines({"Text"}));
    document.author = author;
    return document.build();
}

// An EPUB package source answering with fixed creators, or failing.
EPUBPackageMetadataSource packages(std::optional<QStringList> creators, bool cancelWhileOpening = false)
{
    // The captures live in the closure, not in the coroutine frame, so the returned source must
    // stay alive until a task started from it has finished.
    return [creators, cancelWhileOpening](
               QString, QString, CancellationToken token) -> QCoro::Task<Result<EPUBMetadata, EPUBExtractionError>> {
        // Cancelling here does not stop the source: it still returns its metadata, which lets a
        // test check that the caller looks at the token again after a successful answer. That
        // works only if copies of a token share their state.
        if (cancelWhileOpening)
            token.cancel();
        if (!creators)
            co_return fail(EPUBExtractionError(EPUBExtractionError::Kind::missingContainer));
        EPUBMetadata metadata;
        metadata.title = QStringLiteral("Title");
        metadata.creators = *creators;
        co_return metadata;
    };
}

std::optional<QString> lookUp(DocumentAuthorMetadata& metadata, const ManagedDocument& document,
                              CancellationToken token = {})
{
    // Two optionals are nested: the outer one says whether the wait produced an answer, the inner
    // one whether an author was found. Flattening them would hide a missing answer, hence the
    // separate check.
    const auto answer = waitBounded(metadata.author(document, token));
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(std::nullopt);
}

} // namespace

TEST(DocumentAuthorMetadata, PDFAuthors)
{
    ManagedFolder folder;
    DocumentAuthorMetadata metadata(packages(QStringList{}));
    struct Case {
        const char* name;
        std::optional<QString> author;
        std::optional<QString> expected;
    };
    // Runs of spaces, tabs and line breaks collapse to one space and the ends are trimmed. An
    // author over 2048 UTF-16 units or holding a forbidden character is refused whole, not
    // shortened or cleaned. The U+0000 case passes the length 8 (3 + 1 + 4) because the conversion
    // would otherwise stop at the null.
    const Case cases[] = {
        {"whitespace", QStringLiteral("  Ada \t King\n\r Lovelace  "), QStringLiteral("Ada King Lovelace")},
        {"2048 units", QString(2048, QLatin1Char('a')), QString(2048, QLatin1Char('a'))},
        {"2049 units", QString(2049, QLatin1Char('a')), std::nullopt},
        {"U+0000", QString::fromUtf16(u"Ada\u0000King", 8), std::nullopt},
        {"zero-width joiner", QStringLiteral("Ada\u200DKing"), std::nullopt},
        {"only spaces", QStringLiteral("   "), std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ManagedDocument document = folder.write(pdfWithAuthor(c.author));
        EXPECT_EQ(lookUp(metadata, document), c.expected) << c.name;
        EXPECT_EQ(DocumentAuthorMetadata::pdfAuthor(document.localURL.toLocalFile()), c.expected) << c.name;
    }

    // The author inside is acceptable, so the empty result comes from the encryption alone.
    const ManagedDocument encrypted =
        folder.write(encryptWithQpdf(pdfWithAuthor(QStringLiteral("Ada Lovelace")), "", "owner"));
    EXPECT_EQ(lookUp(metadata, encrypted), std::nullopt);

    ManagedDocument resized = folder.write(pdfWithAuthor(QStringLiteral("Ada Lovelace")));
    // One byte of difference between the recorded size and the file on disk is enough to give no
    // author.
    resized.fileSizeBytes += 1;
    EXPECT_EQ(lookUp(metadata, resized), std::nullopt);

    const ManagedDocument valid = folder.write(pdfWithAuthor(QStringLiteral("Ada Lovelace")));
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(lookUp(metadata, valid, cancelled), std::nullopt);
    // Repeating the lookup without the cancelled token shows that the document was readable and
    // that the cancelled attempt left no lasting answer behind.
    EXPECT_EQ(lookUp(metadata, valid), QStringLiteral("Ada Lovelace"));
}

TEST(DocumentAuthorMetadata, CreatorsToAuthorText)
{
    struct Case {
        const char* name;
        QStringList creators;
        std::optional<QString> expected;
    };
    QStringList sixtyFour, sixtyFive;
    for (int i = 0; i < 65; ++i) {
        if (i < 64)
            sixtyFour << QStringLiteral("A%1").arg(i);
        sixtyFive << QStringLiteral("A%1").arg(i);
    }
    // Creators are normalised one by one, so a bad one is dropped while the others stay, and
    // duplicates are found after normalising: "X  Y" equals "X Y". Limits on the whole refuse
    // everything: 65 creators give none, and so do two of 1024 units, since the ", " between them
    // makes 2050, over 2048.
    const Case cases[] = {
        {"normalised duplicates", {"X Y", "   ", "X  Y", "Z"}, QStringLiteral("X Y, Z")},
        {"none", {}, std::nullopt},
        {"64 creators", sixtyFour, sixtyFour.join(", ")},
        {"65 creators", sixtyFive, std::nullopt},
        {"control character dropped", {QStringLiteral("A\u0007"), "B"}, QStringLiteral("B")},
        {"too long a creator dropped", {QString(2049, QLatin1Char('a')), "B"}, QStringLiteral("B")},
        {"joined too long", {QString(1024, QLatin1Char('a')), QString(1024, QLatin1Char('b'))}, std::nullopt},
        {"tab becomes a space", {QStringLiteral("Ada\tKing")}, QStringLiteral("Ada King")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentAuthorMetadata::authorText(c.creators), c.expected) << c.name;
}

TEST(DocumentAuthorMetadata, EpubCreators)
{
    ManagedFolder folder;
    const ManagedDocument epub = folder.write("PK\x03\x04 not really", "epub");
    ManagedDocument other = folder.write("x", "txt");

    DocumentAuthorMetadata answering(packages(QStringList{"Ann", "Bo"}));
    EXPECT_EQ(lookUp(answering, epub), QStringLiteral("Ann, Bo"));
    // The source would answer "Ann, Bo" for this document too, so the empty result shows that its
    // kind is checked.
    EXPECT_EQ(lookUp(answering, other), std::nullopt);
    ManagedDocument linked = epub;
    linked.fileSizeBytes = 0;
    EXPECT_EQ(lookUp(answering, linked), std::nullopt);

    DocumentAuthorMetadata failing(packages(std::nullopt));
    EXPECT_EQ(lookUp(failing, epub), std::nullopt);

    DocumentAuthorMetadata cancelling(packages(QStringList{"Ann"}, true));
    EXPECT_EQ(lookUp(cancelling, epub), std::nullopt);
}
