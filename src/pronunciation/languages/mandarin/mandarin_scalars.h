#pragma once

// A text's Unicode scalars with their UTF-16 offsets. An unpaired surrogate stands as itself, so
// it is never taken for a Han character, a punctuation mark or white space.

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace lumavoce::mandarin {

struct Scalar {
    char32_t value = 0;
    qsizetype offset = 0; // UTF-16
    qsizetype length = 1; // UTF-16: 1 or 2
};

inline std::vector<Scalar> scalarsOf(QStringView text)
{
    std::vector<Scalar> scalars;
    scalars.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            scalars.push_back({QChar::surrogateToUcs4(unit, text[i + 1].unicode()), i, 2});
            i += 2;
        } else {
            scalars.push_back({unit, i, 1});
            i += 1;
        }
    }
    return scalars;
}

inline qsizetype scalarCount(QStringView text)
{
    qsizetype count = text.size();
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --count;
    }
    return count;
}

// The one scalar `text` holds, or nothing when it holds none or more than one.
inline std::optional<char32_t> singleScalar(QStringView text)
{
    if (text.size() == 1 && !text[0].isSurrogate())
        return text[0].unicode();
    if (text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return std::nullopt;
}

} // namespace lumavoce::mandarin
