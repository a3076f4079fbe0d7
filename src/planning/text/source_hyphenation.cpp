/*
 * Turns each match of the hyphenation scan into one speech edit, keeping the scan's order and
 * ranges. The lexicon is asked only about words broken with a hard hyphen, since the other two
 * cases are settled by the match type alone.
 */
#include "planning/text/source_hyphenation.h"

#include "planning/text/hyphenation_scan.h"

namespace lumavoce::SourceHyphenation {

QList<Replacement> replacements(const QString& text, const HyphenationLexicon& lexicon)
{
    QList<Replacement> result;
    for (const HyphenationMatch& match : findHyphenations(text)) {
        NormalizationActionKind kind = NormalizationActionKind::discretionaryHyphen;
        QString spoken = match.text;
        if (match.type == HyphenationMatch::Type::brokenWithHardHyphen) {
            kind = NormalizationActionKind::preservedHyphenatedLineBreak;
            // match.text still holds its hyphen here, so "exam-" / "ple" is looked up as
            // "exam-ple"; if the lexicon joins it, "example" is spoken, otherwise the hyphenated
            // form stays.
            if (lexicon.joins(match.text)) {
                kind = NormalizationActionKind::dehyphenatedLineBreak;
                spoken = withoutHardHyphens(match.text);
            }
        } else if (match.type == HyphenationMatch::Type::brokenWithSoftHyphen) {
            kind = NormalizationActionKind::dehyphenatedLineBreak;
        }
        result.append({match.range, spoken, kind});
    }
    return result;
}

bool isHyphenationKind(NormalizationActionKind kind)
{
    return kind == NormalizationActionKind::dehyphenatedLineBreak
        || kind == NormalizationActionKind::preservedHyphenatedLineBreak
        || kind == NormalizationActionKind::discretionaryHyphen;
}

} // namespace lumavoce::SourceHyphenation
