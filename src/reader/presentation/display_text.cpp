#include "reader/presentation/display_text.h"

#include "documents/colors/character_boundaries.h"
#include "platform/text/unicode_properties.h"

#include <algorithm>
#include <optional>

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

namespace {

bool isSimpleText(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < 0x300; });
}

// White space below U+0300: tab to carriage return, space, NEL and no-break space.
inline bool isSimpleWhitespace(char16_t unit)
{
    return unit == u' ' || (unit >= 0x09 && unit <= 0x0D) || unit == 0x85 || unit == 0xA0;
}

// Below U+0300 every unit is a character of its own (CR LF aside, which is white space either
// way), so the display text is made unit by unit.
QString simpleDisplayText(QStringView text)
{
    QString display(text.size(), Qt::Uninitialized);
    QChar* out = display.data();
    qsizetype length = 0;
    for (qsizetype index = 0; index < text.size();) {
        if (!isSimpleWhitespace(text[index].unicode())) {
            out[length++] = text[index++];
            continue;
        }
        const qsizetype gapStart = index;
        while (index < text.size() && isSimpleWhitespace(text[index].unicode()))
            ++index;
        if (length > 0 && index < text.size() && !joinsReaderWordAcrossGap(text, gapStart, index))
            out[length++] = QLatin1Char(' ');
    }
    display.truncate(length);
    return display;
}

} // namespace

QString readerDisplayText(QStringView source)
{
    if (isSimpleText(source))
        return simpleDisplayText(source);
    const QString text = source.toString();
    const std::vector<qsizetype> boundaries = characterBoundaries(text);
    QString display;
    display.reserve(text.size());
    std::optional<qsizetype> gapStart;
    for (size_t index = 1; index < boundaries.size(); ++index) {
        const qsizetype start = boundaries[index - 1];
        const qsizetype end = boundaries[index];
        if (startsReaderWhitespaceCharacter(text, start)) {
            if (!display.isEmpty() && !gapStart)
                gapStart = start;
            continue;
        }
        if (gapStart && !joinsReaderWordAcrossGap(text, *gapStart, start))
            display.append(QLatin1Char(' '));
        gapStart.reset();
        display.append(QStringView(text).sliced(start, end - start));
    }
    return display;
}

bool isReaderWhitespaceOnly(QStringView source)
{
    if (source.isEmpty())
        return true;
    if (isSimpleText(source))
        return std::all_of(source.begin(), source.end(), [](QChar unit) { return isSimpleWhitespace(unit.unicode()); });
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
