/*
 * Computes SHA-256 digests and converts them to, or recognises, their hexadecimal text.
 */
#include "foundation/digest.h"

namespace lumavoce {

QString hexDigest(QByteArrayView digest)
{
    if (digest.size() != 32)
        return QString();
    return QString::fromLatin1(digest.toByteArray().toHex());
}

QByteArray sha256(QByteArrayView bytes)
{
    Sha256Engine engine;
    engine.add(bytes);
    return engine.digest();
}

bool isHexDigest(QStringView text)
{
    if (text.size() != 64)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Upper-case digits fail, matching the lower-case output of toHex(), so digests can be
        // compared as plain text.
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

} // namespace lumavoce
