#include "platform/text/text_search.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"

#include <algorithm>

namespace lumavoce {

namespace {

QString foldedKey(const QString& text, const QString& locale)
{
    // Plain ASCII letters and digits, the bulk of most books, fold by themselves.
    if (text.size() == 1 && text.at(0).unicode() < 0x80) {
        const char16_t unit = text.at(0).unicode();
        if (unit >= u'A' && unit <= u'Z' && !locale.startsWith(u"tr") && !locale.startsWith(u"az"))
            return QString(QChar(char16_t(unit - u'A' + u'a')));
        if (!(unit >= u'A' && unit <= u'Z'))
            return text;
    }
    return caseAndDiacriticFolded(widthFolded(lowercased(text, locale)));
}

} // namespace

InsensitiveSearchText::InsensitiveSearchText(const QString& text, const QString& locale)
    : m_locale(locale)
    , m_length(text.size())
{
    m_folded.reserve(text.size());
    forEachComposedCharacter(text, [&](TextRange character) {
        m_foldedStarts.push_back(m_folded.size());
        m_characters.push_back(character);
        m_folded += foldedKey(text.mid(character.location, character.length), locale);
        return true;
    });
    m_foldedStarts.push_back(m_folded.size());
}

std::optional<TextRange> InsensitiveSearchText::find(const QString& query, qsizetype from) const
{
    const QString needle = foldedKey(query, m_locale);
    if (needle.isEmpty() || from < 0 || from > m_length)
        return std::nullopt;
    // The first character that starts at or after `from`.
    const auto firstCharacter = std::lower_bound(m_characters.begin(), m_characters.end(), from,
                                                 [](const TextRange& c, qsizetype at) { return c.location < at; });
    const qsizetype foldedFrom = m_foldedStarts[size_t(firstCharacter - m_characters.begin())];
    // A hit counts only when it starts and ends on the folded forms of whole characters.
    for (qsizetype at = m_folded.indexOf(needle, foldedFrom); at >= 0; at = m_folded.indexOf(needle, at + 1)) {
        const auto first = std::lower_bound(m_foldedStarts.begin(), m_foldedStarts.end(), at);
        const auto last = std::lower_bound(first, m_foldedStarts.end(), at + needle.size());
        if (first == m_foldedStarts.end() || *first != at || last == m_foldedStarts.end()
            || *last != at + needle.size())
            continue;
        const TextRange& start = m_characters[size_t(first - m_foldedStarts.begin())];
        const TextRange& end = m_characters[size_t(last - m_foldedStarts.begin()) - 1];
        return TextRange{start.location, end.end() - start.location};
    }
    return std::nullopt;
}

std::optional<TextRange> findInsensitive(const QString& text, const QString& query, qsizetype from,
                                         const QString& locale)
{
    return InsensitiveSearchText(text, locale).find(query, from);
}

} // namespace lumavoce
