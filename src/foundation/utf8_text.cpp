/*
 * Decodes UTF-8 strictly and measures the UTF-8 size of UTF-16 text.
 */
#include "foundation/utf8_text.h"

#include <QStringDecoder>

namespace lumavoce {

std::optional<QString> strictUTF8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error at once, not a remainder kept for
    // another call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Asked only after the assignment above, which is what runs the lazy decoding.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

qint64 utf8Length(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t unit = text[index].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && index + 1 < text.size()
                   && QChar::isLowSurrogate(text[index + 1].unicode())) {
            // A surrogate pair is two units but four bytes; skipping its low half keeps it from
            // adding three more.
            bytes += 4;
            ++index;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

} // namespace lumavoce
