// Starting a transfer: the pre-flight checks of the address, the destination file, and the
// QNetworkReply on the transfer's own worker thread whose signals drive the transfer's steps.

#include "packs/download/bounded_model_asset_transfer.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace lumavoce {

namespace {

using Outcome = BoundedModelAssetTransfer::Outcome;

constexpr qint64 readBufferBytes = 1048576;

// Lives on the worker thread; owns the manager and the reply, and turns their signals into the
// transfer's steps.
class TransferSession : public QObject {
public:
    TransferSession(std::shared_ptr<BoundedModelAssetTransfer> transfer, QUrl address,
                    QList<QSslCertificate> authorities)
        : m_transfer(std::move(transfer))
        , m_address(std::move(address))
        , m_authorities(std::move(authorities))
    {
    }

    void start()
    {
        auto* manager = new QNetworkAccessManager(this);
        manager->setAutoDeleteReplies(false);
        QNetworkRequest request(m_address);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Qt would otherwise decompress and count other bytes than the ones served.
        request.setRawHeader("Accept-Encoding", "identity");
        if (!m_authorities.isEmpty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setCaCertificates(m_authorities);
            request.setSslConfiguration(tls);
        }
        m_reply = manager->get(request);
        m_reply->setReadBufferSize(readBufferBytes);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { deliverResponse(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { deliverBody(); });
        connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
            if (m_transfer->willPerformRedirection(target))
                Q_EMIT m_reply->redirectAllowed();
            else
                m_reply->abort();
        });
        connect(m_reply, &QNetworkReply::finished, this, [this] { complete(); });
    }

    void cancel()
    {
        if (m_reply && !m_reply->isFinished())
            m_reply->abort();
    }

private:
    // A redirect the client is about to ask about (the statuses Qt follows, with a target) is no
    // response of its own yet; if it is refused, it becomes the response at completion.
    bool isPendingRedirect() const
    {
        static constexpr int followed[] = {301, 302, 303, 305, 307, 308};
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return std::find(std::begin(followed), std::end(followed), status) != std::end(followed)
            && m_reply->hasRawHeader("Location") && !m_reply->isFinished();
    }

    void deliverResponse()
    {
        if (m_responded || isPendingRedirect())
            return;
        m_responded = true;
        BoundedModelAssetTransfer::Response response;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            response.httpStatus = status.toInt();
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            response.expectedLength = length.toLongLong();
        if (m_transfer->didReceiveResponse(response) == BoundedModelAssetTransfer::Disposition::cancel)
            m_reply->abort();
    }

    void deliverBody()
    {
        deliverResponse();
        while (m_reply && !m_stopped && m_reply->bytesAvailable() > 0) {
            const QByteArray piece = m_reply->read(readBufferBytes);
            if (m_transfer->didReceiveData(piece) == BoundedModelAssetTransfer::Disposition::cancel) {
                m_stopped = true;
                m_reply->abort();
            }
        }
    }

    void complete()
    {
        if (m_reply->error() == QNetworkReply::NoError
            || m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            if (!m_responded)
                deliverResponse();
            if (m_reply->error() == QNetworkReply::NoError)
                deliverBody();
        }
        std::optional<AssetTransferError> clientError;
        if (m_reply->error() == QNetworkReply::OperationCanceledError)
            clientError = CancellationError{};
        else if (m_reply->error() != QNetworkReply::NoError)
            clientError = AssetNetworkError{m_reply->error(), m_reply->errorString()};
        m_transfer->didComplete(std::move(clientError));
    }

    std::shared_ptr<BoundedModelAssetTransfer> m_transfer;
    QUrl m_address;
    QList<QSslCertificate> m_authorities;
    QPointer<QNetworkReply> m_reply;
    bool m_responded = false;
    bool m_stopped = false;
};

// The transfer's worker thread; stopping it deletes the session there.
struct WorkerThread {
    QThread thread;
    ~WorkerThread()
    {
        thread.quit();
        thread.wait();
    }
};

struct OutcomeSlot {
    std::optional<Outcome> value;
    std::coroutine_handle<> waiter;
};

// Awaits the slot's value. Holds the slot by pointer: the coroutine machinery may copy awaiters.
struct OutcomeAwaiter {
    std::shared_ptr<OutcomeSlot> slot;

    bool await_ready() const noexcept { return slot->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { slot->waiter = handle; }
    void await_resume() const noexcept { }
};

// The address must name an https host with no user before anything connects.
std::optional<ModelPackError> refusedAddress(const ModelPackAsset& asset)
{
    if (!asset.remoteUrl)
        return ModelPackError::remoteSourceUnavailable(asset.relativePath);
    const QUrl& url = *asset.remoteUrl;
    if (!url.isValid() || url.scheme().toLower() != u"https" || url.host().isEmpty() || !url.userInfo().isEmpty())
        return ModelPackError::immutableRemoteRequired(asset.relativePath);
    return std::nullopt;
}

} // namespace

QCoro::Task<Outcome> BoundedModelAssetTransfer::start(const SafeDirectory& folder, QString destination,
                                                      ModelPackAsset asset, qint64 completedBeforeAsset,
                                                      qint64 totalBytes, ProgressCallback progress,
                                                      CancellationToken token, QList<QSslCertificate> testAuthorities)
{
    if (token.isCancelled())
        co_return fail(AssetTransferError(CancellationError{}));
    if (auto refused = refusedAddress(asset))
        co_return fail(AssetTransferError(*refused));
    auto file = folder.createFileExclusively(destination);
    if (!file)
        co_return fail(AssetTransferError(file.error()));

    // Progress and the outcome arrive on this thread through the context, in order.
    QObject deliveryContext;
    auto slot = std::make_shared<OutcomeSlot>();
    const QUrl address = *asset.remoteUrl;
    auto transfer = std::make_shared<BoundedModelAssetTransfer>(
        std::move(*file), std::move(asset), completedBeforeAsset, totalBytes, &deliveryContext, std::move(progress),
        [slot](Outcome outcome) {
            slot->value.emplace(std::move(outcome));
            // Resumed from the event loop, never from inside the delivery itself.
            if (slot->waiter)
                QTimer::singleShot(0, [waiter = slot->waiter] { waiter.resume(); });
        });

    auto worker = std::make_unique<WorkerThread>();
    auto* session = new TransferSession(transfer, address, std::move(testAuthorities));
    session->moveToThread(&worker->thread);
    QObject::connect(&worker->thread, &QThread::finished, session, &QObject::deleteLater);
    worker->thread.start();
    QMetaObject::invokeMethod(
        session, [session] { session->start(); }, Qt::QueuedConnection);
    CancellationRegistration registration = token.onCancelled([session] {
        QMetaObject::invokeMethod(
            session, [session] { session->cancel(); }, Qt::QueuedConnection);
    });

    OutcomeAwaiter awaiter{slot};
    co_await awaiter;
    registration.reset();
    worker.reset();
    co_return std::move(*slot->value);
}

} // namespace lumavoce
