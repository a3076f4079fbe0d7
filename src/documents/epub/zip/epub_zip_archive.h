#pragma once

// A ZIP archive held entirely in memory, read under rules stricter than the ZIP format:
// single disk, no ZIP64, stored or DEFLATE entries only, no encryption, safe and unique entry
// paths, central and local records that agree and never overlap, and declared sizes within the
// configured limits and compression ratio. Every rule is decided when the archive is opened,
// before anything is inflated; reading an entry inflates into a buffer of exactly the declared
// size (plus one byte to catch a longer stream) and checks the CRC-32.
//
// An archive is an immutable value: copies share the bytes, and it may be read from any thread.

#include "documents/epub/model/epub_configuration.h"
#include "documents/epub/model/epub_extraction_error.h"
#include "foundation/result.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace lumavoce {

// Asked at the reader's cancellation points; true stops the work with the `cancelled` error.
// An empty function never cancels.
using EPUBCancellationCheck = std::function<bool()>;

class EPUBZIPArchive {
public:
    struct Entry {
        QString path;                  // sanitised: never empty, no leading or trailing "/"
        quint16 compressionMethod = 0; // 0 stored, 8 DEFLATE
        quint16 flags = 0;             // general purpose bit flag of the central record
        quint32 checksum = 0;          // CRC-32 of the uncompressed bytes
        qint64 compressedSize = 0;
        qint64 uncompressedSize = 0;
        qint64 contentStart = 0; // the compressed bytes: [contentStart, contentEnd) of the archive
        qint64 contentEnd = 0;
        bool isDirectory = false;
        qint64 localHeaderOffset = 0;
        qint64 localExtraLength = 0;

        bool operator==(const Entry&) const = default;
    };

    // Opens the archive held in `data` under the configuration's limits; fails at the first
    // rule broken, in a fixed order, or with `cancelled`.
    static Result<EPUBZIPArchive, EPUBExtractionError> open(const QByteArray& data,
                                                            const EPUBExtractorConfiguration& configuration,
                                                            const EPUBCancellationCheck& isCancelled = {});

    // The entry stored under exactly this path (no sanitising or folding of the query).
    std::optional<Entry> entry(const QString& path) const;

    // The uncompressed bytes of the file entry under this path. A missing path or a directory
    // gives `missingPackageDocument`; a failed read leaves the archive usable.
    Result<QByteArray, EPUBExtractionError> data(const QString& path,
                                                 const EPUBCancellationCheck& isCancelled = {}) const;

    const QByteArray& archiveData() const { return m_archiveData; }
    const QHash<QString, Entry>& entriesByPath() const { return m_entriesByPath; }

private:
    EPUBZIPArchive() = default;

    QByteArray m_archiveData;
    QHash<QString, Entry> m_entriesByPath;
};

// Little-endian fields of a buffer; absent when the offset is negative or the field would end
// past the buffer.
std::optional<quint16> readUInt16LE(const QByteArray& data, qint64 offset);
std::optional<quint32> readUInt32LE(const QByteArray& data, qint64 offset);

// The CRC-32 of ZIP (reflected polynomial 0xEDB88320). With a cancellation check, it is asked
// before the first byte and then every 65536 bytes, and a cancelled run gives no value.
std::optional<quint32> crc32(const QByteArray& data, const EPUBCancellationCheck& isCancelled = {});

// The entry name as the archive keeps it: refused (absent) when empty, starting with "/" or
// "\", holding a backslash or a control character, or with an empty, "." or ".." piece or a
// ":" in the first piece; otherwise its pieces in NFC joined with "/", a trailing "/" dropped.
std::optional<QString> sanitizedArchivePath(const QString& name);

} // namespace lumavoce
