#pragma once

// The find panel's search task: one run per request (the task is keyed by it), which resets the
// shown results, waits 0.18 s, then builds the book's search index and searches it on the
// thread pool, on a shared copy of the presentation, and writes what it found into the reader's
// state while the request is unchanged. A newer request or the owner's end cancels the run; a
// cancelled run changes nothing more.
//
// GUI thread only, apart from the searcher, which runs on a pool thread.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "reader/search/reader_book_search.h"
#include "views/reader/desktop_find_request.h"
#include "views/toolkit/keyed_task.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace lumavoce {

struct DesktopReaderView;
class StoreModel;

enum class DesktopFindFailure { cancelled, failed };

// Builds the index of a presentation and searches it; called off the GUI thread and may throw
// (a throw counts as a failure). Tests inject their own.
using DesktopBookSearcher = std::function<Result<ReaderBookSearchResults, CancellationError>(
    const ReaderPresentation& presentation, const QString& query, const CancellationToken& token)>;

// A search with a fresh index, the user's locale of the moment, at most 200 matches. Without an
// injected searcher, DesktopFindSearch gives the same results from the book's kept index.
Result<ReaderBookSearchResults, CancellationError> desktopBookSearch(const ReaderPresentation& presentation,
                                                                     const QString& query,
                                                                     const CancellationToken& token);

class DesktopFindSearch final : public QObject {
    Q_OBJECT

public:
    static constexpr int resultLimit = 200;
    static constexpr std::chrono::milliseconds typingPause{180};

    // `state` (the reader's: results, searching, searchFailed) and `store` must outlive this.
    // Without a searcher, the book's index is built once per opened book and locale, off the GUI
    // thread as soon as the book's presentation arrives, and dropped when the presentation changes.
    DesktopFindSearch(DesktopReaderView& state, StoreModel& store, DesktopBookSearcher searcher = {},
                      QObject* parent = nullptr);
    ~DesktopFindSearch() override;

    // Starts a run unless the request equals the current one.
    void setRequest(const DesktopBookSearchRequest& request);
    const DesktopBookSearchRequest& request() const { return m_request; }
    void setSearcher(DesktopBookSearcher searcher) { m_searcher = std::move(searcher); }
    quint64 runs() const { return m_task.runs(); }

Q_SIGNALS:
    // results, searching or searchFailed changed.
    void changed();

private:
    using Outcome = Result<std::optional<ReaderBookSearchResults>, DesktopFindFailure>;

    // Builds the open book's index on the thread pool, ready for its first search.
    void prepareIndex();
    QCoro::Task<Outcome> run(DesktopBookSearchRequest request, CancellationToken token);
    void show(const ReaderBookSearchResults& results, bool searching, bool failed);
    void apply(const Outcome& outcome);

    DesktopReaderView& m_state;
    StoreModel& m_store;
    DesktopBookSearcher m_searcher;
    std::shared_ptr<ReaderBookSearchIndexCache> m_indexes = std::make_shared<ReaderBookSearchIndexCache>();
    DesktopBookSearchRequest m_request;
    KeyedTask<DesktopBookSearchRequest, std::optional<ReaderBookSearchResults>, DesktopFindFailure> m_task;
};

} // namespace lumavoce
