/*
 * Turns a presentation into one searchable string plus ranges that lead a hit back to its block,
 * and keeps the latest such index for reuse. Building appends blocks in order; searching walks
 * hits and passages forward together and cuts a snippet around each hit. Finished indexes are
 * shared as pointers to const, so a running search still holds its index when another thread
 * clears or replaces the cached one. One mutex guards the cached fields for short moments, the
 * other the long build; where both are held, the build mutex is taken first.
 */
#include "reader/search/reader_book_search.h"

#include "foundation/uuid_text.h"
#include "platform/text/graphemes.h"
#include "platform/text/text_search.h"
#include "reader/presentation/display_text.h"

namespace lumavoce {

namespace {

constexpr qint64 snippetLead = 65;
constexpr qint64 snippetTrail = 95;
const QChar ellipsis(0x2026);

} // namespace

QString ReaderBookSearchMatch::id() const
{
    return uuidText(documentID) + QLatin1Char(':') + QString::number(location);
}

const ReaderBookSearchResults& ReaderBookSearchResults::empty()
{
    static const ReaderBookSearchResults value;
    return value;
}

Result<ReaderBookSearchIndex, CancellationError> ReaderBookSearchIndex::build(const ReaderPresentation& presentation,
                                                                              const CancellationToken& token)
{
    ReaderBookSearchIndex index;
    index.m_documentID = presentation.documentID;
    qsizetype chapter = 0;
    const QList<ReaderChapter>& chapters = presentation.chapters;
    for (const ReaderBlock& block : presentation.blocks) {
        if (auto checked = token.check(); !checked)
            return checked.failure();
        const QString collapsed = readerDisplayText(block.text);
        if (collapsed.isEmpty())
            continue;
        if (!index.m_text.isEmpty())
            index.m_text.append(QLatin1Char(' '));
        // The chapter cursor only moves forward, so blocks and chapters must both come in rising
        // segment order. A block in a gap between chapters gets no title.
        while (chapter < chapters.size() && chapters[chapter].endSegmentIndex < block.startSegmentIndex)
            ++chapter;
        std::optional<QString> title;
        if (chapter < chapters.size() && chapters[chapter].startSegmentIndex <= block.startSegmentIndex
            && block.startSegmentIndex <= chapters[chapter].endSegmentIndex)
            title = chapters[chapter].title;
        // The range is taken before the append, so the current size is where the block will start:
        // "Ab" and "Cd" make "Ab Cd" with ranges at 0 and 3.
        index.m_passages.append({TextRange{index.m_text.size(), collapsed.size()}, block.id, block.pageIndex, title});
        index.m_text.append(collapsed);
    }
    if (auto checked = token.check(); !checked)
        return checked.failure();
    return index;
}

void ReaderBookSearchIndex::prepare(const QString& locale)
{
    if (!m_folded || m_folded->locale() != locale)
        m_folded = std::make_shared<const InsensitiveSearchText>(m_text, locale);
}

Result<ReaderBookSearchResults, CancellationError> ReaderBookSearchIndex::search(const QString& query,
                                                                                 const QString& locale, qint64 limit,
                                                                                 const CancellationToken& token) const
{
    if (auto checked = token.check(); !checked)
        return checked.failure();
    const QString needle = readerDisplayText(query);
    if (needle.isEmpty() || limit <= 0)
        return ReaderBookSearchResults::empty();

    ReaderBookSearchResults results;
    if (!m_text.isEmpty()) {
        // A fold made here for another locale stays local, because a const search must not change
        // the shared index. The pointer keeps the fold alive behind the reference below.
        std::shared_ptr<const InsensitiveSearchText> prepared = m_folded;
        if (!prepared || prepared->locale() != locale)
            prepared = std::make_shared<const InsensitiveSearchText>(m_text, locale);
        const InsensitiveSearchText& folded = *prepared;
        qsizetype position = 0;
        qsizetype passage = 0;
        while (position < m_text.size()) {
            if (auto checked = token.check(); !checked)
                return checked.failure();
            const std::optional<TextRange> found = folded.find(needle, position);
            // An empty hit would leave the position unchanged and the loop would not end.
            if (!found || found->length == 0)
                break;
            // A passage that ends exactly where the hit starts does not own it, as range.end() is
            // one past its last unit.
            while (passage < m_passages.size() && m_passages[passage].range.end() <= found->location)
                ++passage;
            if (passage >= m_passages.size())
                break;
            // Tested only once a further hit is found: with a limit of 2, a third hit sets
            // hasMore, while exactly two hits leave it false.
            if (results.matches.size() >= limit) {
                results.hasMore = true;
                return results;
            }
            const Passage& owner = m_passages[passage];
            const Snippet around = snippet(found->location, found->length);
            results.matches.append({m_documentID, found->location, owner.blockID, owner.pageIndex, owner.chapterTitle,
                                    around.text, around.matchRange});
            position = found->end();
        }
    }
    if (auto checked = token.check(); !checked)
        return checked.failure();
    return results;
}

// For a hit at 100 of length 5 in a long text the window asked for is 35 to 200. If it is not
// widened, the leading ellipsis puts the match at 1 + 100 - 35 = 66.
ReaderBookSearchIndex::Snippet ReaderBookSearchIndex::snippet(qint64 location, qint64 length) const
{
    const qint64 textLength = m_text.size();
    const qint64 start = std::max<qint64>(location - snippetLead, 0);
    const qint64 end = std::min<qint64>(location + length + snippetTrail, textLength);
    const TextRange window = composedCharacterRange(m_text, TextRange{start, std::max<qint64>(end - start, 0)});
    Snippet result;
    const bool leading = window.location > 0;
    if (leading)
        result.text.append(ellipsis);
    result.text.append(QStringView(m_text).sliced(window.location, window.length));
    if (window.end() < textLength)
        result.text.append(ellipsis);
    result.matchRange = {(leading ? 1 : 0) + location - window.location, length};
    return result;
}

std::shared_ptr<const ReaderBookSearchIndex> ReaderBookSearchIndexCache::indexFor(
    const std::shared_ptr<const ReaderPresentation>& presentation, const QString& locale)
{
    const auto current = [&]() -> std::shared_ptr<const ReaderBookSearchIndex> {
        const std::lock_guard lock(m_mutex);
        // Ownership is compared instead of the address, since a new presentation could be
        // allocated where a dead one was.
        const bool same = !m_presentation.owner_before(presentation) && !presentation.owner_before(m_presentation)
            && !m_presentation.expired() && m_locale == locale;
        return same ? m_index : nullptr;
    };
    std::shared_ptr<const ReaderBookSearchIndex> index = current();
    if (index)
        return index;
    // One build at a time; the build itself runs to its end even when the search that asked
    // for it is replaced, since the next search of the same book needs it.
    const std::lock_guard building(m_building);
    // A thread that waited for the build mutex usually finds the index finished by the thread
    // before it.
    index = current();
    if (index)
        return index;
    // Read before the build starts, so that a clear() during the build shows as a changed count.
    // The index then still serves this caller but is not stored.
    const quint64 clears = [&] {
        const std::lock_guard lock(m_mutex);
        return m_clears;
    }();
    auto built = ReaderBookSearchIndex::build(*presentation);
    if (!built)
        return nullptr;
    // Folding must happen here, while the index is still private to this thread and not yet const.
    built->prepare(locale);
    index = std::make_shared<const ReaderBookSearchIndex>(std::move(*built));
    const std::lock_guard lock(m_mutex);
    if (clears == m_clears) {
        m_presentation = presentation;
        m_locale = locale;
        m_index = index;
    }
    return index;
}

void ReaderBookSearchIndexCache::prepare(const std::shared_ptr<const ReaderPresentation>& presentation,
                                         const QString& locale)
{
    if (presentation)
        (void)indexFor(presentation, locale);
}

Result<ReaderBookSearchResults, CancellationError> ReaderBookSearchIndexCache::search(
    const std::shared_ptr<const ReaderPresentation>& presentation, const QString& query, const QString& locale,
    qint64 limit, const CancellationToken& token)
{
    if (auto checked = token.check(); !checked)
        return checked.failure();
    const std::shared_ptr<const ReaderBookSearchIndex> index = indexFor(presentation, locale);
    if (!index)
        return fail(CancellationError{});
    return index->search(query, locale, limit, token);
}

void ReaderBookSearchIndexCache::clear()
{
    // The build mutex is left alone, so clearing does not wait for a build in progress.
    const std::lock_guard lock(m_mutex);
    ++m_clears;
    m_presentation.reset();
    m_locale.clear();
    m_index.reset();
}

} // namespace lumavoce
