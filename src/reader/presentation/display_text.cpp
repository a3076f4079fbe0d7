#include "reader/presentation/display_text.h"

#include "reader/colors/character_boundaries.h"
#include "platform/text/unicode_properties.h"

namespace lumavoce {

bool startsReaderWhitespaceCharacter(QStringView text, qsizetype index)
{
    const char16_t unit = text[index].unicode();
    if (unit < 0x80)
        return unit == u' ' || (unit >= 0x09 && unit <= 0x0D);
    char32_t scalar = unit;
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && QChar::isLowSurrogate(text[index + 1].unicode()))
        scalar = QChar::surrogateToUcs4(unit, text[index + 1].unicode());
    return hasWhiteSpaceProperty(scalar);
}

QString readerDisplayText(QStringView source)
{
    const QString text = source.toString();
    const std::vector<qsizetype> boundaries = characterBoundaries(text);
    QString display;
    display.reserve(text.size());
    bool spacePending = false;
    for (size_t index = 1; index < boundaries.size(); ++index) {
        const qsizetype start = boundaries[index - 1];
        const qsizetype end = boundaries[index];
        if (startsReaderWhitespaceCharacter(text, start)) {
            spacePending = !display.isEmpty();
            continue;
        }
        if (spacePending) {
            display.append(QLatin1Char(' '));
            spacePending = false;
        }
        display.append(QStringView(text).sliced(start, end - start));
    }
    return display;
}

bool isReaderWhitespaceOnly(QStringView source)
{
    if (source.isEmpty())
        return true;
    // A character starts with its first unit, so only character starts need the test; a
    // non-white-space unit that starts no character (a mark after a space) belongs to a
    // white-space character.
    const QString text = source.toString();
    const std::vector<qsizetype> boundaries = characterBoundaries(text);
    for (size_t index = 0; index + 1 < boundaries.size(); ++index) {
        if (!startsReaderWhitespaceCharacter(text, boundaries[index]))
            return false;
    }
    return true;
}

} // namespace lumavoce
