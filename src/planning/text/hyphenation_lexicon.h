#pragma once

// What a document says about its own words broken at a line end with a hard hyphen ("elec-" /
// "tric"): such a word is spoken joined ("electric") when the document spells the joined word
// elsewhere without a break, and never sets the hyphenated form ("elec-tric") inside a line;
// otherwise the hyphen is kept ("heavier-than-" / "air"). The plan builder and the plan check
// build it from the same pages, so they reach the same speech. Immutable once built; any thread.

#include "documents/source_page.h"
#include "foundation/ordered_parallel.h"

#include <QList>
#include <QSet>
#include <QString>

namespace lumavoce {

class HyphenationLexicon {
public:
    // Keeps every hard hyphen.
    HyphenationLexicon() = default;
    // Linear in the pages' text; a document without hard hyphens at line ends costs one scan.
    // `moreBrokenWords`: words broken elsewhere than inside a page (over a page break), as
    // spoken with their hyphens. The pages are read on `parallel`'s workers; the lexicon is the
    // same however many there are.
    explicit HyphenationLexicon(const QList<SourcePage>& pages, const QList<QString>& moreBrokenWords = {},
                                const ParallelOptions& parallel = {.workers = 1});

    // Whether a word broken at its line ends with hard hyphens, given as spoken with its hyphens
    // and without its breaks ("elec-tric"), is spoken without those hyphens.
    bool joins(const QString& brokenWord) const;

    bool isEmpty() const { return m_joined.isEmpty(); }

private:
    // Folded broken forms whose joined word the document spells elsewhere, and which never
    // stand inside a line.
    QSet<QString> m_joined;
};

// The word with the hyphens it was broken at taken out ("elec-tric" -> "electric").
QString withoutHardHyphens(const QString& brokenWord);

} // namespace lumavoce
