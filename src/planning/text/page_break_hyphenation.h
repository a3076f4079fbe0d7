#pragma once

// Words broken over a page break ("be-" at the end of one page, "tween" at the start of the
// next), with the running head, foot or page number between them left out. The word is spoken
// whole where it starts, joined or with its hyphen by the rule of the line-end hyphens
// (HyphenationLexicon), and its rest is not spoken again on the next page. The plan builder and
// the plan check both derive these edits from the pages and the furniture lines through this one
// function. Pure; any thread.

#include "documents/source_page.h"
#include "documents/source_range.h"
#include "foundation/ordered_parallel.h"
#include "planning/text/source_hyphenation.h"

#include <QHash>
#include <QList>
#include <QString>

namespace lumavoce {

struct PageBreakHyphenation {
    qint64 pageIndex = 0;
    SourceRange head;   // "be-" on its page
    SourceRange tail;   // "tween" on the next page, with the blanks after it when its line goes on
    QString brokenWord; // "be-tween", soft hyphens dropped
    bool hardHyphen = true;

    bool operator==(const PageBreakHyphenation&) const = default;
};

// Lines left out of each page as running heads, feet and page numbers (their trimmed ranges),
// by page index.
using FurnitureRangesByPage = QHash<qint64, QList<SourceRange>>;

// The broken words of the pages (in index order): a page whose last line other than its
// furniture ends with letters and a hyphen, followed by a page whose first such line starts
// with letters.
QList<PageBreakHyphenation> pageBreakHyphenations(const QList<SourcePage>& pages,
                                                  const FurnitureRangesByPage& furniture);

// The broken words as speech edits, by page: the head replaced by the whole word, the tail by
// nothing, both of the same kind.
QHash<qint64, QList<SourceHyphenation::Replacement>> pageBreakEdits(const QList<PageBreakHyphenation>& words,
                                                                    const HyphenationLexicon& lexicon);

// What the builder and the check share of a document's hyphenation: the lexicon (with the words
// broken over pages among its candidates) and the page-break edits.
struct DocumentHyphenation {
    HyphenationLexicon lexicon;
    QHash<qint64, QList<SourceHyphenation::Replacement>> pageBreaks;
};
// The pages are read on `parallel`'s workers.
DocumentHyphenation documentHyphenation(const QList<SourcePage>& pages, const FurnitureRangesByPage& furniture,
                                        const ParallelOptions& parallel = {.workers = 1});

} // namespace lumavoce
