#include "documents/document_text.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace lumavoce {

namespace {

// Decodes the scalar starting at `index`, advancing it; a lone surrogate stands for itself.
char32_t nextScalar(QStringView text, qsizetype& index)
{
    const QChar first = text[index++];
    if (first.isHighSurrogate() && index < text.size() && text[index].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[index++]);
    return first.unicode();
}

bool isBlank(QStringView text)
{
    return trimmedDocumentWhitespace(text).isEmpty();
}

} // namespace

bool isDocumentWhitespace(char32_t scalar)
{
    if (scalar == u'\t' || (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85)
        return true;
    switch (QChar::category(scalar)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QStringView trimmedDocumentWhitespace(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size()) {
        qsizetype next = begin;
        if (!isDocumentWhitespace(nextScalar(text, next)))
            break;
        begin = next;
    }
    qsizetype end = text.size();
    while (end > begin) {
        qsizetype start = end - 1;
        if (start > begin && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate())
            --start;
        qsizetype probe = start;
        if (!isDocumentWhitespace(nextScalar(text, probe)))
            break;
        end = start;
    }
    return text.sliced(begin, end - begin);
}

std::optional<QString> substringOfNSStringRange(QStringView text, qint64 location, qint64 length)
{
    const qint64 size = text.size();
    if (location < 0 || length < 0 || location > size || length > size - location)
        return std::nullopt;
    return text.sliced(location, length).toString();
}

bool rangesCoverNonWhitespaceText(const QList<SourceTextBlock>& blocks, QStringView text)
{
    const qint64 size = text.size();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.constData(), text.size());
    const auto isClusterBoundary = [&](qint64 position) {
        graphemes.setPosition(position);
        return graphemes.isAtBoundary();
    };

    qint64 cursor = 0;
    for (const SourceTextBlock& block : blocks) {
        const qint64 location = block.sourceRange.location;
        const qint64 length = block.sourceRange.length;
        if (length < 1 || location < cursor || location > size || length > size - location)
            return false;
        if (!isBlank(text.sliced(cursor, location - cursor)))
            return false;
        if (!isClusterBoundary(location) || !isClusterBoundary(location + length))
            return false;
        cursor = location + length;
    }
    return isBlank(text.sliced(cursor));
}

bool containsNonWhitespaceControlCharacter(QStringView text)
{
    qsizetype index = 0;
    while (index < text.size()) {
        const char32_t scalar = nextScalar(text, index);
        const QChar::Category category = QChar::category(scalar);
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            continue;
        if (scalar == u'\t' || (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85)
            continue;
        return true;
    }
    return false;
}

} // namespace lumavoce
