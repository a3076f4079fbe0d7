#pragma once

// The reader screen's transient state: one value, kept by the screen's ReaderSession and discarded
// with it. The following of the spoken line (following on or off, the spoken line and progress,
// the rows' frames, the viewport height, the selecting blocks, the destination) lives in the
// session's FollowController, which owns those rules.

#include "platform/text/text_range.h"
#include "reader/highlights/reader_highlight.h"
#include "reader/search/reader_book_search.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

struct DesktopReaderView {
    QString search;
    ReaderBookSearchResults results;
    bool searching = false;
    bool searchFailed = false;
    bool showContents = false;
    bool showSearch = false;
    bool searchFocused = false;
    QList<ReaderHighlight> highlights;

    // The find result last chosen, marked in its block's text until another search or book.
    struct FoundMatch {
        QString blockID;
        TextRange range; // in the block's text
        bool operator==(const FoundMatch&) const = default;
    };
    std::optional<FoundMatch> found;

    bool operator==(const DesktopReaderView&) const = default;
};

// The author line the toolbar shows: the author split at white space and joined with single
// spaces; none when absent, longer than 2048 UTF-16 units, holding a control character other
// than white space, or blank.
std::optional<QString> readerAuthorLine(const std::optional<QString>& author);

// "90%": the text size as the toolbar and its accessibility values read it.
QString readerTextSizeText(int percent);

} // namespace lumavoce
