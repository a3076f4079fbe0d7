#include "planning/text/unspoken_characters.h"

#include "platform/text/unicode_properties.h"

#include <QChar>

namespace lumavoce {

namespace {

// Printable ASCII is by far the common case and never unspoken; its test costs no lookup.
bool isPrintableASCII(char16_t unit)
{
    return unit >= 0x20 && unit < 0x7F;
}

} // namespace

bool isUnspokenScalar(char32_t scalar)
{
    if (scalar < 0x80)
        return false;
    return generalCategory(scalar) == GeneralCategory::format;
}

QList<SourceRange> unspokenCharacterRuns(const QString& text)
{
    QList<SourceRange> runs;
    for (qsizetype index = 0; index < text.size();) {
        if (isPrintableASCII(text.at(index).unicode())) {
            ++index;
            continue;
        }
        const char32_t scalar = scalarAt(text, index);
        const qsizetype length = utf16Length(scalar);
        if (isUnspokenScalar(scalar)) {
            if (!runs.isEmpty() && runs.last().end() == index)
                runs.last().length += length;
            else
                runs.append(SourceRange{index, length});
        }
        index += length;
    }
    return runs;
}

bool isOnlyUnspokenText(const QString& text)
{
    bool unspoken = false;
    for (qsizetype index = 0; index < text.size();) {
        if (isPrintableASCII(text.at(index).unicode()) && text.at(index) != u' ')
            return false;
        const char32_t scalar = scalarAt(text, index);
        if (isUnspokenScalar(scalar))
            unspoken = true;
        else if (!QChar::isSpace(scalar))
            return false;
        index += utf16Length(scalar);
    }
    return unspoken;
}

} // namespace lumavoce
