/*
 * Runs extraction and metadata reading as jobs on one worker and resumes the awaiting coroutine
 * with the outcome. The source functions wrap these two coroutines as plain callables for other
 * classes. Jobs and callables alike hold a bare pointer to this object.
 */
#include "documents/extraction/epub_extractor_worker.h"

namespace lumavoce {

EPUBExtractorWorker::EPUBExtractorWorker()
    : EPUBExtractorWorker(EPUBExtractor())
{
}

EPUBExtractorWorker::EPUBExtractorWorker(EPUBExtractor extractor)
    : m_extractor(std::move(extractor))
    , m_worker(QStringLiteral("epub-extractor"))
{
}

QCoro::Task<Result<EPUBPublication, EPUBExtractionError>> EPUBExtractorWorker::extract(QString path, QUuid documentID,
                                                                                       QString fallbackTitle,
                                                                                       CancellationToken token)
{
    // Tasks are named locals: g++ 12 mishandles temporaries inside a co_await expression.
    auto job = m_worker.run(token, [this, path, documentID, fallbackTitle, token] {
        return m_extractor.extract(QUrl::fromLocalFile(path), documentID, fallbackTitle, token);
    });
    auto result = co_await std::move(job);
    co_return result;
}

QCoro::Task<Result<EPUBMetadata, EPUBExtractionError>> EPUBExtractorWorker::packageMetadata(QString path,
                                                                                            QString fallbackTitle,
                                                                                            CancellationToken token)
{
    // Only the metadata leaves the worker; the archive is released there.
    auto job = m_worker.run(token, [this, path, fallbackTitle, token]() -> Result<EPUBMetadata, EPUBExtractionError> {
        auto context = m_extractor.openPublicationPackage(QUrl::fromLocalFile(path), fallbackTitle, token);
        if (!context)
            return context.failure();
        return context->package.metadata;
    });
    auto result = co_await std::move(job);
    co_return result;
}

EPUBPublicationSource EPUBExtractorWorker::publicationSource()
{
    // This lambda is not a coroutine itself: it returns the task of extract, whose frame owns the
    // moved arguments, so a running task does not need the callable to stay alive.
    return [this](QString path, QUuid documentID, QString fallbackTitle, CancellationToken token) {
        return extract(std::move(path), documentID, std::move(fallbackTitle), std::move(token));
    };
}

EPUBPackageMetadataSource EPUBExtractorWorker::packageMetadataSource()
{
    return [this](QString path, QString fallbackTitle, CancellationToken token) {
        return packageMetadata(std::move(path), std::move(fallbackTitle), std::move(token));
    };
}

} // namespace lumavoce
