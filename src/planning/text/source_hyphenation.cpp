#include "planning/text/source_hyphenation.h"

#include "planning/text/hyphenation_scan.h"

namespace lumavoce::SourceHyphenation {

QList<Replacement> replacements(const QString& text)
{
    QList<Replacement> result;
    for (const HyphenationMatch& match : findHyphenations(text)) {
        NormalizationActionKind kind = NormalizationActionKind::discretionaryHyphen;
        if (match.type == HyphenationMatch::Type::brokenWithHardHyphen)
            kind = NormalizationActionKind::preservedHyphenatedLineBreak;
        else if (match.type == HyphenationMatch::Type::brokenWithSoftHyphen)
            kind = NormalizationActionKind::dehyphenatedLineBreak;
        result.append({match.range, match.text, kind});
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
