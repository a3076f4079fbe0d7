#pragma once

// Where the sentence of a page's last body line goes on over the page break: the first line of
// the next page that continues it, past what printed pages set between (running heads and page
// numbers, figure labels, captions, headings). Used for words broken at a page end ("imple-" /
// "mented"); the plan builder and the plan check reach the same answer through it. Pure; any
// thread; safe on pages whose ranges do not fit their text (a damaged cache).

#include "documents/source_page.h"
#include "documents/source_range.h"
#include "planning/text/source_lines.h"

#include <QList>

#include <optional>

namespace lumavoce {

// The role a line takes on its page: the text block holding it, or none when the page has no
// blocks (or no block holds the line).
std::optional<SourceTextBlockRole> blockRoleAt(const SourcePage& page, const SourceRange& line);

// The last line of `page` that is neither blank, nor furniture, nor in a footnote.
std::optional<SourceLine> lastBodyLine(const SourcePage& page, const QList<SourceRange>& furniture);

// The line of `next` that continues a sentence broken at the end of the previous page, whose
// last body line has the role `headRole`: the first line, furniture, footnotes and what printed
// pages set apart from the text left aside, that opens with a lower-case letter, lies in a block
// of the same role (where both pages have blocks) and begins that block. Lines set apart are
// headings, captions ("Figure 3.2 …") and short labels (at most four words, ending no sentence);
// at most eight of them are passed. Nothing when the first other line does not continue the
// sentence.
std::optional<SourceLine> continuationLine(const SourcePage& next, const QList<SourceRange>& furniture,
                                           std::optional<SourceTextBlockRole> headRole);

} // namespace lumavoce
