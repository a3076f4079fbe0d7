/*
 * Runs channel fetches against a loopback TLS server and pins which answers come back as bytes,
 * which are refused as invalid, and which end as network or cancellation errors. A typical test
 * sets the server's handler, builds a transport that trusts the test authority, fetches under a
 * bounded wait, then checks the result together with the server's own record of requests and body
 * bytes. That record shows what the result alone can't: that no second request was made, or that a
 * refusal came before a body byte was sent. The last cases need no answer at all, or cut the fetch
 * off midway.
 */
#include "services/updates/desktop_channel_transport.h"

#include "support/bounded_wait.h"
#include "support/tls/loopback_tls_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

using namespace lumavoce;
using namespace lumavoce::testing;
using namespace std::chrono_literals;

namespace {

using FetchResult = Result<QByteArray, DesktopChannelTransport::FetchError>;

const QString channelPath = QStringLiteral("/desktop/channel-v1.json");

// The default limit of 8 s stays below the 10 s wait in fetchBounded, so a stuck fetch ends
// through the transport's own timeout and reports an error instead of tripping the wait.
DesktopChannelTransport transportFor(const LoopbackTlsServer& server, std::chrono::milliseconds limit = 8s)
{
    return DesktopChannelTransport::forTesting(server.url(channelPath), LoopbackTlsServer::testAuthority(), limit);
}

FetchResult fetchBounded(const DesktopChannelTransport& transport, CancellationToken token = CancellationToken())
{
    auto task = transport.fetch(token);
    auto result = waitBounded(std::move(task), 10s);
    if (!result) {
        ADD_FAILURE() << "the fetch did not end in time";
        // The failure is already recorded above. This value just gives callers a Result to
        // inspect, so an empty wait result is not dereferenced.
        return fail(DesktopChannelTransport::FetchError(CancellationError{}));
    }
    return std::move(*result);
}

// False for a success as well as for network and cancellation errors, so a timeout can't pass as a
// refused document.
bool isInvalid(const FetchResult& result)
{
    return !result && std::holds_alternative<DesktopChannel::ValidationError>(result.error());
}

std::optional<QNetworkReply::NetworkError> networkError(const FetchResult& result)
{
    // Both checks are needed: a success holds no error, and std::get throws when the variant holds
    // another kind. The nullopt compares unequal to any code, so the calling expectation fails
    // cleanly.
    if (result || !std::holds_alternative<DesktopChannelTransport::NetworkError>(result.error()))
        return std::nullopt;
    return std::get<DesktopChannelTransport::NetworkError>(result.error()).code;
}

LoopbackAnswer status(int code, QByteArray reason)
{
    // The body and media type are those of a good answer, which leaves the status code as the
    // reason for a refusal.
    LoopbackAnswer answer = LoopbackAnswer::json("{}");
    answer.status = code;
    answer.reason = std::move(reason);
    return answer;
}

} // namespace

TEST(DesktopChannelTransport, AnswersThatAreRefusedOrReturned)
{
    // Captured by reference in the handlers below, so it has to outlive the case list.
    const QByteArray full(65536, 'j');
    struct Case {
        const char* name;
        // Called from the server's handler, so the answer is built when the request arrives.
        std::function<LoopbackAnswer()> answer;
        std::optional<QByteArray> body; // absent: refused as invalid
    };
    const std::vector<Case> cases = {
        {"301 with a location", [] { return status(301, "Moved Permanently").withHeader("Location", "/moved"); },
         std::nullopt},
        {"302 with a location", [] { return status(302, "Found").withHeader("Location", "/moved"); }, std::nullopt},
        {"204",
         [] {
             LoopbackAnswer answer = status(204, "No Content");
             // Drops the "{}" that status() put in, and the length with it, so that the answer has
             // no content.
             answer.body.clear();
             answer.length = LoopbackAnswer::Length::none;
             return answer;
         },
         std::nullopt},
        {"404", [] { return status(404, "Not Found"); }, std::nullopt},
        {"plain text",
         [] {
             LoopbackAnswer answer;
             answer.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/plain"));
             answer.body = "{}";
             return answer;
         },
         std::nullopt},
        {"no media type",
         [] {
             LoopbackAnswer answer;
             answer.body = "{}";
             return answer;
         },
         std::nullopt},
        {"json with a charset",
         [] {
             LoopbackAnswer answer;
             // A parameter after the media type must not cause a refusal, unlike a missing type or
             // text/plain above.
             answer.headers.append(
                 std::pair<QByteArray, QByteArray>("Content-Type", "application/json; charset=utf-8"));
             answer.body = "{\"a\":1}";
             return answer;
         },
         QByteArray("{\"a\":1}")},
        {"65536 bytes declared", [&] { return LoopbackAnswer::json(full); }, full},
        {"65536 bytes undeclared",
         [&] {
             LoopbackAnswer answer = LoopbackAnswer::json(full);
             answer.length = LoopbackAnswer::Length::none;
             return answer;
         },
         full},
        {"65537 bytes undeclared",
         [&] {
             // 65536 + 1 = 65537 bytes, one over the largest accepted body. With no declared
             // length, the excess shows only once the received bytes are counted.
             LoopbackAnswer answer = LoopbackAnswer::json(full + 'x');
             answer.length = LoopbackAnswer::Length::none;
             return answer;
         },
         std::nullopt},
        {"empty", [] { return LoopbackAnswer::json(QByteArray()); }, QByteArray()},
    };
    for (const Case& c : cases) {
        LoopbackTlsServer server;
        server.setHandler([&](const LoopbackRequest&) { return c.answer(); });
        const FetchResult result = fetchBounded(transportFor(server));
        if (c.body) {
            // ASSERT, because the next line dereferences the result; a failure here also skips the
            // remaining cases. A refused case uses EXPECT and lets the loop go on.
            ASSERT_TRUE(result) << c.name;
            EXPECT_EQ(*result, *c.body) << c.name;
        } else {
            EXPECT_TRUE(isInvalid(result)) << c.name;
        }
        // Redirects are never followed: one request per fetch.
        EXPECT_EQ(server.requests().size(), 1) << c.name;
    }
}

TEST(DesktopChannelTransport, RequestCarriesItsHeadersAndNoCookie)
{
    LoopbackTlsServer server;
    server.setHandler([](const LoopbackRequest&) {
        return LoopbackAnswer::json("{}").withHeader("Set-Cookie", "visitor=1; Path=/; Max-Age=3600");
    });
    // One transport serves both fetches, so a cookie kept from the first answer would show up in
    // the second request.
    const DesktopChannelTransport transport = transportFor(server);
    ASSERT_TRUE(fetchBounded(transport));
    ASSERT_TRUE(fetchBounded(transport));
    ASSERT_EQ(server.requests().size(), 2);
    for (const LoopbackRequest& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, channelPath.toUtf8());
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("User-Agent"), "Lumavoce-Desktop-Updates/1");
        EXPECT_TRUE(request.header("Cookie").isNull());
        EXPECT_TRUE(request.header("Authorization").isNull());
    }
}

TEST(DesktopChannelTransport, DeclaredLengthOverTheCapFailsBeforeAnyBodyByte)
{
    LoopbackTlsServer server;
    server.setHandler([](const LoopbackRequest&) {
        LoopbackAnswer answer = LoopbackAnswer::json(QByteArray(70000, 'j'));
        // The headers announce 70000 bytes, over the 65536 cap, but the body is held back. A
        // transport that waited for it would end in a timeout, which isInvalid does not accept.
        answer.holdBody = true;
        return answer;
    });
    EXPECT_TRUE(isInvalid(fetchBounded(transportFor(server))));
    EXPECT_EQ(server.bodyBytesSent(), 0);
}

TEST(DesktopChannelTransport, DrippingServerFailsAtTheWholeFetchLimit)
{
    LoopbackTlsServer server;
    server.setHandler([](const LoopbackRequest&) {
        LoopbackAnswer answer = LoopbackAnswer::json("{\"a\":1}");
        answer.length = LoopbackAnswer::Length::none;
        answer.drip = 10ms;
        return answer;
    });
    // Long enough for bytes to flow after the handshake (even under sanitizers), so only the limit
    // over the whole fetch can end it.
    const FetchResult result = fetchBounded(transportFor(server, 2s));
    EXPECT_EQ(networkError(result), QNetworkReply::TimeoutError);
    // Shows that the timeout struck while the body was arriving, not during connection or
    // handshake.
    EXPECT_GT(server.bodyBytesSent(), 0);
}

TEST(DesktopChannelTransport, TlsFailures)
{
    // A certificate for another name, and a test authority that the default trust never holds.
    LoopbackTlsServer otherName(LoopbackTlsServer::Identity::otherName);
    otherName.setHandler([](const LoopbackRequest&) { return LoopbackAnswer::json("{}"); });
    // transportFor trusts the test authority, so the name in the certificate is what makes this
    // handshake fail.
    EXPECT_EQ(networkError(fetchBounded(transportFor(otherName))), QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(otherName.requests().isEmpty());

    LoopbackTlsServer server;
    server.setHandler([](const LoopbackRequest&) { return LoopbackAnswer::json("{}"); });
    // Here the name fits but no authority is passed, so the test certificate has nothing to vouch
    // for it. An empty request list shows that no HTTP was sent before trust was settled.
    const auto systemTrust = DesktopChannelTransport::forTesting(server.url(channelPath), {});
    EXPECT_EQ(networkError(fetchBounded(systemTrust)), QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(DesktopChannelTransport, ClosedPortFailsAtOnce)
{
    quint16 port = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of this scope,
        // which leaves a port number with no listener behind it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QUrl address(QStringLiteral("https://127.0.0.1") + channelPath);
    address.setPort(port);
    QElapsedTimer clock;
    clock.start();
    const FetchResult result =
        fetchBounded(DesktopChannelTransport::forTesting(address, LoopbackTlsServer::testAuthority()));
    EXPECT_EQ(networkError(result), QNetworkReply::ConnectionRefusedError);
    // Well under the 10 s wait, so a refusal that was merely noticed at some late timeout would
    // fail here.
    EXPECT_LT(clock.elapsed(), 5000);
}

// A build without a channel host has no address: the transport fails without a request. The
// default transport of such a build is that transport.
TEST(DesktopChannelTransport, NoAddressFailsWithoutARequest)
{
    EXPECT_EQ(networkError(fetchBounded(DesktopChannelTransport::forTesting(QUrl(), {}))),
              QNetworkReply::ProtocolUnknownError);
    // Guarded because a build that has a host would otherwise contact it from this test.
    if (!DesktopChannelSettings::build().hasHost()) {
        EXPECT_EQ(networkError(fetchBounded(DesktopChannelTransport())), QNetworkReply::ProtocolUnknownError);
    }
}

TEST(DesktopChannelTransport, CancellationEndsTheFetchWithoutBody)
{
    LoopbackTlsServer server;
    server.setHandler([](const LoopbackRequest&) {
        LoopbackAnswer answer = LoopbackAnswer::json("{}");
        // Keeps the fetch unfinished, so that cancel() below meets one still in progress.
        answer.holdBody = true;
        return answer;
    });
    CancellationToken token;
    // The transport is a temporary that is gone after this statement, while the task runs on; the
    // fetch must not depend on the transport object staying alive.
    auto task = transportFor(server).fetch(token);
    // Waits for the request to arrive. Cancelling sooner could hit a fetch that had not sent
    // anything, which is the second case below.
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }, 10s));
    token.cancel();
    const auto result = waitBounded(std::move(task), 10s);
    ASSERT_TRUE(result);
    // Two layers: the outer value is empty if the wait ran out, the inner one holds the fetch's
    // own outcome.
    ASSERT_FALSE(*result);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(result->error()));

    CancellationToken already;
    already.cancel();
    const FetchResult early = fetchBounded(transportFor(server), already);
    ASSERT_FALSE(early);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(early.error()));
    // Still the one request of the first fetch: a token cancelled beforehand stops the second
    // before it reaches the server.
    EXPECT_EQ(server.requests().size(), 1);
}
