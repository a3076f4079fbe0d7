/*
 * Builds a ZIP in one forward pass, stepping back just to fill in sizes. Creation opens the file
 * and fixes one timestamp for all entries; each added entry writes a local header and its
 * compressed data, then patches the header and is remembered; finishing writes the directory from
 * those records and closes the file. The running offset is shared by all steps: it locates headers
 * and enforces the byte limit. Finish must come last and once, and after a failure the partial
 * file remains for the caller to discard.
 */
#include "packs/export/export_zip_writer.h"

#include "platform/zlib/raw_deflate.h"
#include "platform/zlib/raw_deflate_stream.h"

#include <QDateTime>

#include <limits>

namespace lumavoce {

namespace {

constexpr quint16 versionNeeded = 20;          // 2.0: DEFLATE
constexpr quint16 versionMadeBy = 0x0300 | 20; // Unix, 2.0
constexpr quint16 utf8NameFlag = 0x0800;
constexpr quint16 deflated = 8;
// Octal Unix mode: 0100000 marks a regular file, 0600 gives read and write to its owner.
constexpr quint32 regularOwnerOnly = 0100600;

// ZIP numbers are little-endian, so 0x0800 is written as the bytes 00 08.
void put16(QByteArray& out, quint16 value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>(value >> 8));
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, static_cast<quint16>(value & 0xffff));
    put16(out, static_cast<quint16>(value >> 16));
}

Failure<ExportFailure> archiveFailed()
{
    return fail(ExportFailure(OptionalPackExportError::archiveFailed));
}

} // namespace

Result<ExportZipWriter, ExportFailure> ExportZipWriter::create(const SafeDirectory& folder, const QString& name,
                                                               qint64 byteLimit)
{
    // Offsets and compressed sizes are later cast to 32 bits; this limit is what keeps those casts
    // exact.
    if (byteLimit > std::numeric_limits<quint32>::max())
        return archiveFailed();
    auto file = folder.createFileExclusively(name);
    if (!file)
        return archiveFailed();
    ExportZipWriter writer(std::move(*file), byteLimit);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    // Seven bits of years since 1980, four of month, five of day: 15 March 2024 gives 22528 + 96 +
    // 15 = 22639. Earlier years are raised to 1980, as the field cannot hold a negative.
    writer.m_dosDate =
        static_cast<quint16>(((std::max(date.year(), 1980) - 1980) << 9) | (date.month() << 5) | date.day());
    // Seconds are stored in steps of two, so 13:45:31 gives 26624 + 1440 + 15 = 28079 and reads
    // back as 13:45:30.
    writer.m_dosTime = static_cast<quint16>((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    return writer;
}

Status<ExportFailure> ExportZipWriter::append(const QByteArray& bytes)
{
    // Tested before writing, so a refused piece adds nothing to the file. The offset moves on only
    // after a successful write.
    if (m_offset + bytes.size() > m_byteLimit)
        return archiveFailed();
    if (auto written = m_file.write(bytes); !written)
        return fail(ExportFailure(written.error()));
    m_offset += bytes.size();
    return success();
}

Status<ExportFailure> ExportZipWriter::add(const QString& entryName, ReadableFile& source,
                                           const ExportCancellation& cancellation)
{
    CentralEntry entry;
    entry.name = entryName.toUtf8();
    // Taken before the header is appended, so it points at the signature.
    entry.localHeaderOffset = static_cast<quint32>(m_offset);
    QByteArray header;
    put32(header, 0x04034b50);
    put16(header, versionNeeded);
    put16(header, utf8NameFlag);
    put16(header, deflated);
    put16(header, m_dosTime);
    put16(header, m_dosDate);
    put32(header, 0); // CRC-32, compressed and uncompressed size: patched below
    put32(header, 0);
    put32(header, 0);
    put16(header, static_cast<quint16>(entry.name.size()));
    put16(header, 0);
    header.append(entry.name);
    if (auto written = append(header); !written)
        return written;

    RawDeflateStream encoder;
    if (!encoder.isValid())
        return archiveFailed();
    std::optional<ExportFailure> failure;
    qint64 compressed = 0;
    qint64 size = 0;
    // The encoder learns just true or false from the sink; the actual error is kept in `failure`
    // for the checks further down.
    const RawDeflateStream::Sink sink = [&](const std::uint8_t* data, std::size_t length) {
        auto written = append(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length)));
        if (!written) {
            failure = written.error();
            return false;
        }
        compressed += static_cast<qint64>(length);
        return true;
    };
    // The size from the source's status bounds the read and is compared with the bytes seen at the
    // end.
    const qint64 remaining = std::max<qint64>(source.status().size, 0);
    auto streamed = source.stream(remaining, [&](QByteArrayView piece) {
        if (cancellation.isCancelled()) {
            failure = CancellationError{};
            return false;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
        // The checksum covers the uncompressed bytes, so it is updated before encoding.
        entry.crc = crc32Update(entry.crc, bytes, static_cast<std::size_t>(piece.size()));
        size += piece.size();
        if (!encoder.write(bytes, static_cast<std::size_t>(piece.size()), sink)) {
            // A failing sink has already stored its reason; this covers a refusal by the encoder
            // itself.
            if (!failure)
                failure = OptionalPackExportError::archiveFailed;
            return false;
        }
        return true;
    });
    // Comes before the stream's own result, so the reason the callback stored wins over whatever
    // an early stop reports.
    if (failure)
        return fail(*failure);
    if (!streamed)
        return fail(ExportFailure(streamed.error()));
    if (cancellation.isCancelled())
        return fail(ExportFailure(CancellationError{}));
    // The encoder may still hold output, which goes through the sink and can reach the byte limit
    // even now.
    if (!encoder.finish(sink))
        return failure ? fail(*failure) : archiveFailed();
    if (size != remaining)
        return archiveFailed(); // the file changed under us

    entry.compressedSize = static_cast<quint32>(compressed);
    entry.size = static_cast<quint32>(size);
    QByteArray sizes;
    put32(sizes, entry.crc);
    put32(sizes, entry.compressedSize);
    put32(sizes, entry.size);
    // The checksum follows a 4-byte signature and five 2-byte fields, hence 14. The patch replaces
    // zeros already counted, so the offset stays as it is.
    if (auto patched = m_file.writeAt(entry.localHeaderOffset + 14, sizes); !patched)
        return fail(ExportFailure(patched.error()));
    // Recorded last, so the directory does not list an entry that failed midway.
    m_entries.append(entry);
    return success();
}

Status<ExportFailure> ExportZipWriter::finish()
{
    const qint64 directoryOffset = m_offset;
    QByteArray directory;
    for (const CentralEntry& entry : m_entries) {
        put32(directory, 0x02014b50);
        put16(directory, versionMadeBy);
        put16(directory, versionNeeded);
        put16(directory, utf8NameFlag);
        put16(directory, deflated);
        put16(directory, m_dosTime);
        put16(directory, m_dosDate);
        put32(directory, entry.crc);
        put32(directory, entry.compressedSize);
        put32(directory, entry.size);
        put16(directory, static_cast<quint16>(entry.name.size()));
        put16(directory, 0); // extra
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        // The upper half of the external attributes holds the Unix mode, giving 0x81800000.
        put32(directory, regularOwnerOnly << 16);
        put32(directory, entry.localHeaderOffset);
        directory.append(entry.name);
    }
    // The end record stores the count in 16 bits.
    if (m_entries.size() > 0xffff)
        return archiveFailed();
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    // Written twice: entries on this disk, then entries in total, equal in a single-disk archive.
    put16(end, static_cast<quint16>(m_entries.size()));
    put16(end, static_cast<quint16>(m_entries.size()));
    put32(end, static_cast<quint32>(directory.size()));
    put32(end, static_cast<quint32>(directoryOffset));
    put16(end, 0);
    // One append, so the limit is tested for the directory and end record together.
    if (auto written = append(directory + end); !written)
        return written;
    // Synced before closing, so a late write error is still reported as a failed export.
    if (auto synced = m_file.sync(); !synced)
        return fail(ExportFailure(synced.error()));
    if (auto closed = m_file.close(); !closed)
        return fail(ExportFailure(closed.error()));
    return success();
}

} // namespace lumavoce
