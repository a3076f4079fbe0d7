#include "planning/text/footnote_markers.h"

#include "platform/text/unicode_properties.h"

#include <QSet>
#include <QString>

#include <optional>

namespace lumavoce {

namespace {

// The digit a unit stands for: ASCII or superscript; -1 for any other unit.
int digitValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    switch (unit) {
    case 0x2070:
        return 0;
    case 0x00B9:
        return 1;
    case 0x00B2:
        return 2;
    case 0x00B3:
        return 3;
    default:
        break;
    }
    if (unit >= 0x2074 && unit <= 0x2079)
        return unit - 0x2070;
    return -1;
}

bool isSymbolMark(char16_t unit)
{
    return unit == u'*' || unit == 0x2020 || unit == 0x2021;
}

// Punctuation a marker may follow directly ("modem.1", "said,2", "(see above)3").
bool isClosingPunctuation(char16_t unit)
{
    switch (unit) {
    case u'.':
    case u',':
    case u';':
    case u':':
    case u'!':
    case u'?':
    case u')':
    case u']':
    case u'"':
    case u'\'':
    case 0x2019:
    case 0x201D:
        return true;
    default:
        return false;
    }
}

constexpr qsizetype longestMarker = 3;

// The mark at `index`: up to three digits (read as a number) or one symbol, and where it ends.
struct Mark {
    QString key; // the number in ASCII digits, or the symbol
    qsizetype end = 0;
};

std::optional<Mark> markAt(const QString& text, qsizetype index)
{
    if (index >= text.size())
        return std::nullopt;
    if (isSymbolMark(text.at(index).unicode()))
        return Mark{QString(text.at(index)), index + 1};
    Mark mark;
    qsizetype end = index;
    while (end < text.size() && digitValue(text.at(end).unicode()) >= 0) {
        mark.key.append(QChar(u'0' + digitValue(text.at(end).unicode())));
        ++end;
    }
    if (end == index || end - index > longestMarker)
        return std::nullopt;
    while (mark.key.size() > 1 && mark.key.front() == u'0')
        mark.key.remove(0, 1);
    mark.end = end;
    return mark;
}

// The mark that opens a footnote: its first mark after any white space.
std::optional<QString> footnoteMark(const QString& text, const SourceRange& note)
{
    qsizetype index = note.location;
    while (index < note.end() && text.at(index).isSpace())
        ++index;
    const std::optional<Mark> mark = markAt(text, index);
    if (!mark || mark->end > note.end())
        return std::nullopt;
    return mark->key;
}

// Where the scalar that ends at `end` starts.
qsizetype scalarStartBefore(const QString& text, qsizetype end)
{
    const qsizetype start = end - 1;
    return QChar::isLowSurrogate(text.at(start).unicode()) && start > 0 ? start - 1 : start;
}

// A word of letters ends at `index`, and no digit is glued before it ("modem", not "H1N").
bool followsWord(const QString& text, qsizetype index)
{
    qsizetype start = index;
    while (start > 0) {
        const qsizetype previous = scalarStartBefore(text, start);
        if (!isLetterOrMark(scalarAt(text, previous)))
            break;
        start = previous;
    }
    return start < index && (start == 0 || digitValue(text.at(start - 1).unicode()) < 0);
}

// Glued to a word or to punctuation after a word, never to a number ("3.14", "10,000").
bool isGluedAt(const QString& text, qsizetype index)
{
    if (index == 0)
        return false;
    const char16_t before = text.at(index - 1).unicode();
    if (isClosingPunctuation(before))
        return index >= 2 && digitValue(text.at(index - 2).unicode()) < 0 && !text.at(index - 2).isSpace();
    return followsWord(text, index);
}

// Followed by white space, punctuation or the end: not by a letter or a digit.
bool endsFreeAt(const QString& text, qsizetype end)
{
    if (end >= text.size())
        return true;
    const char16_t after = text.at(end).unicode();
    return text.at(end).isSpace() || (digitValue(after) < 0 && !isLetterOrMark(scalarAt(text, end)));
}

} // namespace

QList<SourceRange> footnoteMarkerRanges(const SourcePage& page)
{
    if (!page.footnoteRanges || page.footnoteRanges->isEmpty())
        return {};
    const QString& text = page.canonicalText;
    QSet<QString> marks;
    for (const SourceRange& note : *page.footnoteRanges) {
        if (note.location < 0 || note.length < 1 || note.end() > text.size())
            return {};
        if (const std::optional<QString> mark = footnoteMark(text, note))
            marks.insert(*mark);
    }
    if (marks.isEmpty())
        return {};

    QList<SourceRange> markers;
    qsizetype nextNote = 0;
    const QList<SourceRange>& notes = *page.footnoteRanges;
    for (qsizetype index = 1; index < text.size();) {
        while (nextNote < notes.size() && notes.at(nextNote).end() <= index)
            ++nextNote;
        if (nextNote < notes.size() && notes.at(nextNote).location <= index) {
            index = notes.at(nextNote).end();
            continue;
        }
        const std::optional<Mark> mark =
            digitValue(text.at(index - 1).unicode()) < 0 ? markAt(text, index) : std::nullopt;
        if (!mark) {
            ++index;
            continue;
        }
        if (isGluedAt(text, index) && endsFreeAt(text, mark->end) && marks.contains(mark->key)
            && !(nextNote < notes.size() && notes.at(nextNote).location < mark->end))
            markers.append(SourceRange{index, mark->end - index});
        index = mark->end;
    }
    return markers;
}

} // namespace lumavoce
