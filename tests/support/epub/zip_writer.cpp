#include "support/epub/zip_writer.h"

#include "platform/zlib/raw_deflate.h"

namespace lumavoce::testing {

namespace {

void put16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void put32(QByteArray& out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

struct Prepared {
    QByteArray stored; // bytes written as the entry's data
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 uncompressedSize = 0;
    quint16 flags = 0;
};

Prepared prepare(const ZipTestEntry& entry)
{
    Prepared p;
    if (entry.compressed)
        p.stored = *entry.compressed;
    else if (entry.method == 8)
        p.stored = rawDeflated(entry.content);
    else
        p.stored = entry.content;
    p.crc = entry.crc.value_or(zipCrc32(entry.content));
    p.compressedSize = entry.compressedSize.value_or(quint32(p.stored.size()));
    p.uncompressedSize = entry.uncompressedSize.value_or(quint32(entry.content.size()));
    p.flags = entry.flags;
    if (entry.descriptor != ZipTestEntry::Descriptor::none)
        p.flags |= 0x0008;
    return p;
}

QList<quint32> writeRecords(const ZipTestArchive& archive, QByteArray& out, QList<Prepared>& prepared)
{
    QList<quint32> offsets;
    out.append(archive.leadingBytes);
    for (const ZipTestEntry& entry : archive.entries) {
        const Prepared p = prepare(entry);
        prepared.append(p);
        offsets.append(quint32(out.size()));
        if (!entry.writeLocalRecord)
            continue;
        const bool descriptor = entry.descriptor != ZipTestEntry::Descriptor::none;
        const QByteArray localName = entry.localName.value_or(entry.name);
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, entry.localFlags.value_or(p.flags));
        put16(out, entry.localMethod.value_or(entry.method));
        put16(out, 0);    // time
        put16(out, 0x21); // date
        put32(out, entry.localCrc.value_or(descriptor ? 0 : p.crc));
        put32(out, entry.localCompressedSize.value_or(descriptor ? 0 : p.compressedSize));
        put32(out, entry.localUncompressedSize.value_or(descriptor ? 0 : p.uncompressedSize));
        put16(out, quint16(localName.size()));
        put16(out, quint16(entry.localExtra.size()));
        out.append(localName);
        out.append(entry.localExtra);
        out.append(p.stored);
        if (entry.descriptor == ZipTestEntry::Descriptor::withSignature)
            put32(out, 0x08074B50);
        if (descriptor) {
            put32(out, entry.descriptorCrc.value_or(p.crc));
            put32(out, entry.descriptorCompressedSize.value_or(p.compressedSize));
            put32(out, entry.descriptorUncompressedSize.value_or(p.uncompressedSize));
        }
    }
    out.append(archive.bytesBeforeDirectory);
    return offsets;
}

} // namespace

ZipTestEntry& ZipTestEntry::unixMode(quint32 mode)
{
    versionMadeBy = quint16((3 << 8) | 30);
    externalAttributes = mode << 16;
    return *this;
}

QByteArray ZipTestArchive::build() const
{
    QByteArray out;
    QList<Prepared> prepared;
    const QList<quint32> offsets = writeRecords(*this, out, prepared);

    const quint32 directoryStart = quint32(out.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ZipTestEntry& entry = entries[i];
        const Prepared& p = prepared[i];
        put32(out, 0x02014B50);
        put16(out, entry.versionMadeBy);
        put16(out, 20);
        put16(out, p.flags);
        put16(out, entry.method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, p.crc);
        put32(out, p.compressedSize);
        put32(out, p.uncompressedSize);
        put16(out, quint16(entry.name.size()));
        put16(out, quint16(entry.centralExtra.size()));
        put16(out, quint16(entry.comment.size()));
        put16(out, entry.diskStart);
        put16(out, 0); // internal attributes
        put32(out, entry.externalAttributes);
        put32(out, entry.localHeaderOffset.value_or(offsets[i]));
        out.append(entry.name);
        out.append(entry.centralExtra);
        out.append(entry.comment);
    }
    const quint32 directoryLength = quint32(out.size()) - directoryStart;

    put32(out, 0x06054B50);
    put16(out, diskNumber.value_or(0));
    put16(out, directoryDisk.value_or(0));
    put16(out, recordsOnDisk.value_or(quint16(entries.size())));
    put16(out, totalRecords.value_or(quint16(entries.size())));
    put32(out, directorySize.value_or(directoryLength));
    put32(out, directoryOffset.value_or(directoryStart));
    put16(out, commentLength.value_or(quint16(comment.size())));
    out.append(comment);
    out.append(trailingBytes);
    return out;
}

QList<quint32> ZipTestArchive::localOffsets(const ZipTestArchive& archive)
{
    QByteArray out;
    QList<Prepared> prepared;
    return writeRecords(archive, out, prepared);
}

QByteArray makeZip(const QList<std::pair<QByteArray, QByteArray>>& files)
{
    ZipTestArchive archive;
    for (const auto& [name, content] : files) {
        ZipTestEntry entry;
        entry.name = name;
        entry.content = content;
        archive.entries.append(entry);
    }
    return archive.build();
}

QByteArray rawDeflated(const QByteArray& bytes, int level)
{
    const auto deflated =
        rawDeflate(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), level);
    if (!deflated)
        return {};
    return QByteArray(reinterpret_cast<const char*>(deflated->data()), qsizetype(deflated->size()));
}

quint32 zipCrc32(const QByteArray& bytes)
{
    return crc32Update(0, reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

} // namespace lumavoce::testing
