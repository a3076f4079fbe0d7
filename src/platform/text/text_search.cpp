#include "platform/text/text_search.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/normalization.h"

#include <algorithm>
#include <vector>

namespace lumavoce {

namespace {

QString foldedKey(const QString& text, const QString& locale)
{
    return caseAndDiacriticFolded(widthFolded(lowercased(text, locale)));
}

} // namespace

std::optional<TextRange> findInsensitive(const QString& text, const QString& query, qsizetype from,
                                         const QString& locale)
{
    const QString needle = foldedKey(query, locale);
    if (needle.isEmpty() || from < 0 || from > text.size())
        return std::nullopt;

    // Fold character by character, remembering where each folded character came from, so a
    // hit in the folded text maps back to whole characters of the original.
    QString folded;
    std::vector<qsizetype> foldedStarts;   // folded offset where each character begins
    std::vector<TextRange> sources;        // that character's range in `text`
    folded.reserve(text.size() - from);
    forEachComposedCharacter(text, [&](TextRange character) {
        if (character.location < from)
            return true;
        foldedStarts.push_back(folded.size());
        sources.push_back(character);
        folded += foldedKey(text.mid(character.location, character.length), locale);
        return true;
    });
    foldedStarts.push_back(folded.size());

    for (qsizetype at = folded.indexOf(needle); at >= 0; at = folded.indexOf(needle, at + 1)) {
        const auto first = std::lower_bound(foldedStarts.begin(), foldedStarts.end(), at);
        const auto last = std::lower_bound(first, foldedStarts.end(), at + needle.size());
        if (first == foldedStarts.end() || *first != at || last == foldedStarts.end() || *last != at + needle.size())
            continue;
        const size_t firstIndex = size_t(first - foldedStarts.begin());
        const size_t endIndex = size_t(last - foldedStarts.begin());
        const qsizetype start = sources[firstIndex].location;
        const qsizetype end = sources[endIndex - 1].end();
        return TextRange{start, end - start};
    }
    return std::nullopt;
}

} // namespace lumavoce
