/*
 * Takes one asset's body piece by piece, writing, hashing and counting it, and settles on a single
 * outcome. No piece is written until a response has been accepted, and once an error is recorded
 * later pieces are refused. One mutex guards this state, and the helpers ending in Locked expect
 * the caller to hold it. Callbacks are queued to the delivery context's thread, so they run
 * outside the lock.
 */
#include "packs/download/bounded_model_asset_transfer.h"

#include <QMetaObject>

#include <algorithm>
#include <limits>

namespace lumavoce {

namespace {

qint64 saturatingSum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // Signed overflow is undefined in C++, so the builtin detects it. A sum overflows only when
    // both operands have the same sign, so the sign of b picks the limit: the maximum plus 1 stays
    // the maximum.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace

BoundedModelAssetTransfer::BoundedModelAssetTransfer(WritableFile destination, ModelPackAsset asset,
                                                     qint64 completedBeforeAsset, qint64 totalBytes,
                                                     QObject* deliveryContext, ProgressCallback progress,
                                                     OutcomeCallback outcome)
    : m_asset(std::move(asset))
    , m_completedBeforeAsset(completedBeforeAsset)
    , m_totalBytes(totalBytes)
    , m_deliveryContext(deliveryContext)
    , m_progress(std::move(progress))
    , m_file(std::move(destination))
    , m_outcome(std::move(outcome))
{
}

void BoundedModelAssetTransfer::recordLocked(AssetTransferError error)
{
    // A later error must not hide the cause. A refused redirect records immutableRemoteRequired;
    // if the session then delivers that 302 as the response, its remoteSourceUnavailable is
    // dropped here.
    if (!m_terminalError)
        m_terminalError = std::move(error);
}

void BoundedModelAssetTransfer::post(std::function<void()> delivery)
{
    // Queued calls from one thread reach the context's thread in the order they were posted.
    QMetaObject::invokeMethod(m_deliveryContext, std::move(delivery), Qt::QueuedConnection);
}

void BoundedModelAssetTransfer::reportLocked(qint64 received)
{
    if (!m_progress)
        return;
    ModelPackProgress progress;
    progress.phase = ModelPackProgressPhase::downloading;
    // Capped so that a report never exceeds the pack's total: 900 bytes before this asset plus 200
    // received, with a total of 1000, reports 1000.
    progress.completedBytes = std::min(saturatingSum(m_completedBeforeAsset, received), m_totalBytes);
    progress.totalBytes = m_totalBytes;
    progress.currentAsset = m_asset.relativePath;
    // The closure holds its own copies, so it does not touch this object when it runs later.
    post([callback = m_progress, progress] { callback(progress); });
}

BoundedModelAssetTransfer::Disposition BoundedModelAssetTransfer::didReceiveResponse(const Response& response)
{
    std::lock_guard lock(m_lock);
    if (!response.httpStatus || *response.httpStatus < 200 || *response.httpStatus > 299) {
        recordLocked(ModelPackError::remoteSourceUnavailable(m_asset.relativePath));
        return Disposition::cancel;
    }
    // An undeclared length (-1) passes, as does one that is too short. didReceiveData stops a body
    // that grows past the pin, and didComplete catches one that ends early.
    if (response.expectedLength > m_asset.byteCount) {
        recordLocked(ModelPackError::unexpectedFileSize(m_asset.relativePath));
        return Disposition::cancel;
    }
    m_responseAccepted = true;
    return Disposition::allow;
}

BoundedModelAssetTransfer::Disposition BoundedModelAssetTransfer::didReceiveData(QByteArrayView piece)
{
    std::lock_guard lock(m_lock);
    if (m_terminalError || !m_responseAccepted || m_didFinish)
        return Disposition::cancel;
    qint64 received = 0;
    // Checked before writing, so a piece is taken whole or not at all: with a pin of 1000 and 900
    // received, a piece of 200 is refused and the file stays at 900.
    if (__builtin_add_overflow(m_receivedBytes, qint64(piece.size()), &received) || received > m_asset.byteCount) {
        recordLocked(ModelPackError::unexpectedFileSize(m_asset.relativePath));
        return Disposition::cancel;
    }
    if (auto written = m_file.write(piece); !written) {
        recordLocked(written.error());
        return Disposition::cancel;
    }
    // Hashed only once written, so the digest is always that of the file's contents.
    m_hasher.add(piece);
    m_receivedBytes = received;
    // Pieces of 100,000 bytes report at 300,000 and then at 600,000, the first counts at least
    // 262,144 past the previous report. The last byte reports however small the step.
    if (received == m_asset.byteCount || received - m_lastReportedBytes >= progressStep) {
        m_lastReportedBytes = received;
        reportLocked(received);
    }
    return Disposition::allow;
}

bool BoundedModelAssetTransfer::willPerformRedirection(const QUrl& target)
{
    const bool allowed = target.isValid() && target.scheme().toLower() == u"https" && !target.host().isEmpty()
        && target.userName().isEmpty() && target.password().isEmpty();
    if (!allowed) {
        // The check reads only the target, so the lock is needed just for recording.
        std::lock_guard lock(m_lock);
        recordLocked(ModelPackError::immutableRemoteRequired(m_asset.relativePath));
    }
    return allowed;
}

void BoundedModelAssetTransfer::didComplete(std::optional<AssetTransferError> clientError)
{
    std::optional<Outcome> outcome;
    OutcomeCallback resume;
    {
        std::lock_guard lock(m_lock);
        // A repeated call leaves here, before it could sync or close the file again.
        if (m_didFinish)
            return;
        m_didFinish = true;
        // The order of these branches is the precedence. After an oversized piece the session
        // aborts and passes in a CancellationError, but m_terminalError is tested first, so the
        // caller sees unexpectedFileSize.
        if (auto synced = m_file.sync(); !synced)
            outcome.emplace(fail(AssetTransferError(synced.error()))); // left open for destruction to close
        else if (auto closed = m_file.close(); !closed)
            outcome.emplace(fail(AssetTransferError(closed.error())));
        else if (m_terminalError)
            outcome.emplace(fail(*m_terminalError));
        else if (clientError)
            outcome.emplace(fail(*clientError));
        else if (!m_responseAccepted)
            outcome.emplace(fail(AssetTransferError(ModelPackError::remoteSourceUnavailable(m_asset.relativePath))));
        else if (m_receivedBytes != m_asset.byteCount)
            outcome.emplace(fail(AssetTransferError(ModelPackError::unexpectedFileSize(m_asset.relativePath))));
        else if (m_hasher.hexDigest() != m_asset.sha256) // exact text: a pin in capitals never matches
            outcome.emplace(fail(AssetTransferError(ModelPackError::checksumMismatch(m_asset.relativePath))));
        else
            outcome.emplace(saturatingSum(m_completedBeforeAsset, m_receivedBytes));
        // Moved out under the lock and posted after its release.
        resume = std::move(m_outcome);
        m_outcome = nullptr;
    }
    // Posted after every progress report, so it reaches the caller after the last one.
    if (resume)
        post([resume = std::move(resume), value = std::move(*outcome)]() mutable { resume(std::move(value)); });
}

} // namespace lumavoce
