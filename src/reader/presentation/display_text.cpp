#include "reader/presentation/display_text.h"

#include "documents/colors/character_boundaries.h"
#include "platform/text/unicode_properties.h"

#include <algorithm>
#include <optional>
#include <utility>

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

ReaderDisplayLayout readerDisplayLayout(QStringView source, const QList<ReaderDisplayEdit>& edits, qint64 offset)
{
    ReaderDisplayLayout layout;
    const QString text = source.toString();
    const std::vector<qsizetype> boundaries = characterBoundaries(text);
    layout.text.reserve(text.size());
    constexpr qsizetype noGap = -1;
    qsizetype gapStart = noGap; // the white space pending after what is shown
    // The space shown for the pending white space before what is shown at `at`, unless it joins.
    const auto closeGap = [&](qsizetype at) {
        if (gapStart != noGap && !joinsReaderWordAcrossGap(text, gapStart, at)) {
            layout.pieces.append({TextRange{layout.text.size(), 1}, SourceRange{offset + gapStart, at - gapStart}});
            layout.text.append(QLatin1Char(' '));
        }
        gapStart = noGap;
    };
    qsizetype nextEdit = 0;
    for (size_t index = 1; index < boundaries.size(); ++index) {
        const qsizetype start = boundaries[index - 1];
        const qsizetype end = boundaries[index];
        while (nextEdit < edits.size() && edits.at(nextEdit).sourceRange.end() - offset <= start)
            ++nextEdit;
        if (nextEdit < edits.size() && edits.at(nextEdit).sourceRange.location - offset <= start) {
            const ReaderDisplayEdit& edit = edits.at(nextEdit++);
            if (!edit.text.isEmpty()) {
                closeGap(start);
                layout.pieces.append({TextRange{layout.text.size(), edit.text.size()}, edit.sourceRange});
                layout.text.append(edit.text);
            }
            // The characters the edit covers are shown by it.
            const qint64 editEnd = edit.sourceRange.end() - offset;
            while (index + 1 < boundaries.size() && boundaries[index] < editEnd)
                ++index;
            continue;
        }
        if (startsReaderWhitespaceCharacter(text, start)) {
            if (!layout.text.isEmpty() && gapStart == noGap)
                gapStart = start;
            continue;
        }
        closeGap(start);
        layout.pieces.append({TextRange{layout.text.size(), end - start}, SourceRange{offset + start, end - start}});
        layout.text.append(QStringView(text).sliced(start, end - start));
    }
    return layout;
}

namespace {

// From the first to the last piece whose `from` side shares a unit with [start, end): the span of
// their `to` sides.
template<typename From, typename To>
std::optional<std::pair<qint64, qint64>> spanOfPieces(const QList<ReaderDisplayPiece>& pieces,
                                                      From ReaderDisplayPiece::*from, To ReaderDisplayPiece::*to,
                                                      qint64 start, qint64 end)
{
    std::optional<std::pair<qint64, qint64>> span;
    for (const ReaderDisplayPiece& piece : pieces) {
        const auto& side = piece.*from;
        if (std::max<qint64>(side.location, start) >= std::min<qint64>(side.location + side.length, end))
            continue;
        const auto& other = piece.*to;
        if (!span)
            span = std::pair<qint64, qint64>{other.location, 0};
        span->second = other.location + other.length;
    }
    return span;
}

} // namespace

QString readerDisplayText(QStringView source, const QList<ReaderDisplayEdit>& edits, qint64 offset)
{
    if (edits.isEmpty())
        return readerDisplayText(source);
    return readerDisplayLayout(source, edits, offset).text;
}

QList<ReaderTextColorRun> colorRunsThroughEdits(const QList<ReaderTextColorRun>& runs, QStringView source,
                                                const QList<ReaderDisplayEdit>& edits, qint64 offset)
{
    if (edits.isEmpty() || runs.isEmpty())
        return runs;
    const ReaderDisplayLayout plain = readerDisplayLayout(source, {}, offset);
    const ReaderDisplayLayout edited = readerDisplayLayout(source, edits, offset);
    QList<ReaderTextColorRun> moved;
    for (const ReaderTextColorRun& run : runs) {
        // The run's source, then what the edited display shows of that source.
        const auto inSource = spanOfPieces(plain.pieces, &ReaderDisplayPiece::display, &ReaderDisplayPiece::source,
                                           run.range.location, run.range.end());
        if (!inSource)
            continue;
        const auto shown = spanOfPieces(edited.pieces, &ReaderDisplayPiece::source, &ReaderDisplayPiece::display,
                                        inSource->first, inSource->second);
        if (!shown)
            continue;
        // Two runs may reach into one edit's text: the later one starts where the earlier ends.
        qint64 start = shown->first;
        if (!moved.isEmpty())
            start = std::max(start, moved.last().range.end());
        if (shown->second > start)
            moved.append({SourceRange{start, shown->second - start}, run.color});
    }
    return moved;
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
