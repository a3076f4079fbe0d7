/*
 * Cuts a page's text into lines in one forward pass, trimming each line but keeping its position
 * in the whole text. A blank line still gets an entry and a number, so indexes stay aligned with
 * the page.
 */
#include "planning/text/source_lines.h"

#include "platform/text/whitespace.h"

namespace lumavoce {

size_t qHash(const LineAddress& address, size_t seed) noexcept
{
    return qHashMulti(seed, address.pageIndex, address.lineIndex);
}

SourceRange trimmedSourceRange(const QString& text, const SourceRange& range)
{
    const TextRange trimmed = trimmedRange(text, TextRange{qsizetype(range.location), qsizetype(range.length)});
    return SourceRange{trimmed.location, trimmed.length};
}

QList<SourceLine> sourceLines(const QString& text)
{
    QList<SourceLine> lines;
    const qsizetype length = text.size();
    qsizetype position = 0;
    qint64 number = 0;
    while (position < length) {
        qsizetype end = position;
        while (end < length && text.at(end) != u'\n' && text.at(end) != u'\r')
            ++end;
        const SourceRange trimmed = trimmedSourceRange(text, SourceRange{position, end - position});
        lines.append(SourceLine{number++, trimmed, text.mid(trimmed.location, trimmed.length)});
        // CR LF is stepped over as one terminator: in "a\r\nb" the first line ends at 1 and the
        // next starts at 3. Stepping by one would add a blank line and shift every later number.
        if (end < length)
            end += (text.at(end) == u'\r' && end + 1 < length && text.at(end + 1) == u'\n') ? 2 : 1;
        position = end;
    }
    return lines;
}

} // namespace lumavoce
