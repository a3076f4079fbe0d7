#include "support/pdf/pdf_test_font_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace lumavoce::testing {
namespace {

// Big-endian reads that give 0 past the end, so a short file fails the checks below instead of
// reading out of bounds.
quint32 readUnsigned(const QByteArray& bytes, qsizetype at, int size)
{
    if (at < 0 || at + size > bytes.size())
        return 0;
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

quint16 u16(const QByteArray& bytes, qsizetype at)
{
    return quint16(readUnsigned(bytes, at, 2));
}

qint16 s16(const QByteArray& bytes, qsizetype at)
{
    return qint16(u16(bytes, at));
}

quint32 u32(const QByteArray& bytes, qsizetype at)
{
    return readUnsigned(bytes, at, 4);
}

} // namespace

std::optional<PDFTestFontFile> PDFTestFontFile::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    PDFTestFontFile font;
    font.m_bytes = file.readAll();
    const QByteArray& b = font.m_bytes;
    std::optional<qsizetype> head, hhea, hmtx, cmap;
    const quint16 tables = u16(b, 4);
    for (quint16 i = 0; i < tables; ++i) {
        const qsizetype record = 12 + 16 * qsizetype(i);
        const QByteArray tag = b.mid(record, 4);
        const qsizetype offset = qsizetype(u32(b, record + 8));
        if (tag == "head")
            head = offset;
        else if (tag == "hhea")
            hhea = offset;
        else if (tag == "hmtx")
            hmtx = offset;
        else if (tag == "cmap")
            cmap = offset;
    }
    if (!head || !hhea || !hmtx || !cmap)
        return std::nullopt;
    const quint16 unitsPerEm = u16(b, *head + 18);
    if (unitsPerEm == 0)
        return std::nullopt;
    font.m_unitsPerEm = unitsPerEm;
    const double scale = 1000.0 / unitsPerEm;
    font.m_box = {s16(b, *head + 36) * scale, s16(b, *head + 38) * scale, s16(b, *head + 40) * scale,
                  s16(b, *head + 42) * scale};
    font.m_ascent = s16(b, *hhea + 4) * scale;
    font.m_descent = s16(b, *hhea + 6) * scale;
    font.m_metricCount = u16(b, *hhea + 34);
    font.m_metrics = *hmtx;
    if (font.m_metricCount == 0)
        return std::nullopt;

    // The Windows Unicode subtables: full repertoire (format 12) before the BMP one (format 4).
    std::optional<qsizetype> bmp, full;
    const quint16 subtables = u16(b, *cmap + 2);
    for (quint16 i = 0; i < subtables; ++i) {
        const qsizetype record = *cmap + 4 + 8 * qsizetype(i);
        const quint16 platform = u16(b, record);
        const quint16 encoding = u16(b, record + 2);
        const qsizetype offset = *cmap + qsizetype(u32(b, record + 4));
        const quint16 format = u16(b, offset);
        if (platform == 3 && encoding == 10 && format == 12)
            full = offset;
        else if (platform == 3 && encoding == 1 && format == 4)
            bmp = offset;
    }
    if (!full && !bmp)
        return std::nullopt;
    font.m_cmap = full ? *full : *bmp;

    QString name = QFileInfo(path).completeBaseName();
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")));
    font.m_name = name.toLatin1();
    return font;
}

quint16 PDFTestFontFile::glyph(char32_t character) const
{
    const QByteArray& b = m_bytes;
    if (u16(b, m_cmap) == 12) {
        const quint32 groups = u32(b, m_cmap + 12);
        for (quint32 i = 0; i < groups; ++i) {
            const qsizetype group = m_cmap + 16 + 12 * qsizetype(i);
            const quint32 first = u32(b, group);
            const quint32 last = u32(b, group + 4);
            if (character >= first && character <= last)
                return quint16(u32(b, group + 8) + (character - first));
        }
        return 0;
    }
    if (character > 0xFFFF)
        return 0;
    const quint16 segments = u16(b, m_cmap + 6) / 2;
    const qsizetype ends = m_cmap + 14;
    const qsizetype starts = ends + 2 * segments + 2;
    const qsizetype deltas = starts + 2 * segments;
    const qsizetype rangeOffsets = deltas + 2 * segments;
    for (quint16 i = 0; i < segments; ++i) {
        if (character > u16(b, ends + 2 * i))
            continue;
        const quint16 start = u16(b, starts + 2 * i);
        if (character < start)
            return 0;
        const quint16 delta = u16(b, deltas + 2 * i);
        const quint16 rangeOffset = u16(b, rangeOffsets + 2 * i);
        if (rangeOffset == 0)
            return quint16(character + delta);
        const quint16 g = u16(b, rangeOffsets + 2 * i + rangeOffset + 2 * qsizetype(character - start));
        return g == 0 ? 0 : quint16(g + delta);
    }
    return 0;
}

double PDFTestFontFile::advance(quint16 glyph) const
{
    // Glyphs past the last metric share its advance.
    const quint16 index = glyph < m_metricCount ? glyph : quint16(m_metricCount - 1);
    return u16(m_bytes, m_metrics + 4 * qsizetype(index)) * 1000.0 / m_unitsPerEm;
}

} // namespace lumavoce::testing
