#include "support/tls/loopback_tls_server.h"

#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <optional>
#include <stdexcept>

namespace lumavoce::testing {

namespace {

QByteArray readCertificateFile(const char* name)
{
    QFile file(QStringLiteral(LUMAVOCE_TEST_CERTIFICATE_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing test certificate file ") + name);
    return file.readAll();
}

std::optional<LoopbackRequest> parseRequest(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    if (start.size() != 3)
        return std::nullopt;
    LoopbackRequest request{start[0], start[1], {}};
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray line = lines[index].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return request;
}

} // namespace

QByteArray LoopbackRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

LoopbackAnswer LoopbackAnswer::json(QByteArray body)
{
    LoopbackAnswer answer;
    answer.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    answer.body = std::move(body);
    return answer;
}

LoopbackAnswer& LoopbackAnswer::withHeader(QByteArray name, QByteArray value)
{
    headers.append({std::move(name), std::move(value)});
    return *this;
}

LoopbackTlsServer::LoopbackTlsServer(Identity identity)
    : m_server(std::make_unique<QSslServer>())
{
    const bool other = identity == Identity::otherName;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(readCertificateFile(other ? "other.pem" : "server.pem")));
    configuration.setPrivateKey(QSslKey(readCertificateFile(other ? "other.key" : "server.key"), QSsl::Ec));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(configuration);
    m_server->setHandshakeTimeout(5000);
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the loopback TLS server cannot listen");
    m_handler = [](const LoopbackRequest&) {
        LoopbackAnswer notFound;
        notFound.status = 404;
        notFound.reason = "Not Found";
        return notFound;
    };
}

LoopbackTlsServer::~LoopbackTlsServer() = default;

QList<QSslCertificate> LoopbackTlsServer::testAuthority()
{
    return {QSslCertificate(readCertificateFile("ca.pem"))};
}

quint16 LoopbackTlsServer::port() const
{
    return m_server->serverPort();
}

QUrl LoopbackTlsServer::url(const QString& path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(path);
    return url;
}

void LoopbackTlsServer::setHandler(std::function<LoopbackAnswer(const LoopbackRequest&)> handler)
{
    m_handler = std::move(handler);
}

void LoopbackTlsServer::accept(QTcpSocket* socket)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto received = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
        received->append(socket->readAll());
        const qsizetype end = received->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const auto request = parseRequest(received->left(end));
        QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        if (!request) {
            socket->disconnectFromHost();
            return;
        }
        m_requests.append(*request);
        answer(socket, m_handler(*request));
    });
}

void LoopbackTlsServer::answer(QTcpSocket* socket, const LoopbackAnswer& answer)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason + "\r\n";
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    if (answer.length == LoopbackAnswer::Length::body)
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    else if (answer.length == LoopbackAnswer::Length::chosen)
        head += "Content-Length: " + QByteArray::number(answer.chosenLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    if (answer.holdBody)
        return;
    if (answer.drip.count() > 0 && !answer.body.isEmpty()) {
        auto* timer = new QTimer(socket);
        auto next = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [this, socket, next, body = answer.body] {
            socket->write(body.mid(*next % body.size(), 1));
            ++*next;
            ++m_bodyBytesSent;
        });
        timer->start(answer.drip);
        return;
    }
    socket->write(answer.body);
    m_bodyBytesSent += answer.body.size();
    socket->disconnectFromHost();
}

} // namespace lumavoce::testing
