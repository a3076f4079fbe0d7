#pragma once

// Words divided at a line end ("exam-" / "ple") and soft hyphens inside words, as speech edits
// of the plan. A pure function of the text: the plan builder and the plan check must reach the
// same list.

#include "documents/source_range.h"
#include "planning/text/hyphenation_lexicon.h"
#include "planning/model/reading_plan.h"

#include <QList>
#include <QString>

namespace lumavoce::SourceHyphenation {

struct Replacement {
    SourceRange range; // in UTF-16 units of the given text
    QString text;      // what is spoken in its place
    NormalizationActionKind kind = NormalizationActionKind::dehyphenatedLineBreak;

    bool operator==(const Replacement&) const = default;
};

// Sorted by location, disjoint (see findHyphenations): a word broken with a hard hyphen is
// `preservedHyphenatedLineBreak`, unless the document's lexicon joins it, one broken with soft
// hyphens only (or joined by the lexicon) `dehyphenatedLineBreak`, and a soft hyphen inside a
// line `discretionaryHyphen`.
QList<Replacement> replacements(const QString& text, const HyphenationLexicon& lexicon = {});

// Whether the kind is one of the three hyphenation kinds, whose ranges are never cut.
bool isHyphenationKind(NormalizationActionKind kind);

} // namespace lumavoce::SourceHyphenation
