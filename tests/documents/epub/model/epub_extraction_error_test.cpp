/*
 * Pins down two separate views of an extraction error: the sentence shown to the user, which many
 * cases share, and its identity, which depends on the case and on the values it carries. The first
 * test runs a table of errors against expected sentences; the second compares pairs that differ in
 * one respect at a time. Together they keep code from treating two errors as equal merely because
 * they read the same.
 */
#include "documents/epub/model/epub_extraction_error.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using Error = EPUBExtractionError;
using Kind = EPUBExtractionError::Kind;

const QString notValid = QStringLiteral("This file is not a valid supported EPUB.");
const QString safetyLimit = QStringLiteral("This EPUB exceeds a safety limit and was not opened.");
const QString unsafeEntry = QStringLiteral("This EPUB contains an unsafe or unsupported archive entry.");
const QString protectedBook = QStringLiteral("Encrypted or DRM-protected EPUBs are not supported.");

// The archive size row is the exception to the name: its message prints both numbers, the actual
// size first and then the limit. The limit is 100 * 1024 * 1024 = 104857600 bytes, and the size is
// one byte over. The other rows leave their payload out, so 12 does not appear in the compression
// message.
TEST(EPUBExtractionError, MessagesFollowTheCaseAndIgnoreThePayload)
{
    // Rows that give a bare Kind rely on its implicit conversion to Error. The table is written by
    // hand, so a new kind is not tested until it gets a row.
    const struct {
        Error error;
        QString message;
    } cases[] = {
        {Error::archiveTooLarge(104857601, 104857600),
         QStringLiteral("The EPUB is too large to open safely (104857601 bytes; limit 104857600 bytes).")},
        {Error::unsupportedCompression(12), QStringLiteral("This EPUB uses an unsupported ZIP compression method.")},
        {Error::tooManyEntries(4097, 4096), safetyLimit},
        {Error::compressedEntryTooLarge("a", 2, 1), safetyLimit},
        {Error::expandedEntryTooLarge("a", 2, 1), safetyLimit},
        {Error::expandedArchiveTooLarge(2, 1), safetyLimit},
        {Error::suspiciousCompressionRatio("a"), safetyLimit},
        {Error::tooManySpineItems(2, 1), safetyLimit},
        {Error::extractedTextTooLarge(2, 1), safetyLimit},
        {Error::coverTooLarge(2, 1), safetyLimit},
        {Error::unsafeArchivePath("invalid-utf8"), unsafeEntry},
        {Error::duplicateArchivePath("a"), unsafeEntry},
        {Error::unsupportedArchiveEntryType("a"), unsafeEntry},
        {Error::archiveEntrySizeMismatch("a"), unsafeEntry},
        {Error::archiveEntryChecksumMismatch("a"), unsafeEntry},
        {Error::missingSpineResource("id1"), unsafeEntry},
        {Error::unsupportedSpineResource("a.svg", "image/svg+xml"), unsafeEntry},
        {Error::missingPackageDocument("a.opf"), notValid},
        {Error::invalidXHTML("a.xhtml"), notValid},
        {Kind::invalidZIPArchive, notValid},
        {Kind::invalidMimetype, notValid},
        {Kind::missingContainer, notValid},
        {Kind::invalidContainer, notValid},
        {Kind::invalidPackageDocument, notValid},
        {Kind::invalidNavigation, notValid},
        {Kind::encryptedArchive, protectedBook},
        {Kind::encryptedPublication, protectedBook},
        {Kind::fileMissing, QStringLiteral("The managed EPUB is missing. Import it again.")},
        {Kind::sourceIsNotARegularFile, QStringLiteral("The selected EPUB is not a regular file.")},
        {Kind::symbolicLinksAreNotSupported,
         QStringLiteral("Linked EPUB files are not supported. Choose the original file.")},
        {Kind::noReadableContent, QStringLiteral("This EPUB has no readable text in its spine.")},
    };
    for (const auto& c : cases) {
        // Many rows share a sentence, so the kind's name is printed to tell which one failed.
        EXPECT_EQ(c.error.message(), c.message) << Error::kindName(c.error.kind());
        EXPECT_EQ(c.error.errorDescription(), c.message);
    }
}

TEST(EPUBExtractionError, EqualOnlyWhenCaseAndPayloadAgree)
{
    EXPECT_EQ(Error::invalidXHTML("a.xhtml"), Error::invalidXHTML("a.xhtml"));
    EXPECT_NE(Error::invalidXHTML("a.xhtml"), Error::invalidXHTML("b.xhtml"));
    // Different paths give the same sentence, so messages cannot stand in for comparing errors.
    EXPECT_EQ(Error::invalidXHTML("a.xhtml").message(), Error::invalidXHTML("b.xhtml").message());
    EXPECT_NE(Error::tooManyEntries(4097, 4096), Error::tooManyEntries(4098, 4096));
    // The payload is the same here, so only the case can tell the two apart.
    EXPECT_NE(Error::duplicateArchivePath("a"), Error::unsafeArchivePath("a"));
    EXPECT_NE(Error(Kind::encryptedArchive), Error(Kind::encryptedPublication));
    // The path matches and the media type differs, which shows that the second value counts too.
    EXPECT_NE(Error::unsupportedSpineResource("a", "image/png"), Error::unsupportedSpineResource("a", "text/css"));
    // Equal errors built separately must hash alike, or a lookup in a QHash or QSet could miss
    // them.
    EXPECT_EQ(qHash(Error::compressedEntryTooLarge("a", 2, 1)), qHash(Error::compressedEntryTooLarge("a", 2, 1)));
}

} // namespace
} // namespace lumavoce
