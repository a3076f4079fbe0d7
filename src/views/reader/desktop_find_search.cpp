#include "views/reader/desktop_find_search.h"

#include "foundation/task.h"
#include "views/reader/desktop_reader_view.h"
#include "views/toolkit/store_model.h"

#include <QCoro/QCoroTask>
#include <QFutureWatcher>
#include <QLocale>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace lumavoce {

namespace {

using WorkResult = Result<ReaderBookSearchResults, DesktopFindFailure>;

// Resumes once the future has finished, cancelled or not; unlike awaiting the future itself it
// never reads a result that a cancelled run did not give.
struct FutureFinished {
    QFuture<WorkResult> future;

    bool await_ready() const { return future.isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        auto* watcher = new QFutureWatcher<WorkResult>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, handle] {
            watcher->deleteLater();
            handle.resume();
        });
        watcher->setFuture(future);
    }
    void await_resume() const noexcept { }
};

void searchOnPool(QPromise<WorkResult>& promise, std::shared_ptr<const ReaderPresentation> presentation, QString query,
                  DesktopBookSearcher searcher, CancellationToken token)
{
    if (promise.isCanceled())
        return;
    WorkResult result = fail(DesktopFindFailure::failed);
    try {
        auto found = searcher(*presentation, query, token);
        if (found)
            result = std::move(*found);
        else
            result = fail(DesktopFindFailure::cancelled);
    } catch (...) {
        result = fail(DesktopFindFailure::failed);
    }
    if (!promise.isCanceled())
        promise.addResult(std::move(result));
}

// The search on the thread pool; the run's cancellation cancels the pool's work through its
// promise and stops the index build or the search through the token.
QCoro::Task<WorkResult> searchOffThread(std::shared_ptr<const ReaderPresentation> presentation, QString query,
                                        DesktopBookSearcher searcher, CancellationToken token)
{
    QFuture<WorkResult> future =
        QtConcurrent::run(searchOnPool, std::move(presentation), std::move(query), std::move(searcher), token);
    const CancellationRegistration registration = token.onCancelled([future]() mutable { future.cancel(); });
    FutureFinished finished{future};
    co_await finished;
    if (token.isCancelled() || future.isCanceled() || future.resultCount() == 0)
        co_return fail(DesktopFindFailure::cancelled);
    co_return future.result();
}

} // namespace

Result<ReaderBookSearchResults, CancellationError> desktopBookSearch(const ReaderPresentation& presentation,
                                                                     const QString& query,
                                                                     const CancellationToken& token)
{
    auto index = ReaderBookSearchIndex::build(presentation, token);
    if (!index)
        return index.failure();
    return index->search(query, QLocale().name(), DesktopFindSearch::resultLimit, token);
}

DesktopFindSearch::DesktopFindSearch(DesktopReaderView& state, StoreModel& store, DesktopBookSearcher searcher,
                                     QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_store(store)
    , m_searcher(std::move(searcher))
    , m_task([this](const DesktopBookSearchRequest& request,
                    CancellationToken token) -> QCoro::Task<Outcome> { return run(request, std::move(token)); },
             [this](const Outcome& outcome) { apply(outcome); })
{
    connect(&m_store, &StoreModel::readerPresentationChanged, this, [this] {
        m_indexes->clear();
        prepareIndex();
    });
    prepareIndex();
}

void DesktopFindSearch::prepareIndex()
{
    // A searcher of a test's own builds no index of ours.
    if (m_searcher)
        return;
    std::shared_ptr<const ReaderPresentation> presentation = m_store.readerPresentation();
    if (!presentation)
        return;
    // Folding a long book takes tens of milliseconds: done now, off the GUI thread, the first
    // search finds the index ready (or waits for this build rather than starting another).
    (void)QtConcurrent::run([indexes = m_indexes, presentation = std::move(presentation), locale = QLocale().name()] {
        indexes->prepare(presentation, locale);
    });
}

DesktopFindSearch::~DesktopFindSearch()
{
    m_task.cancel();
}

void DesktopFindSearch::setRequest(const DesktopBookSearchRequest& request)
{
    m_request = request;
    m_task.setKey(request);
}

QCoro::Task<DesktopFindSearch::Outcome> DesktopFindSearch::run(DesktopBookSearchRequest request,
                                                               CancellationToken token)
{
    show(ReaderBookSearchResults::empty(), false, false);
    if (request.query.isEmpty())
        co_return std::optional<ReaderBookSearchResults>();
    // Read once: the run searches the presentation it started with.
    std::shared_ptr<const ReaderPresentation> presentation = m_store.readerPresentation();
    if (!presentation || !request.documentID || presentation->documentID != *request.documentID)
        co_return std::optional<ReaderBookSearchResults>();
    show(ReaderBookSearchResults::empty(), true, false);

    auto pause = sleepFor(typingPause, token, Qt::PreciseTimer);
    const auto paused = co_await pause;
    if (!paused || token.isCancelled())
        co_return fail(DesktopFindFailure::cancelled);

    DesktopBookSearcher searcher = m_searcher;
    if (!searcher) {
        searcher = [indexes = m_indexes, shared = presentation, locale = QLocale().name()](
                       const ReaderPresentation&, const QString& query, const CancellationToken& token) {
            return indexes->search(shared, query, locale, resultLimit, token);
        };
    }
    auto work = searchOffThread(std::move(presentation), request.query, std::move(searcher), token);
    const WorkResult found = co_await work;
    if (token.isCancelled())
        co_return fail(DesktopFindFailure::cancelled);
    if (!found)
        co_return fail(found.error());
    co_return std::optional<ReaderBookSearchResults>(*found);
}

void DesktopFindSearch::show(const ReaderBookSearchResults& results, bool searching, bool failed)
{
    if (m_state.results == results && m_state.searching == searching && m_state.searchFailed == failed)
        return;
    m_state.results = results;
    m_state.searching = searching;
    m_state.searchFailed = failed;
    Q_EMIT changed();
}

void DesktopFindSearch::apply(const Outcome& outcome)
{
    if (outcome) {
        if (*outcome)
            show(**outcome, false, false);
        return;
    }
    if (outcome.error() == DesktopFindFailure::failed)
        show(m_state.results, false, true);
}

} // namespace lumavoce
