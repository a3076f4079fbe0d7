#include "pronunciation/languages/lexical/goruut_chunks.h"

#include "pronunciation/languages/lexical/goruut_pronunciation_text.h"

namespace lumavoce {

namespace {

enum class Break { none, clause, sentence };

Break breakAfter(const QString& unit)
{
    const std::optional<char32_t> last = GoruutPronunciationText::lastSignificantScalar(unit);
    if (!last)
        return Break::none;
    if (std::u32string_view(U".!?…").find(*last) != std::u32string_view::npos)
        return Break::sentence;
    if (std::u32string_view(U",;:—").find(*last) != std::u32string_view::npos)
        return Break::clause;
    return Break::none;
}

} // namespace

Result<QStringList, GoruutChunkFailure> joinGoruutChunks(const QStringList& strings, qsizetype limit,
                                                         const QSet<char32_t>& allowed, const CancellationToken& token)
{
    if (limit < 1 || limit > 510)
        return fail(OptionalSpeechError::invalidChunks);
    QStringList units;
    bool sawWord = false;
    for (const QString& text : strings) {
        if (token.isCancelled())
            return fail(CancellationError{});
        const qsizetype length = scalarCount(text);
        if (length == 0 || length > limit)
            return fail(OptionalSpeechError::unsupportedPhone);
        for (const char32_t c : text.toStdU32String()) {
            if (!allowed.contains(c))
                return fail(OptionalSpeechError::unsupportedPhone);
        }
        const bool word = GoruutPronunciationText::hasWordContent(text);
        if (units.isEmpty() || (word && sawWord))
            units.append(text);
        else
            units.last() += u' ' + text;
        sawWord = sawWord || word;
    }
    if (!sawWord)
        return fail(OptionalSpeechError::invalidChunks);

    QList<qsizetype> lengths;
    for (const QString& unit : units) {
        lengths.append(scalarCount(unit));
        if (lengths.last() > limit)
            return fail(OptionalSpeechError::invalidChunks);
    }

    QStringList chunks;
    qsizetype start = 0;
    while (start < units.size()) {
        if (token.isCancelled())
            return fail(CancellationError{});
        qsizetype length = 0;
        qsizetype end = start; // one past the last unit that fits
        qsizetype lastSentence = -1;
        qsizetype lastClause = -1;
        while (end < units.size()) {
            const qsizetype added = length + (end > start ? 1 : 0) + lengths[end];
            if (added > limit)
                break;
            length = added;
            const Break kind = breakAfter(units[end]);
            if (kind == Break::sentence)
                lastSentence = end;
            else if (kind == Break::clause)
                lastClause = end;
            ++end;
        }
        qsizetype stop = end;
        if (end < units.size()) {
            if (lastSentence >= 0)
                stop = lastSentence + 1;
            else if (lastClause >= 0)
                stop = lastClause + 1;
        }
        chunks.append(units.mid(start, stop - start).join(u' '));
        start = stop;
    }
    if (chunks.join(u' ') != strings.join(u' '))
        return fail(OptionalSpeechError::invalidChunks);
    return chunks;
}

} // namespace lumavoce
