#include "foundation/utf8_text.h"

#include <QStringDecoder>

namespace lumavoce {

std::optional<QString> strictUTF8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace lumavoce
