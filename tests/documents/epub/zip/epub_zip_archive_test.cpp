/*
 * Builds small ZIP archives in memory, many with one deliberate departure from a sound archive,
 * and checks what EPUBZIPArchive makes of them. Opening comes first: it goes through the end
 * record, the central directory and the local records, comparing names, sizes and positions
 * without inflating content. Reading follows, through the archive that open returned, and is where
 * the compressed data, its length and its checksum are tested. The remaining tests cover name
 * cleaning, the recorded fields, cancellation by callback and the byte-level readers.
 */
#include "documents/epub/zip/epub_zip_archive.h"

#include "support/epub/epub_error_printing.h"
#include "support/epub/zip_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumavoce {
namespace {

using testing::ZipTestArchive;
using testing::ZipTestEntry;
using Error = EPUBExtractionError;
using Kind = EPUBExtractionError::Kind;

// Starts from an entry that opens and reads back, leaving method, flags and descriptor at the
// writer's defaults, so that a case changes just the fields it is about. The default method is
// DEFLATE, which is why cases wanting plain bytes set method to 0.
ZipTestEntry file(const QByteArray& name, const QByteArray& content = "content")
{
    ZipTestEntry entry;
    entry.name = name;
    entry.content = content;
    return entry;
}

ZipTestEntry folder(const QByteArray& name)
{
    ZipTestEntry entry = file(name, "");
    // Stored, because even an empty DEFLATE stream occupies bytes and a folder with a size is
    // refused. The trailing slash is up to the caller.
    entry.method = 0;
    return entry;
}

// Bytes that DEFLATE cannot squeeze past the ratio limit.
QByteArray noise(qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    // Fixed seed, so each run gets the same bytes. It must not be zero: the shifts and XORs below
    // turn zero into zero, and the output would be one repeated byte that compresses extremely
    // well.
    quint32 state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    return bytes;
}

ZipTestArchive archiveOf(QList<ZipTestEntry> entries)
{
    ZipTestArchive archive;
    archive.entries = std::move(entries);
    return archive;
}

// The error of opening, or none when the archive opens.
std::optional<Error> openError(const QByteArray& bytes, const EPUBExtractorConfiguration& configuration = {})
{
    const auto archive = EPUBZIPArchive::open(bytes, configuration);
    if (archive)
        return std::nullopt;
    return archive.error();
}

// Cuts the local record out of a one-entry archive by dropping the central directory and end
// record after it. For a file named inner that holds hidden, that is 30 + 5 + 6 = 41 bytes.
QByteArray entryWithin(const QByteArray& name, const QByteArray& content)
{
    // A complete local record, to be hidden inside another entry's data.
    ZipTestArchive inner = archiveOf({file(name, content)});
    // Stored, so the data is as long as content and the length computed below ends exactly at the
    // end of the record.
    inner.entries[0].method = 0;
    const QByteArray bytes = inner.build();
    return bytes.left(30 + name.size() + content.size());
}

struct OpenCase {
    const char* label;
    std::function<QByteArray()> bytes;
    std::optional<Error> expected; // none: opens
    EPUBExtractorConfiguration configuration = {};
};

TEST(EPUBZIPArchive, OpenDecidesEveryRuleOfTheArchive)
{
    // Limits low enough to reach with short texts. The total of 150 lies above one full entry and
    // below two, so it can be broken while each entry is still allowed.
    EPUBExtractorConfiguration small;
    small.maximumCompressedEntryBytes = 100;
    small.maximumExpandedEntryBytes = 100;
    small.maximumTotalExpandedBytes = 150;

    const QByteArray text(100, 'a');
    const std::vector<OpenCase> cases = {
        {"21 bytes", [] { return QByteArray(21, '\0'); }, Error(Kind::invalidZIPArchive)},
        {"no end record", [] { return QByteArray(200, 'x'); }, Error(Kind::invalidZIPArchive)},
        {"comment of 10 bytes",
         [] {
             auto a = archiveOf({file("a")});
             // The comment length in the end record has to lead exactly to the end of the file;
             // these ten bytes do, while the added byte of the next case does not.
             a.comment = "0123456789";
             return a.build();
         },
         std::nullopt},
        {"one byte after the comment",
         [] {
             auto a = archiveOf({file("a")});
             a.comment = "0123456789";
             a.trailingBytes = "!";
             return a.build();
         },
         Error(Kind::invalidZIPArchive)},
        {"false end record inside the comment is passed over",
         [] {
             auto a = archiveOf({file("a")});
             // The false record is complete at 22 bytes: signature, 16 zero bytes and a comment
             // length of 7. Just 4 bytes, tail, follow it, so its comment would not end with the
             // file and the search goes on to the real record.
             a.comment = QByteArray("PK\x05\x06", 4) + QByteArray(16, '\0') + QByteArray("\x07\x00", 2) + "tail";
             return a.build();
         },
         std::nullopt},
        {"no records", [] { return archiveOf({}).build(); }, Error(Kind::invalidZIPArchive)},
        {"4097 records",
         [] {
             auto a = archiveOf({file("a")});
             // The count is refused before the records are walked: the archive holds just one, yet
             // the error reports 4097 against a limit of 4096.
             a.totalRecords = 4097;
             a.recordsOnDisk = 4097;
             return a.build();
         },
         Error::tooManyEntries(4097, 4096)},
        {"second disk",
         [] {
             auto a = archiveOf({file("a")});
             a.diskNumber = 1;
             return a.build();
         },
         Error(Kind::invalidZIPArchive)},
        {"records on disk differ from total",
         [] {
             auto a = archiveOf({file("a"), file("b")});
             a.recordsOnDisk = 1;
             return a.build();
         },
         Error(Kind::invalidZIPArchive)},
        {"ZIP64 directory offset marker",
         [] {
             auto a = archiveOf({file("a")});
             a.directoryOffset = 0xFFFFFFFF;
             return a.build();
         },
         Error(Kind::invalidZIPArchive)},
        {"directory past the end record",
         [] {
             auto a = archiveOf({file("a")});
             a.directorySize = 1000;
             return a.build();
         },
         Error(Kind::invalidZIPArchive)},
        {"records short of the directory end",
         [] {
             auto a = archiveOf({file("a"), file("b")});
             // Both counts agree with each other, yet the directory holds two records: after
             // reading one, bytes are left before its declared end.
             a.totalRecords = 1;
             a.recordsOnDisk = 1;
             return a.build();
         },
         Error(Kind::invalidZIPArchive)},
        {"name of 2048 bytes", [] { return archiveOf({file(QByteArray(2048, 'n'))}).build(); }, std::nullopt},
        {"name of 2049 bytes", [] { return archiveOf({file(QByteArray(2049, 'n'))}).build(); },
         Error(Kind::invalidZIPArchive)},
        {"empty name", [] { return archiveOf({file("")}).build(); }, Error(Kind::invalidZIPArchive)},
        {"name not UTF-8", [] { return archiveOf({file("a\xff")}).build(); }, Error::unsafeArchivePath("invalid-utf8")},
        {"name cut inside a character", [] { return archiveOf({file("a\xc3")}).build(); },
         Error::unsafeArchivePath("invalid-utf8")},
        {"overlong UTF-8 slash",
         [] {
             // C0 AF is a two-byte form of the slash that UTF-8 forbids; decoding it leniently
             // would create a separator. The literal is split because b is a hex digit and would
             // join the escape.
             return archiveOf({file("a\xc0\xaf"
                                    "b")})
                 .build();
         },
         Error::unsafeArchivePath("invalid-utf8")},
        {"same path twice",
         [] {
             return archiveOf({file("a"), file("a")}).build();
         },
         Error::duplicateArchivePath("a")},
        {"paths differing in case",
         [] {
             return archiveOf({file("Text/A.xhtml"), file("text/a.xhtml")}).build();
         },
         Error::duplicateArchivePath("text/a.xhtml")},
        {"composed and decomposed accent",
         [] {
             // Both spellings compose to the same four characters, so the error shows the composed
             // form even though the second name is stored decomposed.
             return archiveOf({file("caf\xc3\xa9"), file("cafe\xcc\x81")}).build();
         },
         Error::duplicateArchivePath(QString::fromUtf8("caf\xc3\xa9"))},
        {"file used as a folder",
         [] {
             return archiveOf({file("a"), file("a/b")}).build();
         },
         Error::duplicateArchivePath("a")},
        {"folder then file inside it",
         [] {
             return archiveOf({folder("a/"), file("a/b")}).build();
         },
         std::nullopt},
        {"folder and file of one name",
         [] {
             return archiveOf({folder("a/"), file("a")}).build();
         },
         Error::duplicateArchivePath("a")},
        {"malformed central extra field",
         [] {
             // The block announces 5 bytes of data, little-endian, but 2 follow, so it runs past
             // the end of the field.
             auto e = file("a");
             e.centralExtra = QByteArray("\x99\x99\x05\x00"
                                         "ab",
                                         6);
             return archiveOf({e}).build();
         },
         Error(Kind::invalidZIPArchive)},
        {"ZIP64 extra block",
         [] {
             auto e = file("a");
             // Header ID 1 marks a ZIP64 block. Its presence is enough for refusal, even with a
             // data length of zero and in the local record alone.
             e.localExtra = QByteArray("\x01\x00\x00\x00", 4);
             return archiveOf({e}).build();
         },
         Error(Kind::invalidZIPArchive)},
        {"well-formed extra fields",
         [] {
             auto e = file("a");
             e.centralExtra = QByteArray("\x55\x54\x01\x00"
                                         "x",
                                         5);
             // Two blocks that fill the field exactly: 4 header bytes and xy, then 4 header bytes
             // with no data, 10 in all.
             e.localExtra = QByteArray("\x55\x54\x02\x00"
                                       "xy\x75\x78\x00\x00",
                                       10);
             return archiveOf({e}).build();
         },
         std::nullopt},
        {"encryption bit",
         [] {
             auto e = file("a");
             e.flags = 0x0001;
             return archiveOf({e}).build();
         },
         Error(Kind::encryptedArchive)},
        {"strong encryption bit",
         [] {
             auto e = file("a");
             e.flags = 0x0040;
             return archiveOf({e}).build();
         },
         Error(Kind::encryptedArchive)},
        {"method 12",
         [] {
             auto e = file("a");
             e.method = 12;
             return archiveOf({e}).build();
         },
         Error::unsupportedCompression(12)},
        {"refused flag bit 5",
         [] {
             auto e = file("a");
             e.flags = 0x0020;
             return archiveOf({e}).build();
         },
         Error(Kind::invalidZIPArchive)},
        {"UTF-8 flag and deflate options accepted",
         [] {
             auto e = file("a");
             // Bit 11 announces UTF-8 names and bits 1 and 2 describe how hard the compressor
             // worked; none of them is a reason to refuse the entry.
             e.flags = 0x0800 | 0x0006;
             return archiveOf({e}).build();
         },
         std::nullopt},
        {"compressed entry over the limit",
         [text] {
             auto e = file("a", text + "b");
             // Stored, so both sizes are 101 and both limits of 100 are broken; the expected error
             // shows that the compressed size is checked first.
             e.method = 0;
             return archiveOf({e}).build();
         },
         Error::compressedEntryTooLarge("a", 101, 100), small},
        {"expanded entry over the limit", [text] { return archiveOf({file("a", text + "b")}).build(); },
         Error::expandedEntryTooLarge("a", 101, 100), small},
        {"expanded total over the limit",
         [text] {
             // 100 and 50 reach the total of 150 exactly; the third entry's single byte makes it
             // 151, though each entry is within its own limit.
             return archiveOf({file("a", text), file("b", text.left(50)), file("c", "x")}).build();
         },
         Error::expandedArchiveTooLarge(151, 150), small},
        {"ratio of exactly 200",
         [] {
             auto e = file("a");
             // Need not be a real stream, because opening weighs the declared sizes alone. 1000
             // times 200 is exactly 200000, which still passes; one byte more, in the next case,
             // does not.
             e.compressed = QByteArray(1000, 'z');
             e.uncompressedSize = 200000;
             return archiveOf({e}).build();
         },
         std::nullopt},
        {"ratio just over 200",
         [] {
             auto e = file("a");
             e.compressed = QByteArray(1000, 'z');
             e.uncompressedSize = 200001;
             return archiveOf({e}).build();
         },
         Error::suspiciousCompressionRatio("a")},
        {"bytes from nothing",
         [] {
             auto e = file("a");
             // Leaves nothing to divide by, so a declared byte from zero compressed bytes is
             // treated as suspicious without a ratio.
             e.compressed = QByteArray();
             e.uncompressedSize = 1;
             return archiveOf({e}).build();
         },
         Error::suspiciousCompressionRatio("a")},
        {"zip bomb of about 1 KB declaring 300 MB",
         [] {
             auto e = file("bomb");
             e.compressed = QByteArray(1024, 'z');
             // Breaks both the ratio, at nearly 293000 to 1, and the entry limit of 32 MiB; the
             // size limit is the one reported, so it is checked first.
             e.uncompressedSize = 300000000;
             return archiveOf({e}).build();
         },
         Error::expandedEntryTooLarge("bomb", 300000000, 33554432)},
        {"symbolic link", [] { return archiveOf({file("link", "target").unixMode(0120777)}).build(); },
         Error::unsupportedArchiveEntryType("link")},
        {"Unix regular file and folder",
         [] {
             // The first name has no trailing slash, so its mode bits make it a folder; taken for
             // a file, it would clash with d/f.
             return archiveOf({folder("d").unixMode(040755), file("d/f").unixMode(0100644)}).build();
         },
         std::nullopt},
        {"folder with a size", [] { return archiveOf({file("d/", "x")}).build(); },
         Error::archiveEntrySizeMismatch("d")},
        {"MS-DOS folder bit with a size",
         [] {
             auto e = file("d", "x");
             // Marks a folder by attribute though the name has no slash, so its one byte of
             // content is refused as in the case before.
             e.externalAttributes = 0x10;
             return archiveOf({e}).build();
         },
         Error::archiveEntrySizeMismatch("d")},
        {"local flags differ",
         [] {
             auto e = file("a");
             e.localFlags = 0x0800;
             return archiveOf({e}).build();
         },
         Error(Kind::invalidZIPArchive)},
        {"local name differs",
         [] {
             auto e = file("a");
             e.localName = QByteArray("b");
             return archiveOf({e}).build();
         },
         Error(Kind::invalidZIPArchive)},
        {"local header offset past the directory",
         [] {
             auto e = file("a");
             e.localHeaderOffset = 5000;
             return archiveOf({e}).build();
         },
         Error(Kind::invalidZIPArchive)},
        {"local CRC differs",
         [] {
             auto e = file("a");
             e.localCrc = 1;
             return archiveOf({e}).build();
         },
         Error::archiveEntrySizeMismatch("a")},
        {"local size differs",
         [] {
             auto e = file("a");
             e.localUncompressedSize = 3;
             return archiveOf({e}).build();
         },
         Error::archiveEntrySizeMismatch("a")},
        {"signed data descriptor",
         [] {
             auto e = file("a");
             // The signature is optional, so the 16-byte form here and the 12-byte form in the
             // next case both have to be recognised, with another entry right behind them.
             e.descriptor = ZipTestEntry::Descriptor::withSignature;
             return archiveOf({e, file("b")}).build();
         },
         std::nullopt},
        {"unsigned data descriptor",
         [] {
             auto e = file("a");
             e.descriptor = ZipTestEntry::Descriptor::withoutSignature;
             return archiveOf({e, file("b")}).build();
         },
         std::nullopt},
        {"descriptor with local sizes filled in",
         [] {
             auto e = file("a");
             e.descriptor = ZipTestEntry::Descriptor::withSignature;
             e.localUncompressedSize = 7;
             return archiveOf({e}).build();
         },
         std::nullopt},
        {"descriptor with a wrong local size",
         [] {
             auto e = file("a");
             e.descriptor = ZipTestEntry::Descriptor::withSignature;
             // Sizes may be filled in ahead of a descriptor, but they are then held to the central
             // record: the default content is 7 bytes, so 7 passed above and 8 fails.
             e.localUncompressedSize = 8;
             return archiveOf({e}).build();
         },
         Error::archiveEntrySizeMismatch("a")},
        {"descriptor values differ from the central record",
         [] {
             auto e = file("a");
             e.descriptor = ZipTestEntry::Descriptor::withSignature;
             e.descriptorCrc = 5;
             return archiveOf({e}).build();
         },
         Error(Kind::invalidZIPArchive)},
        {"missing descriptor",
         [] {
             auto e = file("a");
             e.flags = 0x0008;
             return archiveOf({e}).build();
         },
         Error(Kind::invalidZIPArchive)},
        {"records sharing bytes",
         [] {
             // The second central record points at a local record hidden in the first entry's data.
             auto outer = file("outer", entryWithin("inner", "hidden"));
             outer.method = 0;
             auto inner = file("inner", "hidden");
             inner.method = 0;
             inner.writeLocalRecord = false;
             // The outer header of 30 bytes and its 5-byte name put the data, and with it the
             // hidden record, at offset 35. That record is well formed in itself; the overlap is
             // the reason for refusal.
             inner.localHeaderOffset = 30 + 5;
             return archiveOf({outer, inner}).build();
         },
         Error(Kind::invalidZIPArchive)},
    };
    for (const OpenCase& c : cases)
        EXPECT_EQ(openError(c.bytes(), c.configuration), c.expected) << c.label;
}

TEST(EPUBZIPArchive, EntryNamesAreSanitised)
{
    const struct {
        QString name;
        // No path means the name is refused. Otherwise a trailing slash is dropped and accents are
        // composed. A colon counts against a name only in the first segment, so x/C:y stays while
        // C:/x is refused.
        std::optional<QString> path;
    } cases[] = {
        {"", std::nullopt},
        {"/a", std::nullopt},
        {"\\a", std::nullopt},
        {"a\\b", std::nullopt},
        {"a//b", std::nullopt},
        {"./a", std::nullopt},
        {"a/./b", std::nullopt},
        {"a/../b", std::nullopt},
        {"..", std::nullopt},
        {"/", std::nullopt},
        {"C:/x", std::nullopt},
        {"http://x", std::nullopt},
        {QStringLiteral("a\u0001b"), std::nullopt},
        {QStringLiteral("a\u200Db"), std::nullopt},
        {QStringLiteral("\uFEFFa"), std::nullopt},
        {"x/C:y", QStringLiteral("x/C:y")},
        {"OEBPS/", QStringLiteral("OEBPS")},
        {"OEBPS/Text/ch1.xhtml", QStringLiteral("OEBPS/Text/ch1.xhtml")},
        {QStringLiteral("cafe\u0301/x"), QStringLiteral("caf\u00e9/x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizedArchivePath(c.name), c.path) << c.name.toStdString();

    // An unsafe name is reported as stored, before sanitising.
    EXPECT_EQ(openError(archiveOf({file("a//b")}).build()), Error::unsafeArchivePath("a//b"));
    EXPECT_EQ(openError(archiveOf({file("C:/x")}).build()), Error::unsafeArchivePath("C:/x"));

    // The archive keeps the sanitised path; lookups are exact.
    const auto archive = EPUBZIPArchive::open(archiveOf({folder("OEBPS/"), file("cafe\xcc\x81.xhtml")}).build(), {});
    ASSERT_TRUE(archive);
    EXPECT_TRUE(archive->entry("OEBPS").has_value());
    EXPECT_TRUE(archive->entry("OEBPS")->isDirectory);
    // Entries are kept without the trailing slash, so asking with one finds nothing.
    EXPECT_FALSE(archive->entry("OEBPS/").has_value());
    EXPECT_TRUE(archive->entry(QStringLiteral("caf\u00e9.xhtml")).has_value());
    // Lookups heed case even though two paths differing in case alone count as duplicates at
    // opening.
    EXPECT_FALSE(archive->entry(QStringLiteral("CAF\u00c9.xhtml")).has_value());
}

TEST(EPUBZIPArchive, EntriesRecordTheirCentralFields)
{
    auto stored = file("mimetype", "application/epub+zip");
    stored.method = 0;
    auto described = file("b.txt", "hello hello hello");
    described.descriptor = ZipTestEntry::Descriptor::withoutSignature;
    const auto archive = EPUBZIPArchive::open(archiveOf({stored, described}).build(), {});
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->entriesByPath().size(), 2);

    const auto mimetype = archive->entry("mimetype");
    ASSERT_TRUE(mimetype);
    EXPECT_EQ(mimetype->compressionMethod, 0);
    EXPECT_EQ(mimetype->localHeaderOffset, 0);
    EXPECT_EQ(mimetype->localExtraLength, 0);
    EXPECT_EQ(mimetype->compressedSize, 20);
    EXPECT_EQ(mimetype->uncompressedSize, 20);
    EXPECT_EQ(mimetype->contentStart, 30 + 8);
    // One past the last content byte: 58, where the next local record begins at once because this
    // entry has no descriptor.
    EXPECT_EQ(mimetype->contentEnd, 30 + 8 + 20);
    EXPECT_EQ(mimetype->checksum, testing::zipCrc32("application/epub+zip"));

    const auto b = archive->entry("b.txt");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->flags, 0x0008);
    EXPECT_EQ(b->localHeaderOffset, 30 + 8 + 20);
    EXPECT_FALSE(b->isDirectory);
}

struct ReadCase {
    const char* label;
    ZipTestEntry entry;
    std::optional<Error> expected; // none: reads back the entry's content
};

TEST(EPUBZIPArchive, ReadInflatesExactlyTheDeclaredBytes)
{
    const QByteArray content = QByteArray("The quick brown fox jumps over the lazy dog. ").repeated(40);
    const QByteArray deflated = testing::rawDeflated(content);
    auto with = [&](std::function<void(ZipTestEntry&)> change) {
        ZipTestEntry entry = file("a", content);
        change(entry);
        return entry;
    };

    const std::vector<ReadCase> cases = {
        {"deflated", with([](ZipTestEntry&) {}), std::nullopt},
        {"stored", with([](ZipTestEntry& e) { e.method = 0; }), std::nullopt},
        {"empty deflated file", with([](ZipTestEntry& e) { e.content = ""; }), std::nullopt},
        {"empty stored file", with([](ZipTestEntry& e) {
             e.content = "";
             e.method = 0;
         }),
         std::nullopt},
        {"stream one byte longer than declared", with([&](ZipTestEntry& e) {
             e.uncompressedSize = quint32(content.size() - 1);
             // The checksum is made to fit the 1799 declared bytes, so the extra byte of the
             // stream is the sole thing wrong; a reader that stopped at the declared size would
             // miss it.
             e.crc = testing::zipCrc32(content.left(content.size() - 1));
         }),
         Error::archiveEntrySizeMismatch("a")},
        {"stream one byte shorter than declared",
         with([&](ZipTestEntry& e) { e.uncompressedSize = quint32(content.size() + 1); }),
         Error::archiveEntrySizeMismatch("a")},
        {"spare bytes after the stream", with([&](ZipTestEntry& e) { e.compressed = deflated + "xy"; }),
         Error::archiveEntrySizeMismatch("a")},
        {"stream cut short", with([&](ZipTestEntry& e) { e.compressed = deflated.left(deflated.size() - 3); }),
         Error::archiveEntrySizeMismatch("a")},
        {"no compressed bytes", with([](ZipTestEntry& e) {
             e.content = "";
             // An empty file still needs a stream with an end marker, so zero compressed bytes are
             // refused. With both sizes at zero, opening has nothing to object to and the error
             // comes on reading.
             e.compressed = QByteArray();
         }),
         Error::archiveEntrySizeMismatch("a")},
        {"damaged stream", with([&](ZipTestEntry& e) { e.compressed = QByteArray(deflated.size(), '\xff'); }),
         Error::archiveEntrySizeMismatch("a")},
        {"stored size disagrees", with([&](ZipTestEntry& e) {
             e.method = 0;
             // For stored data both sizes must agree; 1800 against 1799 passes opening and is
             // caught on reading.
             e.uncompressedSize = quint32(content.size() - 1);
         }),
         Error::archiveEntrySizeMismatch("a")},
        {"wrong CRC-32", with([](ZipTestEntry& e) { e.crc = 0x12345678; }), Error::archiveEntryChecksumMismatch("a")},
    };
    for (const ReadCase& c : cases) {
        const auto archive = EPUBZIPArchive::open(archiveOf({c.entry}).build(), {});
        ASSERT_TRUE(archive) << c.label << ": " << Error::kindName(archive.error().kind());
        const auto read = archive->data("a");
        if (c.expected) {
            ASSERT_FALSE(read) << c.label;
            EXPECT_EQ(read.error(), *c.expected) << c.label;
        } else {
            ASSERT_TRUE(read) << c.label << ": " << Error::kindName(read.error().kind());
            EXPECT_EQ(*read, c.entry.content) << c.label;
        }
    }
}

TEST(EPUBZIPArchive, ReadRefusesFoldersAndMissingPathsAndStaysUsable)
{
    auto bad = file("bad", "payload");
    bad.crc = 1;
    const auto archive = EPUBZIPArchive::open(archiveOf({folder("d/"), file("d/f", "inside"), bad}).build(), {});
    ASSERT_TRUE(archive);
    // Folders and absent paths share one error, which carries the path as it was asked for.
    EXPECT_EQ(archive->data("d").error(), Error::missingPackageDocument("d"));
    EXPECT_EQ(archive->data("nothing").error(), Error::missingPackageDocument("nothing"));
    EXPECT_EQ(archive->data("D/F").error(), Error::missingPackageDocument("D/F"));
    EXPECT_EQ(archive->data("bad").error(), Error::archiveEntryChecksumMismatch("bad"));
    // Read after four failures and then again: neither a failed nor a successful read changes what
    // the archive returns.
    EXPECT_EQ(archive->data("d/f").valueOr(QByteArray()), "inside");
    EXPECT_EQ(archive->data("d/f").valueOr(QByteArray()), "inside");
}

TEST(EPUBZIPArchive, CancellationStopsOpenAndRead)
{
    const QByteArray bytes = archiveOf({file("a", noise(200000))}).build();
    EXPECT_EQ(EPUBZIPArchive::open(bytes, {}, [] { return true; }).error(), Error(Kind::cancelled));
    const auto archive = EPUBZIPArchive::open(bytes, {});
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->data("a", [] { return true; }).error(), Error(Kind::cancelled));
    // Counts the callback's calls: the first two let the read go on and the third cancels it.
    int checks = 0;
    // Cancelled partway: after the inflate has begun.
    EXPECT_EQ(archive->data("a", [&] { return ++checks > 2; }).error(), Error(Kind::cancelled));
    EXPECT_TRUE(archive->data("a", [] { return false; }));
}

TEST(EPUBZIPArchive, FieldReadersAndChecksum)
{
    const QByteArray bytes("\x01\x02\x03\x04\x05", 5);
    EXPECT_EQ(readUInt16LE(bytes, 0), quint16(0x0201));
    EXPECT_EQ(readUInt16LE(bytes, 3), quint16(0x0504));
    // Both bytes have to lie inside: offset 3 uses the last two, while offset 4 would need a sixth
    // byte. Out of range gives no value, as does a negative offset.
    EXPECT_EQ(readUInt16LE(bytes, 4), std::nullopt);
    EXPECT_EQ(readUInt16LE(bytes, -1), std::nullopt);
    EXPECT_EQ(readUInt32LE(bytes, 1), quint32(0x05040302));
    EXPECT_EQ(readUInt32LE(bytes, 2), std::nullopt);
    EXPECT_EQ(crc32("123456789"), quint32(0xCBF43926));
    EXPECT_EQ(crc32(QByteArray()), quint32(0));
    const QByteArray large(200000, 'x');
    int checks = 0;
    // The callback would cancel after 100 calls, more than 200000 bytes need, so the full checksum
    // comes back and the count shows how often it was asked: once per 65536 bytes or part of it.
    EXPECT_EQ(crc32(large, [&] { return ++checks > 100; }), testing::zipCrc32(large));
    EXPECT_EQ(checks, 4); // before byte 0, 65536, 131072 and 196608
}

} // namespace
} // namespace lumavoce
