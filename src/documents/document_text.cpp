#include "documents/document_text.h"

#include "platform/text/graphemes.h"
#include "platform/text/whitespace.h"

#include <algorithm>
#include <vector>

namespace lumavoce {

std::optional<QString> substringOfNSStringRange(const QString& text, qint64 location, qint64 length)
{
    const qint64 size = text.size();
    if (location < 0 || length < 0 || location > size || length > size - location)
        return std::nullopt;
    return text.sliced(location, length);
}

bool rangesCoverNonWhitespaceText(const QList<SourceTextBlock>& blocks, const QString& text)
{
    const qint64 size = text.size();
    const auto isBlankBetween = [&](qint64 from, qint64 to) {
        return trimmedRange(text, {qsizetype(from), qsizetype(to - from)}).isEmpty();
    };
    // Each block end is asked about alone: a boundary between ASCII units needs no walk of the
    // text from its start.
    const auto isBoundary = [&](qint64 position) { return isComposedCharacterBoundary(text, qsizetype(position)); };

    qint64 cursor = 0;
    for (const SourceTextBlock& block : blocks) {
        const qint64 location = block.sourceRange.location;
        const qint64 length = block.sourceRange.length;
        if (length < 1 || location < cursor || location > size || length > size - location)
            return false;
        if (!isBlankBetween(cursor, location))
            return false;
        if (!isBoundary(location) || !isBoundary(location + length))
            return false;
        cursor = location + length;
    }
    return isBlankBetween(cursor, size);
}

} // namespace lumavoce
