#pragma once

// ExportZipWriter: writes one ZIP archive, streaming each entry in as raw DEFLATE in pieces of
// at most 1 MiB, with CRC-32, UTF-8 names (flag bit 11) and sizes patched into each local header
// once its data is written. No ZIP64: the byte limit keeps every size and offset below 4 GiB.
//
// Blocking: call on the export's worker.

#include "foundation/readable_file.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "packs/export/export_cancellation.h"
#include "packs/export/optional_pack_export_error.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace lumavoce {

class ExportZipWriter {
public:
    // Creates `name` below `folder` exclusively (0600, no link followed): a taken name is
    // archiveFailed. The archive may grow to `byteLimit` bytes; past it, archiveFailed.
    static Result<ExportZipWriter, ExportFailure> create(const SafeDirectory& folder, const QString& name,
                                                         qint64 byteLimit);

    // Adds the entry `entryName` with the rest of `source`'s bytes, checking `cancellation`
    // before every piece.
    Status<ExportFailure> add(const QString& entryName, ReadableFile& source, const ExportCancellation& cancellation);
    // Writes the central directory, syncs and closes the archive.
    Status<ExportFailure> finish();

    qint64 bytesWritten() const { return m_offset; }

private:
    struct CentralEntry {
        QByteArray name;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 localHeaderOffset = 0;
    };

    ExportZipWriter(WritableFile file, qint64 byteLimit)
        : m_file(std::move(file))
        , m_byteLimit(byteLimit)
    {
    }
    Status<ExportFailure> append(const QByteArray& bytes);

    WritableFile m_file;
    qint64 m_byteLimit = 0;
    qint64 m_offset = 0;
    QList<CentralEntry> m_entries;
    quint16 m_dosTime = 0;
    quint16 m_dosDate = 0;
};

} // namespace lumavoce
