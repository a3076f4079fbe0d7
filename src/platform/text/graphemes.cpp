#include "platform/text/graphemes.h"

#include "platform/text/icu_bridge_p.h"

#include <unicode/brkiter.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace lumavoce {

namespace {

// Between two ASCII units there is always a character boundary except inside CR LF: no ASCII
// character extends, joins or prepends (the break rules only hold such characters together).
bool isAsciiBoundary(char16_t before, char16_t after)
{
    return before < 0x80 && after < 0x80 && !(before == u'\r' && after == u'\n');
}

// A character-break iterator set over `text` for the duration of one call. Creating one is
// costly, so each thread keeps its own and points it at the caller's buffer (no copy). ASCII
// neighbourhoods are answered without it; it is set over the text only when first needed.
class CharacterBreaks {
public:
    explicit CharacterBreaks(const QString& text)
        : m_source(text)
        , m_length(text.size())
    {
    }

    ~CharacterBreaks()
    {
        if (m_release)
            *m_release = false;
    }

    CharacterBreaks(const CharacterBreaks&) = delete;
    CharacterBreaks& operator=(const CharacterBreaks&) = delete;

    qsizetype length() const { return m_length; }

    bool isBoundary(qsizetype index) const
    {
        if (index <= 0 || index >= m_length)
            return index == 0 || index == m_length;
        if (!threadIterator())
            return !splitsSurrogates(index);
        const char16_t before = m_source.at(index - 1).unicode();
        const char16_t after = m_source.at(index).unicode();
        if (before < 0x80 && after < 0x80)
            return isAsciiBoundary(before, after);
        icu::BreakIterator* breaks = iterator();
        return breaks ? breaks->isBoundary(int32_t(index)) : !splitsSurrogates(index);
    }
    // The last boundary at or before index.
    qsizetype atOrBefore(qsizetype index) const
    {
        if (isBoundary(index))
            return index;
        // ICU moves an offset inside a surrogate pair back to the pair's start before it looks
        // for the preceding boundary, so ask from one unit further on.
        if (icu::BreakIterator* breaks = iterator())
            return breaks->preceding(int32_t(index + 1));
        return index - 1; // only a split surrogate pair is not a boundary without ICU
    }
    // The first boundary at or after index.
    qsizetype atOrAfter(qsizetype index) const
    {
        if (isBoundary(index))
            return index;
        if (icu::BreakIterator* breaks = iterator())
            return breaks->following(int32_t(index));
        return index + 1;
    }
    // The boundary after `index` (a boundary), or -1 at the end.
    qsizetype next(qsizetype index) const
    {
        if (index >= m_length)
            return -1;
        if (threadIterator()) {
            if (index + 1 == m_length)
                return m_length;
            const char16_t unit = m_source.at(index).unicode();
            const char16_t after = m_source.at(index + 1).unicode();
            if (isAsciiBoundary(unit, after))
                return index + 1;
            // After CR LF comes a boundary whatever follows.
            if (unit == u'\r' && after == u'\n')
                return index + 2;
        }
        if (icu::BreakIterator* breaks = iterator()) {
            const int32_t following = breaks->following(int32_t(index));
            return following == icu::BreakIterator::DONE ? m_length : following;
        }
        return isBoundary(index + 1) ? index + 1 : index + 2;
    }

private:
    bool splitsSurrogates(qsizetype index) const
    {
        return m_source.at(index).isLowSurrogate() && m_source.at(index - 1).isHighSurrogate();
    }

    // Each thread's own iterator, made once; null when ICU has none to give.
    static std::unique_ptr<icu::BreakIterator>& threadIterator()
    {
        thread_local std::unique_ptr<icu::BreakIterator> cached = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> made(
                icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            return U_SUCCESS(status) ? std::move(made) : nullptr;
        }();
        return cached;
    }

    // An iterator set over the text on first use; null when ICU has none to give.
    icu::BreakIterator* iterator() const
    {
        if (m_attached)
            return m_iterator;
        m_attached = true;
        const std::unique_ptr<icu::BreakIterator>& cached = threadIterator();
        thread_local bool cachedInUse = false;
        // A visitor of forEachComposedCharacter may ask about another text on the same thread:
        // the nested walk gets a copy of its own so the outer one keeps its text.
        if (cached && !cachedInUse) {
            m_iterator = cached.get();
            m_release = &cachedInUse;
            cachedInUse = true;
        } else if (cached) {
            m_owned.reset(cached->clone());
            m_iterator = m_owned.get();
        }
        if (m_iterator) {
            m_text.emplace(m_source);
            UErrorCode status = U_ZERO_ERROR;
            m_iterator->setText(m_text->get(), status);
            if (U_FAILURE(status))
                m_iterator = nullptr;
        }
        return m_iterator;
    }

    const QString& m_source;
    qsizetype m_length = 0;
    mutable bool m_attached = false;
    mutable std::optional<icu_bridge::UTextHandle> m_text;
    mutable icu::BreakIterator* m_iterator = nullptr;
    mutable std::unique_ptr<icu::BreakIterator> m_owned;
    mutable bool* m_release = nullptr;
};

} // namespace

TextRange composedCharacterRange(const QString& text, TextRange range)
{
    const qsizetype length = text.size();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.location + std::max<qsizetype>(range.length, 0), start, length);
    const CharacterBreaks breaks(text);
    const qsizetype widenedStart = breaks.atOrBefore(start);
    qsizetype widenedEnd = breaks.atOrAfter(end);
    if (start == end && widenedStart != start)
        widenedEnd = breaks.atOrAfter(start + 1);
    return {widenedStart, widenedEnd - widenedStart};
}

TextRange composedCharacterAt(const QString& text, qsizetype index)
{
    if (index < 0 || index >= text.size())
        return {std::clamp<qsizetype>(index, 0, text.size()), 0};
    const CharacterBreaks breaks(text);
    const qsizetype start = breaks.atOrBefore(index);
    const qsizetype end = breaks.next(start);
    return {start, end - start};
}

bool isComposedCharacterBoundary(const QString& text, qsizetype index)
{
    if (index < 0 || index > text.size())
        return false;
    return CharacterBreaks(text).isBoundary(index);
}

bool isOnComposedCharacterBoundaries(const QString& text, TextRange range)
{
    if (range.location < 0 || range.length < 0 || range.end() > text.size())
        return false;
    const CharacterBreaks breaks(text);
    return breaks.isBoundary(range.location) && breaks.isBoundary(range.end());
}

void forEachComposedCharacter(const QString& text, const std::function<bool(TextRange)>& visit)
{
    const CharacterBreaks breaks(text);
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = breaks.next(start);
        if (!visit({start, end - start}))
            return;
        start = end;
    }
}

std::vector<qsizetype> composedCharacterBoundaries(const QString& text)
{
    std::vector<qsizetype> boundaries{0};
    forEachComposedCharacter(text, [&](TextRange character) {
        boundaries.push_back(character.end());
        return true;
    });
    return boundaries;
}

qsizetype composedCharacterCount(const QString& text)
{
    // ASCII text: one character a unit, CR LF one character.
    qsizetype crLineFeeds = 0;
    bool ascii = true;
    for (qsizetype i = 0; ascii && i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        ascii = unit < 0x80;
        if (unit == u'\n' && i > 0 && text.at(i - 1) == u'\r')
            ++crLineFeeds;
    }
    if (ascii)
        return text.size() - crLineFeeds;
    qsizetype count = 0;
    forEachComposedCharacter(text, [&](TextRange) {
        ++count;
        return true;
    });
    return count;
}

} // namespace lumavoce
