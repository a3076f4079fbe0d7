/*
 * Searches a folded copy of the text and reports hits in the original. The constructor builds the
 * copy together with two parallel arrays that give each composed character's start in both
 * strings. A search folds the query with the same locale, looks it up in the copy and translates
 * the hit back through the arrays. The one-shot function builds the whole index for a single
 * search, so repeated searches of one text should keep the object.
 */
#include "platform/text/text_search.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"

#include <QHash>

#include <algorithm>

namespace lumavoce {

namespace {

// The constructor repeats the ASCII shortcuts of this function inline. A change to the folding
// must be made in both places, or queries stop matching the text.
QString foldedKey(const QString& text, const QString& locale)
{
    // Plain ASCII letters and digits, the bulk of most books, fold by themselves.
    if (text.size() == 1 && text.at(0).unicode() < 0x80) {
        const char16_t unit = text.at(0).unicode();
        // Turkish and Azerbaijani lower-case a plain "I" to a dotless one, so their capitals take
        // the locale-aware path below.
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
    // Whole books are folded here, so plain ASCII characters are folded in place and other short
    // characters once per distinct character: same keys, without a string per character.
    const bool asciiCapitalsPlain = !locale.startsWith(u"tr") && !locale.startsWith(u"az");
    // The keys are views into `text`, not copies; this works because the table ends with the
    // constructor, while `text` is still alive.
    QHash<QStringView, QString> foldedCharacters;
    m_folded.reserve(text.size());
    m_foldedStarts.reserve(size_t(text.size()) + 1);
    m_characterStarts.reserve(size_t(text.size()) + 1);
    forEachComposedCharacter(text, [&](TextRange character) {
        m_foldedStarts.push_back(m_folded.size());
        m_characterStarts.push_back(character.location);
        const QStringView units = QStringView(text).sliced(character.location, character.length);
        if (units.size() == 1 && units.front().unicode() < 0x80) {
            const char16_t unit = units.front().unicode();
            if (!(unit >= u'A' && unit <= u'Z')) {
                m_folded.append(QChar(unit));
                return true;
            }
            if (asciiCapitalsPlain) {
                m_folded.append(QChar(char16_t(unit - u'A' + u'a')));
                return true;
            }
        }
        if (units.size() > 2) {
            m_folded += foldedKey(units.toString(), locale);
            return true;
        }
        auto known = foldedCharacters.constFind(units);
        if (known == foldedCharacters.cend())
            known = foldedCharacters.insert(units, foldedKey(units.toString(), locale));
        m_folded += *known;
        return true;
    });
    // The closing entry gives a hit on the last character an end to find. If a combining tilde
    // folds away, "n", tilde, "b" has folded starts 0, 1, 2 and text starts 0, 2, 3, so a hit on
    // "nb" maps to the range 0 to 3.
    m_foldedStarts.push_back(m_folded.size());
    m_characterStarts.push_back(m_length);
}

std::optional<TextRange> InsensitiveSearchText::find(const QString& query, qsizetype from) const
{
    const QString needle = foldedKey(query, m_locale);
    if (needle.isEmpty() || from < 0 || from > m_length)
        return std::nullopt;
    // The first character that starts at or after `from`.
    const auto firstCharacter = std::lower_bound(m_characterStarts.begin(), m_characterStarts.end(), from);
    // A `from` inside a composed character moves on to the next one. The index is in range because
    // `from` is at most the length, which is the last entry.
    const qsizetype foldedFrom = m_foldedStarts[size_t(firstCharacter - m_characterStarts.begin())];
    // A hit counts only when it starts and ends on the folded forms of whole characters.
    for (qsizetype at = m_folded.indexOf(needle, foldedFrom); at >= 0; at = m_folded.indexOf(needle, at + 1)) {
        const auto first = std::lower_bound(m_foldedStarts.begin(), m_foldedStarts.end(), at);
        const auto last = std::lower_bound(first, m_foldedStarts.end(), at + needle.size());
        // When one character folds to two units, a needle matching just one of them has no
        // character start at one of its ends and is passed over.
        if (first == m_foldedStarts.end() || *first != at || last == m_foldedStarts.end()
            || *last != at + needle.size())
            continue;
        const qsizetype start = m_characterStarts[size_t(first - m_foldedStarts.begin())];
        const qsizetype end = m_characterStarts[size_t(last - m_foldedStarts.begin())];
        return TextRange{start, end - start};
    }
    return std::nullopt;
}

std::optional<TextRange> findInsensitive(const QString& text, const QString& query, qsizetype from,
                                         const QString& locale)
{
    return InsensitiveSearchText(text, locale).find(query, from);
}

} // namespace lumavoce
