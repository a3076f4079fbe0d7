#pragma once

// Find in book: one flat search text made of every non-empty block of a presentation (display
// form, joined with single spaces) and the passages that tie its stretches back to blocks and
// chapters. The reader builds the index of an opened book once, folds it for the user's locale
// once (ReaderBookSearchIndexCache), and searches it off the GUI thread with a limit of 200.
//
// Matching ignores case, diacritics and character width, folding under the given locale
// character by character. Its folding can differ from other platforms' for ligatures and for
// ß, so only plain letters, accents, case and width are promised.
//
// Build and search check the token before every block, before every occurrence search and at
// the end, so a replaced search stops within one block or one occurrence. Pure apart from that;
// any thread.

#include "documents/source_range.h"
#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "platform/text/text_range.h"
#include "platform/text/text_search.h"
#include "reader/presentation/reader_presentation.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <mutex>
#include <optional>

namespace lumavoce {

struct ReaderBookSearchMatch {
    QUuid documentID;
    // In the index text.
    qint64 location = 0;
    // The block, page and chapter of the passage the match starts in.
    QString blockID;
    qint64 pageIndex = 0;
    std::optional<QString> chapterTitle;
    QString snippet;
    // The match inside the snippet.
    SourceRange snippetMatchRange;

    // The document UUID in upper case, ":" and the location.
    QString id() const;
    bool operator==(const ReaderBookSearchMatch&) const = default;
};

struct ReaderBookSearchResults {
    QList<ReaderBookSearchMatch> matches; // in text order
    // True when at least one more match exists beyond the limit.
    bool hasMore = false;

    // The one value given for every query that cannot match.
    static const ReaderBookSearchResults& empty();
    bool operator==(const ReaderBookSearchResults&) const = default;
};

class ReaderBookSearchIndex {
public:
    struct Passage {
        TextRange range; // the block's text within the index text
        QString blockID;
        qint64 pageIndex = 0;
        // The chapter holding the block's first segment, if any.
        std::optional<QString> chapterTitle;

        bool operator==(const Passage&) const = default;
    };

    struct Snippet {
        QString text;
        SourceRange matchRange;

        bool operator==(const Snippet&) const = default;
    };

    static Result<ReaderBookSearchIndex, CancellationError> build(const ReaderPresentation& presentation,
                                                                  const CancellationToken& token = {});

    // Folds the text under `locale` once for every later search in that locale; searches in
    // another locale fold the text afresh each time. Not thread-safe: prepare, then share.
    void prepare(const QString& locale);

    // Up to `limit` non-overlapping matches of the query (white space collapsed first). `locale`
    // is an ICU/BCP-47 identifier such as QLocale::system().name(); empty for the root rules.
    Result<ReaderBookSearchResults, CancellationError> search(const QString& query, const QString& locale, qint64 limit,
                                                              const CancellationToken& token = {}) const;

    // About 65 units before and 95 after the match, widened to whole characters, with "…" where
    // the text goes on.
    Snippet snippet(qint64 location, qint64 length) const;

    const QUuid& documentID() const { return m_documentID; }
    const QString& text() const { return m_text; }
    const QList<Passage>& passages() const { return m_passages; }

private:
    QUuid m_documentID;
    QString m_text;
    QList<Passage> m_passages;
    std::shared_ptr<const InsensitiveSearchText> m_folded;
};

// The index of the book being read, built and folded on first use (or ahead of it, by prepare)
// and kept while that very presentation lives and the locale stays; a search of another
// presentation or locale replaces it, and clear() drops it (the owner calls it when the book
// closes). Safe from any thread; a search that arrives while the index is being built waits for
// it instead of building another.
class ReaderBookSearchIndexCache {
public:
    // Builds and folds the index now, so that the first search finds it ready. Blocking: call it
    // off the GUI thread when a book opens.
    void prepare(const std::shared_ptr<const ReaderPresentation>& presentation, const QString& locale);
    Result<ReaderBookSearchResults, CancellationError> search(
        const std::shared_ptr<const ReaderPresentation>& presentation, const QString& query, const QString& locale,
        qint64 limit, const CancellationToken& token = {});
    void clear();

private:
    std::shared_ptr<const ReaderBookSearchIndex> indexFor(const std::shared_ptr<const ReaderPresentation>& presentation,
                                                          const QString& locale);

    std::mutex m_building;
    std::mutex m_mutex;
    std::weak_ptr<const ReaderPresentation> m_presentation;
    QString m_locale;
    std::shared_ptr<const ReaderBookSearchIndex> m_index;
    quint64 m_clears = 0; // an index built across a clear() is not kept
};

} // namespace lumavoce
