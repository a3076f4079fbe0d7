/*
 * Finds the titles Mr., Mrs. and Ms. in front of a capitalised name and pairs each with its spoken
 * word, leaving the text unchanged. honorificReplacements skips texts that cannot hold a title,
 * then runs the shared pattern and passes each match to honorificReplacement. All ranges are
 * relative to the text passed in, so a caller that passes an excerpt has to shift them.
 */
#include "planning/text/contextual_honorific_speech.h"

#include "platform/text/case_mapping.h"

namespace lumavoce::ContextualHonorificSpeech {

const std::optional<RegularExpression>& honorificPattern()
{
    static const std::optional<RegularExpression> pattern = []() -> std::optional<RegularExpression> {
        // The look-behind rejects a title glued to a letter, digit or address character. The
        // look-ahead rejects a name longer than 64 characters instead of matching its first part.
        auto compiled = makeRegularExpression(
            QStringLiteral("(?<![\\p{L}\\p{N}_./@\\-])((?i:Mr|Mrs|Ms)\\.)([\\p{Z}\\t\\r\\n]+)"
                           "([\\p{Lu}\\p{Lt}][\\p{L}\\p{M}'\u2019\\-]{0,63})(?![\\p{L}\\p{M}'\u2019\\-])"));
        if (!compiled)
            return std::nullopt;
        return *compiled;
    }();
    return pattern;
}

std::optional<Replacement> honorificReplacement(const RegularExpressionMatch& match, const QString& text)
{
    const std::optional<TextRange> title = match.groupRange(1);
    if (!title)
        return std::nullopt;
    // The pattern ignores case, so the title is lowered before comparing. A title spelled with the
    // long s stays different and gets no replacement.
    const QString lowered = lowercased(text.mid(title->location, title->length));
    QString spoken;
    if (lowered == u"mr.")
        spoken = QStringLiteral("Mister");
    else if (lowered == u"mrs.")
        spoken = QStringLiteral("Missus");
    else if (lowered == u"ms.")
        spoken = QStringLiteral("Miz");
    else
        return std::nullopt;
    // For "Mr. Smith" the title range is 0–3 and the context range 0–9.
    const TextRange whole = match.range();
    return Replacement{SourceRange{title->location, title->length}, SourceRange{whole.location, whole.length}, spoken};
}

namespace {

// Whether an "M" is followed by an "r" or "s" in either case (or the long s, which folds to
// "s"): every title the pattern finds starts so. Most texts have none and skip the pattern.
bool mayHoldTitle(const QString& text)
{
    for (qsizetype index = 0; index + 1 < text.size(); ++index) {
        if (text.at(index) != u'M' && text.at(index) != u'm')
            continue;
        const char16_t next = text.at(index + 1).unicode();
        if (next == u'r' || next == u'R' || next == u's' || next == u'S' || next == u'\u017F')
            return true;
    }
    return false;
}

} // namespace

QList<Replacement> honorificReplacements(const QString& text)
{
    QList<Replacement> replacements;
    const std::optional<RegularExpression>& pattern = honorificPattern();
    if (!pattern || !mayHoldTitle(text))
        return replacements;
    pattern->forEachMatch(text, [&](const RegularExpressionMatch& match) {
        if (std::optional<Replacement> replacement = honorificReplacement(match, text))
            replacements.append(*replacement);
        return true;
    });
    return replacements;
}

} // namespace lumavoce::ContextualHonorificSpeech
