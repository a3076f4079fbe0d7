#pragma once

// What the find panel searches for and how it shows what it found, without widgets: the request
// that keys the search task, the count label, a result's header and the bold range of its
// snippet.

#include "documents/source_range.h"
#include "platform/text/text_range.h"
#include "reader/presentation/reader_presentation.h"
#include "reader/search/reader_book_search.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace lumavoce {

// The key of the find task. A run starts whenever it changes.
struct DesktopBookSearchRequest {
    // The active book.
    std::optional<QUuid> documentID;
    // The book of the store's presentation: a run that starts before the presentation is there
    // has nothing to search, so its arrival must start a new run.
    std::optional<QUuid> presentationID;
    // The field's text with white space collapsed while the panel is shown, else empty.
    QString query;

    // The query compares by canonical equivalence (both sides in NFC).
    bool operator==(const DesktopBookSearchRequest& other) const;

    // Whether the request has a presentation of its own book to search.
    bool canSearch() const { return documentID && presentationID == documentID; }
};

// The request for the active book, the presentation's book, whether the panel is shown and the
// field's text.
DesktopBookSearchRequest desktopBookSearchRequest(const std::optional<QUuid>& documentID,
                                                  const std::optional<QUuid>& presentationID, bool showSearch,
                                                  const QString& search);

// "17", or "200+" when the limit cut the results short.
QString findCountText(const ReaderBookSearchResults& results);

// The chapter's title, or "Page " and the 1-based page number.
QString findResultHeader(const ReaderBookSearchMatch& match);

// The match's range within its snippet in UTF-16 units of the QString, or none when it lies
// outside the snippet, is empty or splits a surrogate pair: such a snippet shows without bold.
std::optional<TextRange> findSnippetBoldRange(const QString& snippet, const SourceRange& matchRange);

// Where a match lies in its block's text: the book-wide search text is the blocks' display texts
// (empty ones left out) joined by one space. None when the block is gone or the match does not
// fit in it.
std::optional<TextRange> findMatchRangeInBlock(const ReaderPresentation& presentation,
                                               const ReaderBookSearchMatch& match);

} // namespace lumavoce
