#include "platform/text/whitespace.h"

#include "platform/text/normalization.h"
#include "platform/text/unicode_properties.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace lumavoce {

bool isWhitespace(char32_t scalar)
{
    if (scalar < 0x80)
        return scalar == 0x20 || (scalar >= 0x09 && scalar <= 0x0D);
    if (scalar == 0x85)
        return true;
    return (U_MASK(u_charType(UChar32(scalar))) & U_GC_Z_MASK) != 0;
}

namespace {

// Scalar-wise walk from the front: the first index that is not whitespace.
qsizetype skipLeading(const QString& text, qsizetype from, qsizetype to)
{
    while (from < to) {
        const char32_t scalar = scalarAt(text, from);
        if (!isWhitespace(scalar))
            break;
        from += utf16Length(scalar);
    }
    return from;
}

qsizetype skipTrailing(const QString& text, qsizetype from, qsizetype to)
{
    while (to > from) {
        // Whitespace scalars are all in the BMP, so one unit is enough to decide.
        const char16_t unit = text.at(to - 1).unicode();
        if (QChar::isSurrogate(unit) || !isWhitespace(unit))
            break;
        --to;
    }
    return to;
}

} // namespace

bool isBlank(const QString& text)
{
    return skipLeading(text, 0, text.size()) == text.size();
}

QString trimmedText(const QString& text)
{
    const TextRange range = trimmedRange(text, {0, text.size()});
    return text.mid(range.location, range.length);
}

TextRange trimmedRange(const QString& text, TextRange range)
{
    // Clamped to the text so that a stray range never reads past it.
    range.location = std::clamp<qsizetype>(range.location, 0, text.size());
    range.length = std::clamp<qsizetype>(range.length, 0, text.size() - range.location);
    const qsizetype start = skipLeading(text, range.location, range.end());
    if (start == range.end())
        return {range.end(), 0};
    const qsizetype end = skipTrailing(text, start, range.end());
    return {start, end - start};
}

QStringList splitAtWhitespace(const QString& text)
{
    QStringList pieces;
    qsizetype index = 0;
    const qsizetype length = text.size();
    while (index < length) {
        index = skipLeading(text, index, length);
        if (index >= length)
            break;
        qsizetype end = index;
        while (end < length) {
            const char32_t scalar = scalarAt(text, end);
            if (isWhitespace(scalar))
                break;
            end += utf16Length(scalar);
        }
        pieces.append(text.mid(index, end - index));
        index = end;
    }
    return pieces;
}

namespace {

// isWhitespaceUnit with ASCII decided inline: nearly every unit of a book is ASCII.
bool isWhitespaceUnitFast(char16_t unit)
{
    if (unit < 0x80)
        return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D);
    return isWhitespaceUnit(unit);
}

} // namespace

QString collapsedText(const QString& text)
{
    // One pass over the units: white space is never a surrogate, so a unit decides. Text that is
    // already collapsed (the common case) is not copied; white space alone gives no text.
    const qsizetype length = text.size();
    const QChar* units = text.constData();
    qsizetype index = 0;
    while (index < length && isWhitespaceUnitFast(units[index].unicode()))
        ++index;
    if (index == length)
        return QString();
    bool isCollapsed = index == 0;
    for (qsizetype at = index; at < length && isCollapsed; ++at) {
        const char16_t unit = units[at].unicode();
        if (isWhitespaceUnitFast(unit))
            isCollapsed = unit == u' ' && at + 1 < length && !isWhitespaceUnitFast(units[at + 1].unicode());
    }
    if (isCollapsed)
        return canonicalComposition(text);

    // Written in place: the result is never longer than the text from its first visible unit.
    QString joined(length - index, Qt::Uninitialized);
    QChar* const begin = joined.data();
    QChar* out = begin;
    while (index < length) {
        const qsizetype start = index;
        while (index < length && !isWhitespaceUnitFast(units[index].unicode()))
            ++index;
        if (out != begin)
            *out++ = u' ';
        out = std::copy(units + start, units + index, out);
        while (index < length && isWhitespaceUnitFast(units[index].unicode()))
            ++index;
    }
    joined.truncate(out - begin);
    return canonicalComposition(joined);
}

} // namespace lumavoce
