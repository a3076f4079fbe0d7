#pragma once

// An HTTPS server on 127.0.0.1 for tests of code that fetches over TLS. It presents a
// certificate signed by a throwaway authority made at build time; clients trust that authority
// through their request's TLS configuration (testAuthority()), never through the system.
//
// Each request is answered by the handler the test sets, with a scripted answer: status,
// headers, a body sent whole, dripped a byte at a time, or held back. Every answer closes the
// connection afterwards. Include as "support/tls/loopback_tls_server.h".
//
// Thread contract: create, use and destroy on one thread that runs a Qt event loop (the test's
// main thread); clients may run on other threads.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

class QSslServer;
class QTcpSocket;

namespace lumavoce::testing {

struct LoopbackRequest {
    QByteArray method;
    QByteArray target; // the path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The first header of that name (any letter case), or a null array.
    QByteArray header(QByteArrayView name) const;
};

struct LoopbackAnswer {
    int status = 200;
    QByteArray reason = "OK";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Content-Length: the body's size by default; a chosen value; or none (the body then ends
    // when the connection closes).
    enum class Length { body, chosen, none };
    Length length = Length::body;
    qint64 chosenLength = 0;
    // Send the head only and keep the connection open until the client goes.
    bool holdBody = false;
    // Above zero: send the body one byte per interval, over and over, until the client goes.
    std::chrono::milliseconds drip{0};

    static LoopbackAnswer json(QByteArray body);
    LoopbackAnswer& withHeader(QByteArray name, QByteArray value);
};

class LoopbackTlsServer : public QObject {
public:
    enum class Identity {
        loopback,  // a certificate for 127.0.0.1 and localhost
        otherName, // a certificate for "other.invalid": a client must refuse it
    };

    explicit LoopbackTlsServer(Identity identity = Identity::loopback);
    ~LoopbackTlsServer() override;

    // The authority that signed both server certificates.
    static QList<QSslCertificate> testAuthority();

    // https://127.0.0.1:<port><path>
    QUrl url(const QString& path) const;
    quint16 port() const;

    void setHandler(std::function<LoopbackAnswer(const LoopbackRequest&)> handler);
    // Every request received so far, in order.
    const QList<LoopbackRequest>& requests() const { return m_requests; }
    // Bytes of answer bodies written so far.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }

private:
    void accept(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const LoopbackAnswer& answer);

    std::unique_ptr<QSslServer> m_server;
    std::function<LoopbackAnswer(const LoopbackRequest&)> m_handler;
    QList<LoopbackRequest> m_requests;
    qint64 m_bodyBytesSent = 0;
};

} // namespace lumavoce::testing
