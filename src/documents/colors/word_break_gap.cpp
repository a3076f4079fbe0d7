#include "documents/colors/word_break_gap.h"

#include "platform/text/unicode_properties.h"

namespace lumavoce {

namespace {

char32_t scalarAtView(QStringView text, qsizetype index)
{
    const char16_t unit = text[index].unicode();
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && QChar::isLowSurrogate(text[index + 1].unicode()))
        return QChar::surrogateToUcs4(unit, text[index + 1].unicode());
    return unit;
}

char32_t scalarBefore(QStringView text, qsizetype end)
{
    const char16_t unit = text[end - 1].unicode();
    if (QChar::isLowSurrogate(unit) && end >= 2 && QChar::isHighSurrogate(text[end - 2].unicode()))
        return QChar::surrogateToUcs4(text[end - 2].unicode(), unit);
    return unit;
}

bool isWordBreakHyphen(char16_t unit)
{
    return unit == u'-' || unit == 0x2010 || unit == 0x2011 || unit == 0x00AD;
}

} // namespace

bool joinsReaderWordAcrossGap(QStringView text, qsizetype gapStart, qsizetype gapEnd)
{
    if (gapStart < 2 || gapEnd >= text.size() || !isWordBreakHyphen(text[gapStart - 1].unicode()))
        return false;
    const QStringView gap = text.sliced(gapStart, gapEnd - gapStart);
    if (!gap.contains(u'\n') && !gap.contains(u'\r') && !gap.contains(QChar(0x2028)))
        return false;
    return isLetterOrMark(scalarBefore(text, gapStart - 1)) && isLetterOrMark(scalarAtView(text, gapEnd));
}

} // namespace lumavoce
