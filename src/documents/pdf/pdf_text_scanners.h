#pragma once

// Hand-written scanners that count the matches of two page-wide patterns in linear time. Run
// as ICU patterns over a whole page, both go quadratic (one very long word, or many line
// breaks); these give the same counts as ICU's non-overlapping left-to-right search.
//
//   table: \S+(?:\t| {3,})\S+(?:\t| {3,})\S+
//   code:  (?m)^\s*(?:class|enum|func|import|let|protocol|struct|var)\b[^\r\n]*[<{=(]

#include <QString>

namespace lumavoce {

// The number of matches of the table pattern, stopping once `limit` is reached.
qsizetype countTablePatternMatches(const QString& text, qsizetype limit);

// The number of matches of the code pattern, stopping once `limit` is reached.
qsizetype countCodePatternMatches(const QString& text, qsizetype limit);

} // namespace lumavoce
