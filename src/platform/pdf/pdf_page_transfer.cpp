#include "platform/pdf/pdf_page_transfer.h"

#include <cstring>
#include <type_traits>

namespace lumavoce::pdf_detail {
namespace {

// Both ends are this build on this machine: numbers travel in the machine's own order, arrays
// as they lie in memory. The reader of the bytes checks every count against what is left.
constexpr quint32 formatTag = 0x4c505033; // "LPP3"

class Writer {
public:
    explicit Writer(qsizetype size) { m_bytes.reserve(size); }

    template<class T>
    void put(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    template<class T>
    void putArray(const T* values, qsizetype count)
    {
        put(quint64(count));
        m_bytes.append(reinterpret_cast<const char*>(values), count * qsizetype(sizeof(T)));
    }
    void putText(const QString& text) { putArray(text.utf16(), text.size()); }

    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : m_at(bytes.constData())
        , m_end(bytes.constData() + bytes.size())
    {
    }

    template<class T>
    bool get(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (m_end - m_at < qsizetype(sizeof value))
            return false;
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }
    // The count first, then that many values; false when fewer bytes are left.
    template<class T>
    bool getCount(quint64& count)
    {
        return get(count) && count <= quint64(m_end - m_at) / sizeof(T);
    }
    template<class T>
    void getValues(T* into, quint64 count)
    {
        // An empty array may have no storage at all, and memcpy takes no null pointer.
        if (count == 0)
            return;
        std::memcpy(into, m_at, size_t(count) * sizeof(T));
        m_at += count * sizeof(T);
    }
    bool getText(QString& text)
    {
        quint64 count = 0;
        if (!getCount<char16_t>(count))
            return false;
        text.resize(qsizetype(count));
        getValues(reinterpret_cast<char16_t*>(text.data()), count);
        return true;
    }
    bool atEnd() const { return m_at == m_end; }

private:
    const char* m_at;
    const char* m_end;
};

struct RunNumbers {
    qint64 location;
    qint64 length;
    double pointSize;
    double red;
    double green;
    double blue;
    quint8 bold;
    quint8 italic;
};

} // namespace

QByteArray encodePageContents(const PageContents& contents)
{
    // Exactly what is written below: a buffer that has to grow for the last few bytes copies
    // the whole page once more.
    constexpr qsizetype countBytes = sizeof(quint64);
    qsizetype size = qsizetype(sizeof formatTag + sizeof(qint32) + sizeof contents.crop) + 4 * countBytes
        + contents.text.size() * qsizetype(sizeof(char16_t)) + qsizetype(contents.boxes.size() * sizeof(PDFRect))
        + qsizetype(contents.raised.size() * sizeof(PDFTextRange));
    for (const PDFFontRun& run : contents.runs)
        size += qsizetype(sizeof(RunNumbers)) + countBytes + run.fontName.size() * qsizetype(sizeof(char16_t));
    Writer out(size);
    out.put(formatTag);
    out.put(qint32(contents.rotation));
    out.put(contents.crop);
    out.putText(contents.text);
    out.putArray(contents.boxes.data(), qsizetype(contents.boxes.size()));
    out.put(quint64(contents.runs.size()));
    for (const PDFFontRun& run : contents.runs) {
        RunNumbers numbers;
        std::memset(&numbers, 0, sizeof numbers); // no stray bytes in the padding
        numbers.location = run.range.location;
        numbers.length = run.range.length;
        numbers.pointSize = run.pointSize;
        numbers.red = run.red;
        numbers.green = run.green;
        numbers.blue = run.blue;
        numbers.bold = quint8(run.bold);
        numbers.italic = quint8(run.italic);
        out.put(numbers);
        out.putText(run.fontName);
    }
    out.putArray(contents.raised.data(), qsizetype(contents.raised.size()));
    return out.take();
}

std::optional<PageContents> decodePageContents(const QByteArray& bytes)
{
    Reader in(bytes);
    PageContents contents;
    quint32 tag = 0;
    qint32 rotation = 0;
    if (!in.get(tag) || tag != formatTag || !in.get(rotation) || !in.get(contents.crop) || !in.getText(contents.text))
        return std::nullopt;
    contents.rotation = rotation;
    const auto textLength = quint64(contents.text.size());
    quint64 count = 0;
    // Boxes are one per UTF-16 unit of the text, or none.
    if (!in.getCount<PDFRect>(count) || (count != 0 && count != textLength))
        return std::nullopt;
    contents.boxes.resize(size_t(count));
    in.getValues(contents.boxes.data(), count);
    if (!in.get(count) || count > textLength)
        return std::nullopt;
    contents.runs.resize(size_t(count));
    for (PDFFontRun& run : contents.runs) {
        RunNumbers numbers{};
        if (!in.get(numbers) || !in.getText(run.fontName))
            return std::nullopt;
        if (numbers.location < 0 || numbers.length < 0
            || quint64(numbers.location) + quint64(numbers.length) > textLength || numbers.bold > 1
            || numbers.italic > 1)
            return std::nullopt;
        run.range = {qsizetype(numbers.location), qsizetype(numbers.length)};
        run.pointSize = numbers.pointSize;
        run.red = numbers.red;
        run.green = numbers.green;
        run.blue = numbers.blue;
        run.bold = numbers.bold != 0;
        run.italic = numbers.italic != 0;
    }
    // Ascending, apart and within the text, as the page gives them.
    if (!in.getCount<PDFTextRange>(count) || count > textLength)
        return std::nullopt;
    contents.raised.resize(size_t(count));
    in.getValues(contents.raised.data(), count);
    qint64 previousEnd = -1;
    for (const PDFTextRange& range : contents.raised) {
        if (range.location <= previousEnd || range.length < 1
            || quint64(range.location) + quint64(range.length) > textLength)
            return std::nullopt;
        previousEnd = range.location + range.length;
    }
    if (!in.atEnd())
        return std::nullopt;
    return contents;
}

} // namespace lumavoce::pdf_detail
