#pragma once

// Fetches one pinned pack asset over HTTPS into a new file: never more than the asset's pinned
// byte count is written, the bytes are hashed as they are written, progress for the whole pack
// is reported every 262,144 bytes and at the last byte, and one outcome follows the last
// report: the pack's running total after this asset, or the error that ended the transfer.
//
// The transfer's state changes only in four steps, named after the events of the HTTP client
// that drive them: the response (status and declared length), each piece of the body, a
// redirect, and the completion. start() runs them from a QNetworkReply on a worker thread of
// the transfer's own; tests drive them directly.
//
// Outcome precedence, decided at completion: a failure to flush or close the file, then the
// first failure recorded during the transfer, then the client's own error (a network failure, a
// cancellation), then a missing acceptable response, then the wrong size, then the digest.
// The transfer never deletes its file: what remains after a failure is the caller's to remove.
//
// Thread contract: the four steps may run on any one thread at a time (a lock guards the
// state). Progress and the outcome are posted, in that order, to the thread of the delivery
// context given at construction (the GUI thread), which must outlive the four steps.

#include "foundation/cancellation.h"
#include "foundation/digest.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "packs/download/asset_transfer_error.h"
#include "packs/manifest/model_pack_manifest.h"
#include "packs/manifest/model_pack_state.h"

#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <mutex>
#include <optional>

namespace lumavoce {

class BoundedModelAssetTransfer {
public:
    using Outcome = Result<qint64, AssetTransferError>;
    using ProgressCallback = std::function<void(const ModelPackProgress&)>;
    using OutcomeCallback = std::function<void(Outcome)>;

    static constexpr qint64 progressStep = 262144;

    // What the response step is told: the HTTP status (absent for an answer that is not HTTP)
    // and the declared length (-1 when none was declared).
    struct Response {
        std::optional<int> httpStatus;
        qint64 expectedLength = -1;
    };
    enum class Disposition { allow, cancel };

    BoundedModelAssetTransfer(WritableFile destination, ModelPackAsset asset, qint64 completedBeforeAsset,
                              qint64 totalBytes, QObject* deliveryContext, ProgressCallback progress,
                              OutcomeCallback outcome);
    BoundedModelAssetTransfer(const BoundedModelAssetTransfer&) = delete;
    BoundedModelAssetTransfer& operator=(const BoundedModelAssetTransfer&) = delete;

    // Accepts a 2xx HTTP answer whose declared length fits the pin; anything else is recorded
    // and cancels the request.
    Disposition didReceiveResponse(const Response& response);
    // Writes, hashes and counts one piece; cancel when the request must stop (nothing of a piece
    // that would pass the pin, or that comes after a failure, is written).
    Disposition didReceiveData(QByteArrayView piece);
    // True when the redirect may be followed: https, a host, no user name or password.
    bool willPerformRedirection(const QUrl& target);
    // Flushes and closes the file, decides the outcome and posts it. Only the first call counts.
    void didComplete(std::optional<AssetTransferError> clientError);

    // Fetches `asset` from its remote address into the new file `destination` below `folder`
    // (created exclusively, owner-only) and gives the outcome, after every progress report has
    // reached `progress` on the calling thread. The address must be https with a host and no
    // user; cancelling `token` aborts the request. `testAuthorities`, for tests only, replaces
    // the system's trusted authorities.
    static QCoro::Task<Outcome> start(const SafeDirectory& folder, QString destination, ModelPackAsset asset,
                                      qint64 completedBeforeAsset, qint64 totalBytes, ProgressCallback progress,
                                      CancellationToken token = CancellationToken(),
                                      QList<QSslCertificate> testAuthorities = {});

private:
    void recordLocked(AssetTransferError error);
    void reportLocked(qint64 received);
    void post(std::function<void()> delivery);

    const ModelPackAsset m_asset;
    const qint64 m_completedBeforeAsset;
    const qint64 m_totalBytes;
    QObject* const m_deliveryContext;
    const ProgressCallback m_progress;

    std::mutex m_lock;
    WritableFile m_file;
    Sha256 m_hasher;
    qint64 m_receivedBytes = 0;
    qint64 m_lastReportedBytes = 0;
    bool m_responseAccepted = false;
    std::optional<AssetTransferError> m_terminalError;
    bool m_didFinish = false;
    OutcomeCallback m_outcome;
};

} // namespace lumavoce
