/*
 * Opens a ZIP archive held in memory and hands out the checked contents of its files. Opening
 * finds the end record, walks the central directory, compares each record with its local header,
 * and then checks the entries against one another; the first failure ends it and no archive is
 * returned. Nothing is expanded at that stage, so the size and ratio limits apply to declared
 * sizes. Reading a file later relies on the offsets settled then, expands the bytes if needed, and
 * holds them to the declared size and checksum. Both stages poll the cancellation check between
 * bounded pieces of work.
 */
#include "documents/epub/zip/epub_zip_archive.h"

#include "platform/text/case_mapping.h"
#include "platform/text/control_characters.h"
#include "platform/text/normalization.h"
#include "platform/zlib/raw_deflate.h"

#include <QList>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace lumavoce {

namespace {

using Error = EPUBExtractionError;
using Kind = EPUBExtractionError::Kind;

constexpr qint64 endRecordSize = 22;
constexpr qint64 largestCommentLength = 65535;
constexpr qint64 centralHeaderSize = 46;
constexpr qint64 localHeaderSize = 30;
constexpr quint32 endRecordSignature = 0x06054B50;
constexpr quint32 centralHeaderSignature = 0x02014B50;
constexpr quint32 localHeaderSignature = 0x04034B50;
constexpr quint32 dataDescriptorSignature = 0x08074B50;
// All ones in a size, offset or count field is how a ZIP64 archive says that the real value is
// stored elsewhere. Such archives are refused, so these values are not read as numbers.
constexpr quint32 allOnes32 = 0xFFFFFFFF;
constexpr quint16 allOnes16 = 0xFFFF;
constexpr quint16 zip64ExtraID = 0x0001;
constexpr quint16 encryptionFlags = 0x2041; // encrypted, strong encryption, masked directory
// Together with encryptionFlags this covers 0xF7E1, which leaves 0x081E: bits 1 to 4 and bit 11
// are accepted.
constexpr quint16 refusedFlags = 0xD7A0;    // every bit that is neither accepted nor encryption
constexpr quint16 dataDescriptorFlag = 0x0008;
constexpr quint16 methodStored = 0;
constexpr quint16 methodDeflate = 8;
constexpr quint32 unixHost = 3;
constexpr quint32 unixTypeMask = 0xF000;
constexpr quint32 unixDirectory = 0x4000;
constexpr quint32 unixRegularFile = 0x8000;
constexpr quint32 dosDirectoryBit = 0x10;
constexpr qint64 cancellationStride = 128; // central records between cancellation checks
constexpr qint64 crcStride = 65536;        // bytes between cancellation checks
constexpr qint64 inflateWindow = 4 << 20;  // output bytes decoded between cancellation checks

bool cancelled(const EPUBCancellationCheck& isCancelled)
{
    return isCancelled && isCancelled();
}

// Does no range check: callers must already know that the bytes they read from here lie inside the
// data.
const uchar* bytesAt(const QByteArray& data, qint64 offset)
{
    return reinterpret_cast<const uchar*>(data.constData()) + offset;
}

// An extra field is a sequence of (id, size, data) blocks that fills it exactly; a ZIP64 block
// is refused.
bool isWellFormedExtraField(const QByteArray& data, qint64 start, qint64 length)
{
    // An empty field passes. A field of 9 bytes holding one block of size 5 is filled exactly (4 +
    // 5), while a field of 10 bytes would leave one byte over and be refused. Each turn moves on
    // by at least 4, so the loop ends even when blocks have size 0.
    qint64 position = start;
    const qint64 end = start + length;
    while (position < end) {
        if (end - position < 4)
            return false;
        const auto id = readUInt16LE(data, position);
        const auto size = readUInt16LE(data, position + 2);
        if (!id || !size || *id == zip64ExtraID)
            return false;
        position += 4;
        if (end - position < *size)
            return false;
        position += *size;
    }
    return true;
}

std::optional<qint64> findEndOfCentralDirectory(const QByteArray& data)
{
    const qint64 count = data.size();
    if (count < endRecordSize)
        return std::nullopt;
    // The record is followed only by its comment, so it starts within the last 65557 bytes (22 +
    // 65535).
    const qint64 lowest = std::max<qint64>(0, count - (largestCommentLength + endRecordSize));
    for (qint64 candidate = count - endRecordSize; candidate >= lowest; --candidate) {
        if (readUInt32LE(data, candidate) != endRecordSignature)
            continue;
        const auto commentLength = readUInt16LE(data, candidate + 20);
        // The signature bytes can also occur inside a comment or in file data, so a candidate
        // counts only if its own comment length reaches exactly to the end of the data.
        if (commentLength && candidate + endRecordSize + *commentLength == count)
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> decodedUTF8(const QByteArray& bytes)
{
    // A byte-order mark stays in the text (and is then refused as a format character).
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    // The decoder does its work when the result is turned into a QString, so hasError is asked
    // afterwards. The Stateless flag makes a sequence cut off at the end of the name count as an
    // error.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The paths a file's path passes through: "a", "a/b" for "a/b/c".
QStringList properPrefixes(const QString& path)
{
    QStringList prefixes;
    qsizetype slash = path.indexOf(QLatin1Char('/'));
    while (slash >= 0) {
        prefixes.append(path.left(slash));
        slash = path.indexOf(QLatin1Char('/'), slash + 1);
    }
    return prefixes;
}

// The bytes one entry takes up, from its local header to the end of its content or data
// descriptor; `end` is exclusive.
struct OccupiedRange {
    qint64 start = 0;
    qint64 end = 0;
};

// Expands one raw deflate stream that must yield exactly `expected` bytes and use up all of its
// input. The caller has limited `expected`, which sets the size of the allocation.
Result<QByteArray, Error> inflateEntry(const uchar* compressed, qint64 compressedLength, qint64 expected,
                                       const QString& path, const EPUBCancellationCheck& isCancelled)
{
    // Guards the expected + 1 below against overflow.
    if (expected == std::numeric_limits<qint64>::max() || expected < 0)
        return fail(Error::archiveEntrySizeMismatch(path));
    if (cancelled(isCancelled))
        return fail(Error(Kind::cancelled));
    // One byte beyond the declared size catches a stream that would produce more.
    QByteArray output(expected + 1, Qt::Uninitialized);
    // Even an empty file takes some bytes as a deflate stream, so no input at all is a mismatch,
    // also when `expected` is 0.
    if (compressedLength == 0)
        return fail(Error::archiveEntrySizeMismatch(path));
    RawInflateStream stream;
    if (!stream.isValid())
        return fail(Error(Kind::invalidZIPArchive));

    const std::uint8_t* input = compressed;
    std::size_t inputLeft = std::size_t(compressedLength);
    auto* out = reinterpret_cast<std::uint8_t*>(output.data());
    std::size_t outputLeft = std::size_t(output.size());
    RawInflateStream::Status status = RawInflateStream::Status::progressed;
    for (;;) {
        if (cancelled(isCancelled))
            return fail(Error(Kind::cancelled));
        // Limiting the output of one call keeps the time between cancellation checks bounded for
        // large entries. The call lowers `window` to the room it left unused, so the difference is
        // what it wrote.
        std::size_t window = std::min<std::size_t>(outputLeft, inflateWindow);
        const std::size_t windowBefore = window;
        status = stream.inflate(input, inputLeft, out, window);
        outputLeft -= windowBefore - window;
        if (status != RawInflateStream::Status::progressed)
            break;
        // The spare byte has been filled too, so the stream yields more than was declared and
        // there is no point in going on.
        if (outputLeft == 0)
            return fail(Error::archiveEntrySizeMismatch(path));
    }
    const qint64 produced = output.size() - qint64(outputLeft);
    // Other ways to fail meet here under one error: a damaged or cut-off stream, input left after
    // the stream's end, and too few or too many bytes.
    if (status != RawInflateStream::Status::streamEnd || inputLeft != 0 || produced != expected)
        return fail(Error::archiveEntrySizeMismatch(path));
    if (cancelled(isCancelled))
        return fail(Error(Kind::cancelled));
    output.truncate(expected);
    return output;
}

} // namespace

std::optional<quint16> readUInt16LE(const QByteArray& data, qint64 offset)
{
    // Subtracting from the size avoids an overflow in offset + 2. For data shorter than two bytes
    // the bound is negative, so every offset is refused.
    if (offset < 0 || offset > data.size() - 2)
        return std::nullopt;
    const uchar* p = bytesAt(data, offset);
    return quint16(p[0] | (p[1] << 8));
}

std::optional<quint32> readUInt32LE(const QByteArray& data, qint64 offset)
{
    if (offset < 0 || offset > data.size() - 4)
        return std::nullopt;
    const uchar* p = bytesAt(data, offset);
    // Each byte is widened before its shift, because a byte of 0x80 or more moved up by 24 would
    // not fit a signed int.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Gives nothing only when cancelled; empty data yields 0.
std::optional<quint32> crc32(const QByteArray& data, const EPUBCancellationCheck& isCancelled)
{
    std::uint32_t crc = 0;
    if (cancelled(isCancelled))
        return std::nullopt;
    for (qint64 position = 0; position < data.size(); position += crcStride) {
        if (position > 0 && cancelled(isCancelled))
            return std::nullopt;
        const qint64 length = std::min<qint64>(crcStride, data.size() - position);
        crc = crc32Update(crc, bytesAt(data, position), std::size_t(length));
    }
    return crc;
}

// Turns an entry's name into the path used as its key, or gives nothing when the name is refused.
// The key has no trailing slash and its pieces are in composed form, so different encodings of one
// accented name end up as the same key.
std::optional<QString> sanitizedArchivePath(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || name.contains(QLatin1Char('\\')) || containsControlCharacter(name))
        return std::nullopt;
    QStringList pieces = name.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    // A directory name such as "a/b/" splits into "a", "b" and an empty piece, which is dropped
    // here. Only one is dropped, so "a//" still fails on the empty piece that remains.
    if (name.endsWith(QLatin1Char('/')))
        pieces.removeLast();
    if (pieces.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            return std::nullopt;
        // Refuses names that start like a drive or a URL scheme, such as "C:/x"; a colon further
        // down, as in "a/b:c", is accepted.
        if (i == 0 && piece.contains(QLatin1Char(':')))
            return std::nullopt;
        pieces[i] = canonicalComposition(piece);
    }
    return pieces.join(QLatin1Char('/'));
}

Result<EPUBZIPArchive, EPUBExtractionError> EPUBZIPArchive::open(const QByteArray& data,
                                                                 const EPUBExtractorConfiguration& configuration,
                                                                 const EPUBCancellationCheck& isCancelled)
{
    const Error invalid(Kind::invalidZIPArchive);
    const qint64 count = data.size();

    const std::optional<qint64> endRecord = findEndOfCentralDirectory(data);
    if (!endRecord)
        return fail(invalid);

    // These reads are dereferenced without a test because findEndOfCentralDirectory returns only
    // positions with all 22 bytes of the record behind them.
    const quint16 diskNumber = *readUInt16LE(data, *endRecord + 4);
    const quint16 directoryDisk = *readUInt16LE(data, *endRecord + 6);
    const quint16 recordsOnDisk = *readUInt16LE(data, *endRecord + 8);
    const quint16 totalRecords = *readUInt16LE(data, *endRecord + 10);
    const quint32 directorySize32 = *readUInt32LE(data, *endRecord + 12);
    const quint32 directoryOffset32 = *readUInt32LE(data, *endRecord + 16);
    // Archives split over several disks, ZIP64 archives and archives without entries all stop
    // here.
    if (diskNumber != 0 || directoryDisk != 0 || recordsOnDisk != totalRecords || recordsOnDisk == allOnes16
        || directorySize32 == allOnes32 || directoryOffset32 == allOnes32 || totalRecords == 0)
        return fail(invalid);
    if (totalRecords > configuration.maximumEntryCount)
        return fail(Error::tooManyEntries(totalRecords, configuration.maximumEntryCount));
    const qint64 directoryOffset = directoryOffset32;
    const qint64 directorySize = directorySize32;
    // The size is compared with what is left after the offset, and the directory must end no later
    // than the end record starts. A gap between the two is allowed.
    if (directoryOffset > count || directorySize > count - directoryOffset
        || directoryOffset + directorySize > *endRecord)
        return fail(invalid);
    const qint64 directoryEnd = directoryOffset + directorySize;

    std::vector<Entry> entries;
    entries.reserve(totalRecords);
    std::vector<OccupiedRange> occupied;
    occupied.reserve(totalRecords);
    QSet<QString> exactPaths;
    QSet<QString> foldedPaths;
    exactPaths.reserve(totalRecords);
    foldedPaths.reserve(totalRecords);
    qint64 totalExpanded = 0;
    qint64 position = directoryOffset;

    for (qint64 index = 0; index < totalRecords; ++index) {
        if (index % cancellationStride == 0 && cancelled(isCancelled))
            return fail(Error(Kind::cancelled));

        // The 46 fixed bytes must fit inside the directory, which makes the unchecked dereferences
        // below valid. The range test comes first and also covers a directory shorter than one
        // record.
        if (position > directoryEnd - centralHeaderSize || readUInt32LE(data, position) != centralHeaderSignature)
            return fail(invalid);
        const quint16 versionMadeBy = *readUInt16LE(data, position + 4);
        const quint16 flags = *readUInt16LE(data, position + 8);
        const quint16 method = *readUInt16LE(data, position + 10);
        const quint32 checksum = *readUInt32LE(data, position + 16);
        const quint32 compressed32 = *readUInt32LE(data, position + 20);
        const quint32 uncompressed32 = *readUInt32LE(data, position + 24);
        const qint64 nameLength = *readUInt16LE(data, position + 28);
        const qint64 extraLength = *readUInt16LE(data, position + 30);
        const qint64 commentLength = *readUInt16LE(data, position + 32);
        const quint16 diskStart = *readUInt16LE(data, position + 34);
        const quint32 externalAttributes = *readUInt32LE(data, position + 38);
        const quint32 localOffset32 = *readUInt32LE(data, position + 42);

        if (compressed32 == allOnes32 || uncompressed32 == allOnes32 || localOffset32 == allOnes32 || diskStart != 0)
            return fail(invalid);
        if (nameLength < 1 || nameLength > configuration.maximumPathUTF8Bytes)
            return fail(invalid);
        const qint64 nameStart = position + centralHeaderSize;
        if (nameLength + extraLength + commentLength > directoryEnd - nameStart)
            return fail(invalid);

        const QByteArray nameBytes = data.mid(nameStart, nameLength);
        const std::optional<QString> name = decodedUTF8(nameBytes);
        // Bytes that are not UTF-8 cannot be shown as a path, so the error carries a fixed text
        // instead.
        if (!name)
            return fail(Error::unsafeArchivePath(QStringLiteral("invalid-utf8")));
        const std::optional<QString> sanitized = sanitizedArchivePath(*name);
        if (!sanitized)
            return fail(Error::unsafeArchivePath(*name));
        const QString& path = *sanitized;
        const QString folded = caseAndDiacriticFolded(path);
        // Paths that are equal once folded are refused along with identical ones. A directory "a/"
        // and a file "a" also collide, since both have the path "a".
        if (exactPaths.contains(path) || foldedPaths.contains(folded))
            return fail(Error::duplicateArchivePath(path));
        exactPaths.insert(path);
        foldedPaths.insert(folded);

        if (!isWellFormedExtraField(data, nameStart + nameLength, extraLength))
            return fail(invalid);
        // Tested before the method and the other flags, so an encrypted entry is reported as
        // encrypted even if its method is unsupported as well.
        if (flags & encryptionFlags)
            return fail(Error(Kind::encryptedArchive));
        if (method != methodStored && method != methodDeflate)
            return fail(Error::unsupportedCompression(method));
        if (flags & refusedFlags)
            return fail(invalid);

        const qint64 compressedSize = compressed32;
        const qint64 uncompressedSize = uncompressed32;
        if (compressedSize > configuration.maximumCompressedEntryBytes)
            return fail(
                Error::compressedEntryTooLarge(path, compressedSize, configuration.maximumCompressedEntryBytes));
        if (uncompressedSize > configuration.maximumExpandedEntryBytes)
            return fail(Error::expandedEntryTooLarge(path, uncompressedSize, configuration.maximumExpandedEntryBytes));
        // The sum cannot overflow: there are fewer than 65535 entries and each size is below 2^32.
        if (totalExpanded + uncompressedSize > configuration.maximumTotalExpandedBytes)
            return fail(Error::expandedArchiveTooLarge(totalExpanded + uncompressedSize,
                                                       configuration.maximumTotalExpandedBytes));
        totalExpanded += uncompressedSize;
        // With no compressed bytes there is no finite ratio to compare.
        if (uncompressedSize > 0 && compressedSize == 0)
            return fail(Error::suspiciousCompressionRatio(path));
        qint64 ratioBound = 0;
        // Multiplying avoids the rounding of a division: at a ratio limit of 100, 10 compressed
        // bytes may declare 1000 bytes but not 1001. If the product overflows, the bound lies
        // beyond any 32-bit size and the entry passes.
        if (!__builtin_mul_overflow(compressedSize, configuration.maximumCompressionRatio, &ratioBound)
            && uncompressedSize > ratioBound)
            return fail(Error::suspiciousCompressionRatio(path));

        const bool isUnix = (versionMadeBy >> 8) == unixHost;
        // Unix hosts keep the file mode in the upper half of the attributes. 0x81A40000 gives mode
        // 0x81A4 and type 0x8000, a regular file; a symbolic link has type 0xA000 and is refused.
        // Type 0 means none was recorded and is accepted.
        const quint32 unixType = (externalAttributes >> 16) & unixTypeMask;
        if (isUnix && unixType != 0 && unixType != unixDirectory && unixType != unixRegularFile)
            return fail(Error::unsupportedArchiveEntryType(path));
        // Any one of the three marks is enough. The slash is looked for in the original name,
        // because the sanitized path has lost it.
        const bool isDirectory = name->endsWith(QLatin1Char('/')) || (isUnix && unixType == unixDirectory)
            || (externalAttributes & dosDirectoryBit);
        if (isDirectory && (compressedSize != 0 || uncompressedSize != 0))
            return fail(Error::archiveEntrySizeMismatch(path));

        // The local header must agree with the central record and lie before the directory.
        const qint64 localOffset = localOffset32;
        if (localOffset > directoryOffset - localHeaderSize || readUInt32LE(data, localOffset) != localHeaderSignature)
            return fail(invalid);
        const quint16 localFlags = *readUInt16LE(data, localOffset + 6);
        const quint16 localMethod = *readUInt16LE(data, localOffset + 8);
        const quint32 localChecksum = *readUInt32LE(data, localOffset + 14);
        const quint32 localCompressed = *readUInt32LE(data, localOffset + 18);
        const quint32 localUncompressed = *readUInt32LE(data, localOffset + 22);
        const qint64 localNameLength = *readUInt16LE(data, localOffset + 26);
        const qint64 localExtraLength = *readUInt16LE(data, localOffset + 28);
        // The extra fields of the two headers may differ in length, so only the name lengths are
        // compared. Equal lengths also let the memcmp below use one count.
        if (localFlags != flags || localMethod != method || localNameLength != nameLength)
            return fail(invalid);
        const qint64 localNameStart = localOffset + localHeaderSize;
        if (localNameLength + localExtraLength > directoryOffset - localNameStart)
            return fail(invalid);
        if (std::memcmp(bytesAt(data, localNameStart), nameBytes.constData(), std::size_t(nameLength)) != 0)
            return fail(invalid);
        if (!isWellFormedExtraField(data, localNameStart + localNameLength, localExtraLength))
            return fail(invalid);

        const bool hasDescriptor = flags & dataDescriptorFlag;
        if (!hasDescriptor) {
            if (localChecksum != checksum || localCompressed != compressed32 || localUncompressed != uncompressed32)
                return fail(Error::archiveEntrySizeMismatch(path));
        } else {
            // A writer that streams its output does not know these values when it writes the local
            // header, so it may leave zeros there and give them after the content.
            const auto zeroOrEqual = [](quint32 local, quint32 central) { return local == 0 || local == central; };
            if (!zeroOrEqual(localChecksum, checksum) || !zeroOrEqual(localCompressed, compressed32)
                || !zeroOrEqual(localUncompressed, uncompressed32))
                return fail(Error::archiveEntrySizeMismatch(path));
        }
        const qint64 contentStart = localNameStart + localNameLength + localExtraLength;
        if (compressedSize > directoryOffset - contentStart)
            return fail(invalid);
        const qint64 contentEnd = contentStart + compressedSize;

        qint64 recordEnd = contentEnd;
        if (hasDescriptor) {
            // Compares the checksum and both sizes, 12 bytes in all, with the central record; the
            // callers make sure that those bytes lie before the directory.
            const auto descriptorMatches = [&](qint64 at) {
                return readUInt32LE(data, at) == checksum && readUInt32LE(data, at + 4) == compressed32
                    && readUInt32LE(data, at + 8) == uncompressed32;
            };
            // The descriptor's signature is optional. For content ending at 500 the record ends at
            // 516 with a signature and at 512 without. If the checksum itself happens to equal the
            // signature, the first test fails on the values that follow and the second still finds
            // the shorter form.
            if (contentEnd <= directoryOffset - 16 && readUInt32LE(data, contentEnd) == dataDescriptorSignature
                && descriptorMatches(contentEnd + 4))
                recordEnd = contentEnd + 16;
            else if (contentEnd <= directoryOffset - 12 && descriptorMatches(contentEnd))
                recordEnd = contentEnd + 12;
            else
                return fail(invalid);
        }

        // Spans header, content and descriptor, so that the overlap test after the loop covers
        // everything the entry claims.
        occupied.push_back({localOffset, recordEnd});
        entries.push_back(Entry{path, method, flags, checksum, compressedSize, uncompressedSize, contentStart,
                                contentEnd, isDirectory, localOffset, localExtraLength});
        position = nameStart + nameLength + extraLength + commentLength;
    }

    // The records must fill the directory exactly; leftover bytes mean that its size or the record
    // count is wrong.
    if (position != directoryEnd)
        return fail(invalid);
    // Once sorted by start, comparing neighbours is enough to show that no two ranges overlap. Two
    // records that point to the same local header fail here too. Ranges may touch or leave gaps.
    std::stable_sort(occupied.begin(), occupied.end(),
                     [](const OccupiedRange& a, const OccupiedRange& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < occupied.size(); ++i) {
        if (occupied[i].start < occupied[i - 1].end)
            return fail(invalid);
    }

    EPUBZIPArchive archive;
    // The archive holds the data itself, since the entries store only offsets into it.
    archive.m_archiveData = data;
    archive.m_entriesByPath.reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries)
        archive.m_entriesByPath.insert(entry.path, entry);
    // A file may not also serve as a folder of another file.
    for (const Entry& entry : entries) {
        if (entry.isDirectory)
            continue;
        for (const QString& prefix : properPrefixes(entry.path)) {
            const auto found = archive.m_entriesByPath.constFind(prefix);
            if (found != archive.m_entriesByPath.constEnd() && !found->isDirectory)
                return fail(Error::duplicateArchivePath(prefix));
        }
    }
    return archive;
}

// The lookup is exact: `path` must have the form sanitizedArchivePath gives, so a directory is
// found as "a/b", not "a/b/". The result is a copy.
std::optional<EPUBZIPArchive::Entry> EPUBZIPArchive::entry(const QString& path) const
{
    const auto found = m_entriesByPath.constFind(path);
    if (found == m_entriesByPath.constEnd())
        return std::nullopt;
    return *found;
}

Result<QByteArray, EPUBExtractionError> EPUBZIPArchive::data(const QString& path,
                                                             const EPUBCancellationCheck& isCancelled) const
{
    const auto found = m_entriesByPath.constFind(path);
    // A directory is reported just like a path that does not exist.
    if (found == m_entriesByPath.constEnd() || found->isDirectory)
        return fail(Error::missingPackageDocument(path));
    const Entry& entry = *found;
    const qint64 compressedLength = entry.contentEnd - entry.contentStart;

    QByteArray bytes;
    if (entry.compressionMethod == methodStored) {
        // Stored content is taken as it is, so both sizes must agree. Opening does not compare
        // them, which is why it is done here.
        if (compressedLength != entry.uncompressedSize)
            return fail(Error::archiveEntrySizeMismatch(path));
        // open has already placed this range ahead of the central directory, so it needs no
        // further range check.
        bytes = m_archiveData.sliced(entry.contentStart, compressedLength);
    } else if (entry.compressionMethod == methodDeflate) {
        auto inflated = inflateEntry(bytesAt(m_archiveData, entry.contentStart), compressedLength,
                                     entry.uncompressedSize, path, isCancelled);
        if (!inflated)
            return inflated.failure();
        bytes = std::move(*inflated);
    } else {
        return fail(Error::unsupportedCompression(entry.compressionMethod));
    }

    // The checksum covers the expanded bytes, so it is taken after either branch. No value here
    // can only mean cancellation, not a mismatch.
    const std::optional<quint32> checksum = crc32(bytes, isCancelled);
    if (!checksum)
        return fail(Error(Kind::cancelled));
    if (*checksum != entry.checksum)
        return fail(Error::archiveEntryChecksumMismatch(path));
    return bytes;
}

} // namespace lumavoce
