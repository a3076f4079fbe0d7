#pragma once

// Writes ZIP archives byte by byte for tests, including the malformed ones a strict reader must
// refuse: every header field can be overridden, records can point anywhere, and data
// descriptors, extra fields, comments and Unix modes are written as asked. With no overrides
// the result is a well-formed archive.

#include <QByteArray>
#include <QList>

#include <optional>

namespace lumavoce::testing {

struct ZipTestEntry {
    enum class Descriptor { none, withSignature, withoutSignature };

    QByteArray name;    // the central (and, by default, local) name bytes
    QByteArray content; // the uncompressed bytes
    quint16 method = 8; // 0 stored, 8 DEFLATE (compressed with zlib), others as given
    quint16 flags = 0;
    quint16 versionMadeBy = 20; // MS-DOS host; see unixMode()
    quint32 externalAttributes = 0;
    quint16 diskStart = 0;
    Descriptor descriptor = Descriptor::none; // also sets flag bit 3 (localFlags can still differ)
    QByteArray centralExtra;
    QByteArray localExtra;
    QByteArray comment;

    // The compressed bytes written instead of compressing `content`.
    std::optional<QByteArray> compressed;
    // Central record overrides (default: the true values).
    std::optional<quint32> crc;
    std::optional<quint32> compressedSize;
    std::optional<quint32> uncompressedSize;
    std::optional<quint32> localHeaderOffset; // points the central record anywhere
    // Local header overrides (default: the central values; 0 for sizes and CRC with a descriptor).
    std::optional<QByteArray> localName;
    std::optional<quint16> localFlags;
    std::optional<quint16> localMethod;
    std::optional<quint32> localCrc;
    std::optional<quint32> localCompressedSize;
    std::optional<quint32> localUncompressedSize;
    // Data descriptor overrides (default: the central values).
    std::optional<quint32> descriptorCrc;
    std::optional<quint32> descriptorCompressedSize;
    std::optional<quint32> descriptorUncompressedSize;
    // When false, the local record and data are not written (only the central record).
    bool writeLocalRecord = true;

    // A Unix host with the given mode (e.g. 0100644 file, 040755 folder, 0120777 link).
    ZipTestEntry& unixMode(quint32 mode);
};

struct ZipTestArchive {
    QList<ZipTestEntry> entries;
    QByteArray comment;
    QByteArray leadingBytes;         // written before the first local record
    QByteArray bytesBeforeDirectory; // written between the last record and the directory
    QByteArray trailingBytes;        // written after the comment
    // End record overrides (default: the true values).
    std::optional<quint16> diskNumber;
    std::optional<quint16> directoryDisk;
    std::optional<quint16> recordsOnDisk;
    std::optional<quint16> totalRecords;
    std::optional<quint32> directorySize;
    std::optional<quint32> directoryOffset;
    std::optional<quint16> commentLength;

    QByteArray build() const;

    // Offsets of the entries' local records as build() lays them out (for overlap fixtures).
    static QList<quint32> localOffsets(const ZipTestArchive& archive);
};

// Convenience: a well-formed archive of (name, content) pairs, DEFLATE-compressed.
QByteArray makeZip(const QList<std::pair<QByteArray, QByteArray>>& files);

// Raw DEFLATE of the bytes (no header), and the CRC-32 of ZIP.
QByteArray rawDeflated(const QByteArray& bytes, int level = -1);
quint32 zipCrc32(const QByteArray& bytes);

} // namespace lumavoce::testing
