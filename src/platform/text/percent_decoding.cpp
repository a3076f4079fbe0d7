/*
 * Decodes percent escapes by collecting the whole text as UTF-8 bytes and converting those back to
 * UTF-16 in one go. Validity is judged on the joined bytes, so a character may be spread over
 * several escapes. Any failure along the way gives an absent result, never a partly decoded one.
 */
#include "platform/text/percent_decoding.h"

#include <unicode/ustring.h>

#include <climits>

namespace lumavoce {

namespace {

int hexValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> percentDecoded(const QString& text)
{
    if (!text.contains(u'%'))
        return text;
    // Lone surrogates cannot be written as UTF-8: the text is malformed as it stands.
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar unit = text.at(index);
        if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
            ++index;
        else if (unit.isSurrogate())
            return std::nullopt;
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype plainStart = 0;
    for (qsizetype index = 0; index < text.size();) {
        if (text.at(index) != u'%') {
            ++index;
            continue;
        }
        // Flushes the plain run before this escape; it is empty when two escapes touch.
        bytes.append(QStringView(text).mid(plainStart, index - plainStart).toUtf8());
        // Both digits must exist: "%4" has size 2, so index 0 fails here, while "%41" passes.
        if (index + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text.at(index + 1).unicode());
        const int low = hexValue(text.at(index + 2).unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%C3%A9" gives 12 * 16 + 3 = 195 and 10 * 16 + 9 = 169, the two bytes of é.
        bytes.append(char(high * 16 + low));
        index += 3;
        plainStart = index;
    }
    bytes.append(QStringView(text).mid(plainStart).toUtf8());
    if (bytes.size() >= qsizetype(INT32_MAX))
        return std::nullopt;

    // ICU's converter refuses ill-formed UTF-8 (overlong forms, encoded surrogates, cut
    // sequences) where Qt's would substitute.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Measuring pass: with no destination, ICU reports a buffer overflow along with the needed
    // length, so that status is expected.
    u_strFromUTF8(nullptr, 0, &length, bytes.constData(), int32_t(bytes.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    QString decoded(length, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    // The buffer has no room for ICU's terminator, which yields only a warning; QString keeps its
    // own.
    u_strFromUTF8(reinterpret_cast<UChar*>(decoded.data()), length, nullptr, bytes.constData(), int32_t(bytes.size()),
                  &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return decoded;
}

} // namespace lumavoce
