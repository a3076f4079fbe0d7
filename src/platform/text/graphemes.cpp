#include "platform/text/graphemes.h"

#include "platform/text/icu_bridge_p.h"

#include <unicode/brkiter.h>

#include <algorithm>
#include <memory>

namespace lumavoce {

namespace {

// A character-break iterator set over `text` for the duration of one call. Creating one is
// costly, so each thread keeps its own and points it at the caller's buffer (no copy).
class CharacterBreaks {
public:
    explicit CharacterBreaks(const QString& text)
        : m_source(text)
        , m_text(text)
        , m_length(text.size())
    {
        thread_local std::unique_ptr<icu::BreakIterator> cached = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> made(
                icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            return U_SUCCESS(status) ? std::move(made) : nullptr;
        }();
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
            UErrorCode status = U_ZERO_ERROR;
            m_iterator->setText(m_text.get(), status);
            if (U_FAILURE(status))
                m_iterator = nullptr;
        }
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
        return m_iterator ? m_iterator->isBoundary(int32_t(index)) : !splitsSurrogates(index);
    }
    // The last boundary at or before index.
    qsizetype atOrBefore(qsizetype index) const
    {
        if (isBoundary(index))
            return index;
        // ICU moves an offset inside a surrogate pair back to the pair's start before it looks
        // for the preceding boundary, so ask from one unit further on.
        if (m_iterator)
            return m_iterator->preceding(int32_t(index + 1));
        return index - 1; // only a split surrogate pair is not a boundary without ICU
    }
    // The first boundary at or after index.
    qsizetype atOrAfter(qsizetype index) const
    {
        if (isBoundary(index))
            return index;
        if (m_iterator)
            return m_iterator->following(int32_t(index));
        return index + 1;
    }
    // The boundary after `index` (a boundary), or -1 at the end.
    qsizetype next(qsizetype index) const
    {
        if (index >= m_length)
            return -1;
        if (m_iterator) {
            const int32_t following = m_iterator->following(int32_t(index));
            return following == icu::BreakIterator::DONE ? m_length : following;
        }
        return isBoundary(index + 1) ? index + 1 : index + 2;
    }

private:
    bool splitsSurrogates(qsizetype index) const
    {
        return m_source.at(index).isLowSurrogate() && m_source.at(index - 1).isHighSurrogate();
    }

    const QString& m_source;
    icu_bridge::UTextHandle m_text;
    qsizetype m_length = 0;
    icu::BreakIterator* m_iterator = nullptr;
    std::unique_ptr<icu::BreakIterator> m_owned;
    bool* m_release = nullptr;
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
    qsizetype count = 0;
    forEachComposedCharacter(text, [&](TextRange) {
        ++count;
        return true;
    });
    return count;
}

} // namespace lumavoce
