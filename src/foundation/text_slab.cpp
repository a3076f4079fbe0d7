#include "foundation/text_slab.h"

#include "foundation/huge_pages.h"

#include <algorithm>

namespace lumavoce {

QString sharedPart(const QString& whole, qsizetype location, qsizetype length)
{
    QString::DataPointer part = whole.data_ptr();
    if (!part.isMutable()) // not owned (raw data): only a copy is safe
        return whole.sliced(location, length);
    part.setBegin(part.begin() + location);
    part.size = length;
    return QString(std::move(part));
}

TextSlab::TextSlab(qsizetype blockBytes)
    : m_blockUnits(std::max<qsizetype>(blockBytes / qsizetype(sizeof(char16_t)), 1024))
{
}

bool TextSlab::reserve(qsizetype units)
{
    if (!m_block.isNull() && m_end - m_block.size() >= units)
        return true;
    if (units > m_blockUnits / 4)
        return false;
    m_block = QString();
    m_block.reserve(m_blockUnits);
    QString::DataPointer& block = m_block.data_ptr();
    const qsizetype capacity = block.freeSpaceAtEnd();
    // Only whole huge pages of a large block are written, so the kernel can map each with one
    // fault; the pages around them are never touched and cost nothing.
    const qsizetype bytes = capacity * qsizetype(sizeof(char16_t));
    const auto [begin, end] = hugePageSpan(block.data(), bytes);
    qsizetype first = 0;
    m_end = capacity;
    if (end - begin >= bytes / 2) {
        adviseHugePages(block.data(), bytes);
        first = begin / qsizetype(sizeof(char16_t));
        m_end = end / qsizetype(sizeof(char16_t));
    }
    block.size = first;
    return m_end - block.size >= units;
}

QString TextSlab::fromUtf8(QByteArrayView bytes)
{
    // UTF-8 never needs more UTF-16 units than it has bytes.
    if (bytes.isEmpty() || !reserve(bytes.size()))
        return QString::fromUtf8(bytes);
    QChar* start = reinterpret_cast<QChar*>(room());
    return take(m_decoder.appendToBuffer(start, bytes) - start);
}

QString TextSlab::fromText(QStringView text)
{
    if (text.isEmpty() || !reserve(text.size()))
        return text.toString();
    std::copy_n(text.utf16(), text.size(), room());
    return take(text.size());
}

char16_t* TextSlab::room()
{
    return m_block.data_ptr().data() + m_block.size();
}

QString TextSlab::take(qsizetype length)
{
    QString::DataPointer& block = m_block.data_ptr();
    const qsizetype location = block.size;
    block.size += length;
    return sharedPart(m_block, location, length);
}

} // namespace lumavoce
