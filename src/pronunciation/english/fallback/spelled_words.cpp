#include "pronunciation/english/fallback/spelled_words.h"

namespace lumavoce {

std::optional<QString> SpelledWords::find(const QString& word) const
{
    const auto found = m_words.constFind(word);
    if (found == m_words.constEnd())
        return std::nullopt;
    return *found;
}

void SpelledWords::remember(const QString& word, const QString& phonemes)
{
    if (m_words.size() >= capacity && !m_words.contains(word))
        m_words.clear();
    m_words.insert(word, phonemes);
}

} // namespace lumavoce
