#pragma once

// Fetches the release channel document: one HTTPS GET, bounded in size and time, that keeps
// nothing between fetches (no cookies, credentials or cached answers) and follows no redirect.
//
// The body (0 to 65536 bytes) is handed back as it came; DesktopChannel::decodeValidated
// decides whether it is a document. A fetch fails with the network layer's own error (no
// connection, TLS, the time limit of 8 s over the whole fetch), with the shared cancellation
// error, or with DesktopChannel::ValidationError::invalid when the answer is not a plain 200
// "application/json" answer from the requested address or is larger than 65536 bytes.
//
// Thread contract: fetch() is called on a thread that runs a Qt event loop (the GUI thread) and
// completes there; its token may be cancelled from any thread. Each fetch has its own network
// access manager, dropped when the fetch ends.

#include "services/updates/desktop_channel.h"
#include "foundation/cancellation.h"
#include "foundation/result.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <variant>

namespace lumavoce {

class DesktopChannelTransport {
public:
    // A failure of the network layer, as it reported it.
    struct NetworkError {
        QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
        QString message;
        bool operator==(const NetworkError&) const = default;
    };
    using FetchError = std::variant<CancellationError, DesktopChannel::ValidationError, NetworkError>;

    static constexpr std::chrono::milliseconds fetchLimit{8000};

    // The channel's own address, the system's trusted authorities and the 8-second limit.
    DesktopChannelTransport();

    // For tests only: another address (a loopback server), the only authorities to trust for it,
    // and another time limit.
    static DesktopChannelTransport forTesting(QUrl address, QList<QSslCertificate> trustedAuthorities,
                                              std::chrono::milliseconds limit = fetchLimit);

    // The body of the channel document, or why there is none.
    QCoro::Task<Result<QByteArray, FetchError>> fetch(CancellationToken token = CancellationToken()) const;

    struct Setup {
        QUrl address;
        QList<QSslCertificate> trustedAuthorities; // empty: the system's
        std::chrono::milliseconds limit = fetchLimit;
    };

private:
    explicit DesktopChannelTransport(Setup setup)
        : m_setup(std::move(setup))
    {
    }

    Setup m_setup;
};

} // namespace lumavoce
