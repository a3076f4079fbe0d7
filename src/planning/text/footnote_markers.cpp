#include "planning/text/footnote_markers.h"

#include "platform/text/unicode_properties.h"

#include <QSet>
#include <QString>

#include <algorithm>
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

// Where the scalar that ends at `index` starts.
qsizetype scalarStartBefore(const QString& text, qsizetype end)
{
    const qsizetype start = end - 1;
    return QChar::isLowSurrogate(text.at(start).unicode()) && start > 0 ? start - 1 : start;
}

bool isOpeningPunctuation(char16_t unit)
{
    return unit == u'(' || unit == u'[' || unit == u'"' || unit == u'\'' || unit == 0x201C || unit == 0x2018
        || unit == 0x00AB;
}

// Signs after which a glued number is an exponent or an index ("E = mc2").
bool isOperator(char16_t unit)
{
    return unit == u'=' || unit == u'+' || unit == u'<' || unit == u'>' || unit == u'/' || unit == u'^'
        || unit == 0x2212 || unit == 0x00D7 || unit == 0x00F7 || unit == 0x2264 || unit == 0x2265;
}

bool isWordJoiner(char16_t unit)
{
    return unit == u'\'' || unit == 0x2019 || unit == u'-' || unit == 0x2010 || unit == 0x2011;
}

constexpr int mostClosingMarks = 3;

// Whether the token before `index` (back to white space) is a word: opening punctuation, at
// least two letters (an apostrophe or a hyphen only between letters), then at most three closing
// punctuation marks, and no operator before it.
bool endsWord(const QString& text, qsizetype index)
{
    qsizetype end = index;
    for (int closing = 0; closing < mostClosingMarks && end > 0 && isClosingPunctuation(text.at(end - 1).unicode());
         ++closing)
        --end;
    const auto letterBefore = [&](qsizetype at) {
        return at > 0 && isLetterOrMark(scalarAt(text, scalarStartBefore(text, at)));
    };
    qsizetype start = end;
    qsizetype letters = 0;
    while (start > 0) {
        if (letterBefore(start)) {
            start = scalarStartBefore(text, start);
            ++letters;
            continue;
        }
        const qsizetype joiner = start - 1;
        if (start < end && isWordJoiner(text.at(joiner).unicode()) && letterBefore(joiner)) {
            start = joiner;
            continue;
        }
        break;
    }
    if (letters < 2 || start == end)
        return false;
    qsizetype before = start;
    while (before > 0 && isOpeningPunctuation(text.at(before - 1).unicode()))
        --before;
    if (before > 0 && !text.at(before - 1).isSpace())
        return false;
    while (before > 0 && text.at(before - 1).isSpace())
        --before;
    return before == 0 || !isOperator(text.at(before - 1).unicode());
}

// Followed by white space or the end of the text.
bool endsFreeAt(const QString& text, qsizetype end)
{
    return end >= text.size() || text.at(end).isSpace();
}

// Whether every unit of `range` lies in one of the ascending ranges, looked for from `next` on.
bool liesIn(const SourceRange& range, const QList<SourceRange>& ranges, qsizetype next)
{
    while (next < ranges.size() && ranges.at(next).end() <= range.location)
        ++next;
    return next < ranges.size() && ranges.at(next).location <= range.location && range.end() <= ranges.at(next).end();
}

bool touchesAny(const SourceRange& range, const QList<SourceRange>& ranges)
{
    return std::any_of(ranges.begin(), ranges.end(), [&](const SourceRange& other) {
        return std::max(range.location, other.location) < std::min(range.end(), other.end());
    });
}

} // namespace

QList<SourceRange> footnoteMarkerRanges(const SourcePage& page, const QList<SourceRange>& furniture)
{
    const QString& text = page.canonicalText;
    const QList<SourceRange> notes = page.footnoteRanges.value_or(QList<SourceRange>());
    const QList<SourceRange> raised = page.raisedRanges.value_or(QList<SourceRange>());
    QSet<QString> marks;
    for (const SourceRange& note : notes) {
        if (note.location < 0 || note.length < 1 || note.end() > text.size())
            return {};
        if (touchesAny(note, furniture))
            continue;
        if (const std::optional<QString> mark = footnoteMark(text, note))
            marks.insert(*mark);
    }
    for (const SourceRange& range : raised) {
        if (range.location < 0 || range.length < 1 || range.end() > text.size())
            return {};
    }
    if (marks.isEmpty() && raised.isEmpty())
        return {};

    QList<SourceRange> markers;
    qsizetype nextNote = 0;
    qsizetype nextRaised = 0;
    for (qsizetype index = 1; index < text.size();) {
        while (nextRaised < raised.size() && raised.at(nextRaised).end() <= index)
            ++nextRaised;
        // Without notes to match, only raised characters can be markers.
        if (marks.isEmpty()) {
            if (nextRaised == raised.size())
                break;
            index = std::max<qsizetype>(index, qsizetype(raised.at(nextRaised).location));
        }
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
        const SourceRange range{index, mark->end - index};
        const bool insideNote = nextNote < notes.size() && notes.at(nextNote).location < mark->end;
        const bool isMarker = marks.contains(mark->key) || liesIn(range, raised, nextRaised);
        if (isMarker && !insideNote && endsFreeAt(text, mark->end) && endsWord(text, index))
            markers.append(range);
        index = mark->end;
    }
    return markers;
}

} // namespace lumavoce
