/*
 * Carries one bounded GET as a coroutine. fetch() copies its setup into runFetch(), which builds a
 * ChannelFetch, ties the token to it, starts it and awaits completion(). The reply's signals, the
 * timer and a cancellation all end in finishWith(), which stores one result and wakes the
 * coroutine through the event loop. runFetch() then gives up the registration, takes the result
 * and destroys the object with its manager and reply.
 */
#include "services/updates/desktop_channel_transport.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <coroutine>
#include <optional>

namespace lumavoce {

namespace {

using FetchError = DesktopChannelTransport::FetchError;
using FetchResult = Result<QByteArray, FetchError>;

// Neither sends nor keeps a cookie.
class RefusingCookieJar : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

bool isJsonMediaType(const QByteArray& contentType)
{
    // Parameters are cut off before the comparison: "Application/JSON; charset=utf-8" passes,
    // while a missing header gives an empty type and fails.
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArray mediaType = (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed();
    return mediaType.compare("application/json", Qt::CaseInsensitive) == 0;
}

// One running GET. Lives on the fetching thread; the first outcome sticks, and the reply is
// aborted as soon as one is known.
class ChannelFetch : public QObject {
public:
    explicit ChannelFetch(const DesktopChannelTransport::Setup& setup)
        : m_setup(setup)
    {
    }

    ~ChannelFetch() override
    {
        // abort() emits finished synchronously, so the signals are disconnected first; otherwise
        // complete() would run in the middle of destruction.
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
        }
    }

    void start()
    {
        m_manager = new QNetworkAccessManager(this);
        m_manager->setCookieJar(new RefusingCookieJar);
        // A redirect is then delivered as an ordinary answer with its 3xx status, which
        // checkResponse() refuses.
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_manager->setAutoDeleteReplies(false);

        QNetworkRequest request(m_setup.address);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("User-Agent", "Lumavoce-Desktop-Updates/1");
        // The declared length and the counted bytes are then the same bytes.
        request.setRawHeader("Accept-Encoding", "identity");
        if (!m_setup.trustedAuthorities.isEmpty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            // This replaces the list instead of adding to it, so with authorities given the
            // system's own no longer count.
            tls.setCaCertificates(m_setup.trustedAuthorities);
            request.setSslConfiguration(tls);
        }

        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            finishWith(fail(FetchError(DesktopChannelTransport::NetworkError{
                QNetworkReply::TimeoutError, QStringLiteral("The release channel did not answer in time.")})));
        });
        // Runs once over the entire transfer and is not restarted by arriving data, so a slow
        // trickle of bytes is cut off too.
        m_timer.start(m_setup.limit);

        m_reply = m_manager->get(request);
        // Never more than the cap and one byte waits in memory.
        m_reply->setReadBufferSize(DesktopChannel::maxBodyBytes + 1);
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { checkResponse(); });
        QObject::connect(m_reply, &QNetworkReply::readyRead, this, [this] { readBody(); });
        QObject::connect(m_reply, &QNetworkReply::finished, this, [this] { complete(); });
    }

    // Posted to this object's thread by the token's callback.
    void cancel() { finishWith(fail(FetchError(CancellationError{}))); }

    struct Awaiter {
        ChannelFetch* fetch;
        // An outcome known before the co_await skips the suspension; finishWith() found no waiter
        // then and posted no resume.
        bool await_ready() const noexcept { return fetch->m_result.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { fetch->m_waiter = waiter; }
        void await_resume() const noexcept { }
    };
    Awaiter completion() { return Awaiter{this}; }
    FetchResult takeResult() { return std::move(*m_result); }

private:
    void checkResponse()
    {
        // Both metaDataChanged and readBody() lead here; the headers are judged once, before the
        // first byte is kept.
        if (m_result || m_responseChecked)
            return;
        m_responseChecked = true;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length of 65536 passes and 65537 fails; without a declared length the
        // decision is left to the count in readBody().
        const bool acceptable = status.isValid() && status.toInt() == 200 && m_reply->url() == m_setup.address
            && isJsonMediaType(m_reply->rawHeader("Content-Type"))
            && (!length.isValid() || length.toLongLong() <= DesktopChannel::maxBodyBytes);
        if (!acceptable)
            finishWith(fail(FetchError(DesktopChannel::ValidationError::invalid)));
    }

    void readBody()
    {
        if (m_result)
            return;
        checkResponse();
        if (m_result)
            return;
        const qint64 available = m_reply->bytesAvailable();
        // Tested before reading, so an oversized body is never appended: with 60000 bytes held,
        // 5536 more fit and 5537 end the fetch.
        if (m_body.size() + available > DesktopChannel::maxBodyBytes) {
            finishWith(fail(FetchError(DesktopChannel::ValidationError::invalid)));
            return;
        }
        m_body += m_reply->read(available);
    }

    // A 404 sets both a status and a reply error, and is reported as invalid because the answer is
    // judged first. Without a status, as after a refused connection, the reply's own error is
    // reported. A 200 whose transfer breaks off passes the first readBody() and then fails with
    // that error, so a partial body is not returned.
    void complete()
    {
        if (m_result)
            return;
        // An answer that arrived is judged first, whatever ended its transfer.
        if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            readBody();
        if (m_result)
            return;
        if (m_reply->error() != QNetworkReply::NoError) {
            finishWith(
                fail(FetchError(DesktopChannelTransport::NetworkError{m_reply->error(), m_reply->errorString()})));
            return;
        }
        // A finish with neither error nor status still has to pass checkResponse() here, which
        // refuses it; otherwise an empty body would count as success.
        readBody();
        if (!m_result)
            finishWith(FetchResult(std::move(m_body)));
    }

    void finishWith(FetchResult result)
    {
        if (m_result)
            return;
        m_result.emplace(std::move(result));
        m_timer.stop();
        if (m_reply && !m_reply->isFinished())
            m_reply->abort(); // finished arrives at once and finds the outcome taken
        // Empty until the coroutine suspends. The guard at the top lets a resume be posted at most
        // once, which matters because resuming a handle a second time is undefined.
        if (m_waiter) {
            // Resumed from the event loop, never from inside a reply's signal: the waiter drops
            // this object and the reply with it.
            QTimer::singleShot(0, [waiter = m_waiter] { waiter.resume(); });
        }
    }

    DesktopChannelTransport::Setup m_setup;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    QByteArray m_body;
    bool m_responseChecked = false;
    std::optional<FetchResult> m_result;
    std::coroutine_handle<> m_waiter;
};

// Both arguments are taken by value so that the coroutine frame owns them; the transport may be
// gone before the fetch ends.
QCoro::Task<FetchResult> runFetch(DesktopChannelTransport::Setup setup, CancellationToken token)
{
    if (token.isCancelled())
        co_return fail(FetchError(CancellationError{}));
    // A build without a channel has no address: nothing is sent anywhere.
    if (setup.address.isEmpty())
        co_return fail(FetchError(DesktopChannelTransport::NetworkError{
            QNetworkReply::ProtocolUnknownError, QStringLiteral("This build has no release channel.")}));
    auto fetch = std::make_unique<ChannelFetch>(setup);
    ChannelFetch* raw = fetch.get();
    CancellationRegistration registration = token.onCancelled([raw] {
        // Queued because the token may be cancelled on another thread, while the reply and timer
        // belong to this one. Qt discards the call if the object is destroyed before delivery.
        QMetaObject::invokeMethod(
            raw, [raw] { raw->cancel(); }, Qt::QueuedConnection);
    });
    fetch->start();
    auto done = fetch->completion();
    co_await done;
    registration.reset();
    co_return fetch->takeResult();
}

} // namespace

DesktopChannelTransport::DesktopChannelTransport()
    : m_setup{DesktopChannel::defaultFeedURL(), {}, fetchLimit}
{
}

DesktopChannelTransport DesktopChannelTransport::forTesting(QUrl address, QList<QSslCertificate> trustedAuthorities,
                                                            std::chrono::milliseconds limit)
{
    return DesktopChannelTransport(Setup{std::move(address), std::move(trustedAuthorities), limit});
}

QCoro::Task<Result<QByteArray, DesktopChannelTransport::FetchError>> DesktopChannelTransport::fetch(
    CancellationToken token) const
{
    return runFetch(m_setup, std::move(token));
}

} // namespace lumavoce
