#include "platform/pdf/pdf_page_transfer.h"

#include <QDataStream>
#include <QIODevice>

namespace lumavoce::pdf_detail {
namespace {

constexpr quint32 formatTag = 0x4c505032; // "LPP2"

QDataStream& operator<<(QDataStream& out, const PDFRect& rect)
{
    return out << rect.x << rect.y << rect.width << rect.height;
}

QDataStream& operator>>(QDataStream& in, PDFRect& rect)
{
    return in >> rect.x >> rect.y >> rect.width >> rect.height;
}

} // namespace

QByteArray encodePageContents(const PageContents& contents)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << formatTag << qint32(contents.rotation) << contents.crop << contents.text;
    out << quint64(contents.boxes.size());
    for (const PDFRect& box : contents.boxes)
        out << box;
    out << quint64(contents.runs.size());
    for (const PDFFontRun& run : contents.runs) {
        out << qint64(run.range.location) << qint64(run.range.length) << run.fontName << run.pointSize << run.bold
            << run.italic << run.red << run.green << run.blue;
    }
    out << quint64(contents.raised.size());
    for (const PDFTextRange& range : contents.raised)
        out << qint64(range.location) << qint64(range.length);
    return bytes;
}

std::optional<PageContents> decodePageContents(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    PageContents contents;
    quint32 tag = 0;
    qint32 rotation = 0;
    in >> tag >> rotation >> contents.crop >> contents.text;
    if (in.status() != QDataStream::Ok || tag != formatTag)
        return std::nullopt;
    contents.rotation = rotation;
    const auto textLength = quint64(contents.text.size());
    quint64 count = 0;
    in >> count;
    // Boxes are one per UTF-16 unit of the text, or none.
    if (count != 0 && count != textLength)
        return std::nullopt;
    contents.boxes.resize(size_t(count));
    for (PDFRect& box : contents.boxes)
        in >> box;
    in >> count;
    if (in.status() != QDataStream::Ok || count > textLength)
        return std::nullopt;
    contents.runs.resize(size_t(count));
    for (PDFFontRun& run : contents.runs) {
        qint64 location = 0, length = 0;
        in >> location >> length >> run.fontName >> run.pointSize >> run.bold >> run.italic >> run.red >> run.green
            >> run.blue;
        if (location < 0 || length < 0 || quint64(location) + quint64(length) > textLength)
            return std::nullopt;
        run.range = {qsizetype(location), qsizetype(length)};
    }
    // Ascending, apart and within the text, as the page gives them.
    in >> count;
    if (in.status() != QDataStream::Ok || count > textLength)
        return std::nullopt;
    contents.raised.resize(size_t(count));
    qint64 previousEnd = -1;
    for (PDFTextRange& range : contents.raised) {
        qint64 location = 0, length = 0;
        in >> location >> length;
        if (location <= previousEnd || length < 1 || quint64(location) + quint64(length) > textLength)
            return std::nullopt;
        range = {qsizetype(location), qsizetype(length)};
        previousEnd = location + length;
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return contents;
}

} // namespace lumavoce::pdf_detail
