/*
 * Turns the reader's state into a comparable search request and turns matches into the text and
 * ranges that are shown. The functions keep no state; ranges that cannot be marked come back as
 * none instead of being adjusted to something near.
 */
#include "views/reader/desktop_find_request.h"

#include "reader/presentation/display_text.h"

#include <algorithm>

namespace lumavoce {

namespace {

// Whether `index` falls between the two halves of a surrogate pair.
bool splitsSurrogatePair(const QString& text, qint64 index)
{
    // The bounds make both at() calls valid. In "a😀b", four units long, only index 2 splits the
    // pair.
    return index > 0 && index < text.size() && text.at(index - 1).isHighSurrogate() && text.at(index).isLowSurrogate();
}

} // namespace

bool DesktopBookSearchRequest::operator==(const DesktopBookSearchRequest& other) const
{
    if (documentID != other.documentID || presentationID != other.presentationID)
        return false;
    if (query == other.query)
        return true;
    // "é" typed as one character or as "e" with a combining accent gives the same request, so no
    // new run starts. Normalizing is left until the plain comparison has failed.
    return query.normalized(QString::NormalizationForm_C) == other.query.normalized(QString::NormalizationForm_C);
}

DesktopBookSearchRequest desktopBookSearchRequest(const std::optional<QUuid>& documentID,
                                                  const std::optional<QUuid>& presentationID, bool showSearch,
                                                  const QString& search)
{
    // Hiding the panel empties the query and so changes the request, even though the search text
    // itself is kept.
    return DesktopBookSearchRequest{documentID, presentationID, showSearch ? readerDisplayText(search) : QString()};
}

QString findCountText(const ReaderBookSearchResults& results)
{
    QString text = QString::number(results.matches.size());
    if (results.hasMore)
        text += u'+';
    return text;
}

QString findResultHeader(const ReaderBookSearchMatch& match)
{
    if (match.chapterTitle)
        return *match.chapterTitle;
    return QStringLiteral("Page ") + QString::number(match.pageIndex + 1);
}

std::optional<TextRange> findSnippetBoldRange(const QString& snippet, const SourceRange& matchRange)
{
    const qint64 location = matchRange.location;
    const qint64 length = matchRange.length;
    // Subtracting from the size avoids the overflow that adding location and length could cause.
    // For a snippet of 10 units, location 8 and length 3 fail because 3 > 2.
    if (location < 0 || length <= 0 || location > snippet.size() || length > snippet.size() - location)
        return std::nullopt;
    if (splitsSurrogatePair(snippet, location) || splitsSurrogatePair(snippet, location + length))
        return std::nullopt;
    return TextRange{location, length};
}

// Walks the blocks while counting where each one starts in the joined text. After blocks of 7
// units, none and 5, the third starts at 8, so a match at location 10 lies at 2 within it.
std::optional<TextRange> findMatchRangeInBlock(const ReaderPresentation& presentation,
                                               const ReaderBookSearchMatch& match)
{
    qint64 start = 0;
    bool first = true;
    for (const ReaderBlock& block : presentation.blocks) {
        const QString shown = readerDisplayText(block.text);
        if (shown.isEmpty())
            continue;
        if (!first)
            ++start;
        first = false;
        if (block.id == match.blockID) {
            // A match that runs on into the next block is marked up to this block's end.
            const qint64 location = match.location - start;
            const qint64 length = std::min<qint64>(match.snippetMatchRange.length, shown.size() - location);
            // The offsets count units of the display text but are meant for the block's own text,
            // so differing lengths give none.
            if (location < 0 || length <= 0 || shown.size() != block.text.size())
                return std::nullopt;
            return TextRange{qsizetype(location), qsizetype(length)};
        }
        start += shown.size();
    }
    return std::nullopt;
}

} // namespace lumavoce
