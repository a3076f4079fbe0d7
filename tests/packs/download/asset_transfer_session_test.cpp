/*
 * Downloads single assets over real TLS from a server on the loopback address and checks both the
 * outcome and what reached the disk. Download::run opens a temporary folder, starts the transfer,
 * lets the test act while it is under way, then waits for the end. Progress and totals count from
 * 100 bytes already completed in the pack, so a result that forgot the earlier assets would show
 * up as wrong. Failures come back as one of several error types, and the tests check the type as
 * well as the kind.
 */
#include "packs/download/bounded_model_asset_transfer.h"

#include "support/bounded_wait.h"
#include "support/tls/loopback_tls_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace lumavoce;
using namespace lumavoce::testing;
using namespace std::chrono_literals;

namespace {

using Transfer = BoundedModelAssetTransfer;

// Holds one transfer's folder and what it reported. The file name is fixed and an existing
// destination is refused, so a Download is good for one successful run.
struct Download {
    QTemporaryDir dir;
    QList<qint64> reports;
    QStringList events;

    Transfer::Outcome run(const ModelPackAsset& asset, CancellationToken token = CancellationToken(),
                          std::function<void()> whileWaiting = {})
    {
        auto root = SafeDirectory::openRoot(dir.path());
        EXPECT_TRUE(root.hasValue());
        // The pack is said to have 100 bytes done and to end with this asset. The seven bytes of
        // "weights" therefore give an outcome of 107. The test authority is passed in so that the
        // loopback server's certificate can be accepted.
        auto task = Transfer::start(
            *root, QStringLiteral("asset.part"), asset, 100, 100 + asset.byteCount,
            [this](const ModelPackProgress& progress) {
                reports.append(progress.completedBytes);
                events.append(QStringLiteral("progress"));
            },
            token, LoopbackTlsServer::testAuthority());
        // Runs after the transfer has started and before the wait, the place where a test can
        // cancel it midway.
        if (whileWaiting)
            whileWaiting();
        auto outcome = waitBounded(std::move(task), 20s);
        // A time-out is recorded as a failure here, and the cancellation error only gives the
        // caller something to return. Without the recorded failure, the cancellation test could
        // mistake a hang for success.
        if (!outcome) {
            ADD_FAILURE() << "the transfer did not end in time";
            return fail(AssetTransferError(CancellationError{}));
        }
        // Added once the wait is over, so the progress entries before it were delivered before the
        // outcome was taken.
        events.append(QStringLiteral("outcome"));
        return std::move(*outcome);
    }

    bool fileExists() const { return QFileInfo::exists(dir.filePath(QStringLiteral("asset.part"))); }
};

// Gives no value for a success and for errors of another type, so comparing the result with a kind
// fails in both cases.
std::optional<ModelPackError::Kind> packErrorOf(const Transfer::Outcome& outcome)
{
    if (outcome || !std::holds_alternative<ModelPackError>(outcome.error()))
        return std::nullopt;
    return std::get<ModelPackError>(outcome.error()).kind;
}

// Size and digest come from the bytes given here. A test makes a mismatch by having the server
// send something else.
ModelPackAsset assetAt(QUrl url, const QByteArray& bytes)
{
    return {QStringLiteral("Models/voice.onnx"), bytes.size(), hexDigest(sha256(bytes)), std::move(url)};
}

} // namespace

TEST(AssetTransferSession, LargeBodyReportsInOrderThenGivesTheTotal)
{
    QByteArray large(5 * 1024 * 1024, Qt::Uninitialized);
    // Fills the uninitialised buffer with bytes that depend on their position: i of 0, 1 and 2
    // gives 0, 30 and 61.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) >> 8);
    LoopbackTlsServer server;
    server.setHandler([&](const LoopbackRequest&) {
        LoopbackAnswer answer;
        answer.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/octet-stream"));
        answer.body = large;
        return answer;
    });
    // A scheme in capitals is still https.
    QUrl url = server.url(QStringLiteral("/packs/voice.onnx"));
    url.setScheme(QStringLiteral("HTTPS"));

    Download download;
    const auto outcome = download.run(assetAt(url, large));
    ASSERT_TRUE(outcome) << messageOf(outcome.error()).toStdString();
    // 100 earlier bytes and 5242880 from this asset, 5242980 in all.
    EXPECT_EQ(*outcome, 100 + large.size());
    ASSERT_GE(download.reports.size(), 2);
    // Strictly rising, so a report that repeats the same count fails too.
    for (qsizetype i = 1; i < download.reports.size(); ++i)
        EXPECT_LT(download.reports[i - 1], download.reports[i]);
    EXPECT_EQ(download.reports.last(), 100 + large.size());
    EXPECT_EQ(download.events.last(), u"outcome");
    EXPECT_EQ(download.events.count(u"outcome"), 1);

    ASSERT_EQ(server.requests().size(), 1);
    // The size and digest are those of the plain bytes, so the request must ask for a body without
    // content coding.
    EXPECT_EQ(server.requests().first().header("Accept-Encoding"), "identity");
    // Reads the file back from disk, so the check does not rest on the transfer's own counting.
    auto written =
        SafeDirectory::openRoot(download.dir.path())->digestFile(QStringLiteral("asset.part"), {large.size()});
    ASSERT_TRUE(written.hasValue());
    EXPECT_EQ(written->sha256, sha256(large));
}

TEST(AssetTransferSession, RedirectsOnlyToHttps)
{
    const QByteArray bytes = "weights";
    LoopbackTlsServer server;
    const quint16 port = server.port();
    server.setHandler([&](const LoopbackRequest& request) {
        // The target of both redirects. It serves the right bytes, so the scheme of the redirect
        // alone decides the result.
        if (request.target == "/moved")
            return LoopbackAnswer::json(bytes);
        LoopbackAnswer answer;
        answer.status = 302;
        answer.reason = "Found";
        const QByteArray scheme = request.target == "/to-http" ? "http" : "https";
        answer.headers.append({"Location", scheme + "://127.0.0.1:" + QByteArray::number(port) + "/moved"});
        return answer;
    });

    Download plain;
    EXPECT_EQ(packErrorOf(plain.run(assetAt(server.url(QStringLiteral("/to-http")), bytes))),
              ModelPackError::Kind::immutableRemoteRequired);
    // One request means the redirect was refused and not followed.
    EXPECT_EQ(server.requests().size(), 1);

    Download secure;
    const auto followed = secure.run(assetAt(server.url(QStringLiteral("/to-https")), bytes));
    ASSERT_TRUE(followed) << messageOf(followed.error()).toStdString();
    EXPECT_EQ(*followed, 100 + bytes.size());
    // The server is shared with the first download: one request from there, then the redirect and
    // its target.
    EXPECT_EQ(server.requests().size(), 3);
}

TEST(AssetTransferSession, ServerAnswersThatFail)
{
    const QByteArray bytes = "weights";
    LoopbackTlsServer server;
    server.setHandler([&](const LoopbackRequest& request) {
        // For /long the body is eight bytes where the asset says seven. The 404 answer carries the
        // right bytes, so its status alone makes it fail.
        LoopbackAnswer answer = LoopbackAnswer::json(request.target == "/long" ? bytes + "!" : bytes);
        if (request.target == "/missing")
            answer.status = 404;
        return answer;
    });
    Download missing;
    EXPECT_EQ(packErrorOf(missing.run(assetAt(server.url(QStringLiteral("/missing")), bytes))),
              ModelPackError::Kind::remoteSourceUnavailable);
    Download tooLong;
    EXPECT_EQ(packErrorOf(tooLong.run(assetAt(server.url(QStringLiteral("/long")), bytes))),
              ModelPackError::Kind::unexpectedFileSize);

    // This server presents a certificate for another name. No handler is set, because the
    // connection has to fail in the handshake, before a request is sent.
    LoopbackTlsServer otherName(LoopbackTlsServer::Identity::otherName);
    Download untrusted;
    const auto refused = untrusted.run(assetAt(otherName.url(QStringLiteral("/a")), bytes));
    ASSERT_FALSE(refused);
    // A refused handshake is reported as a network error with its code, not as an error of the
    // pack.
    ASSERT_TRUE(std::holds_alternative<AssetNetworkError>(refused.error()));
    EXPECT_EQ(std::get<AssetNetworkError>(refused.error()).code, QNetworkReply::SslHandshakeFailedError);
}

TEST(AssetTransferSession, CallerCancellationAbortsTheRequest)
{
    LoopbackTlsServer server;
    server.setHandler([](const LoopbackRequest&) {
        LoopbackAnswer answer = LoopbackAnswer::json("weights");
        // Keeps the body back, so the transfer cannot finish by itself and the cancellation is
        // what ends it.
        answer.holdBody = true;
        return answer;
    });
    CancellationToken token;
    Download download;
    const auto outcome = download.run(assetAt(server.url(QStringLiteral("/a")), "weights"), token, [&] {
        // Waits until the server has seen the request. Cancelling sooner could stop the transfer
        // before it connects and leave the abort untested. The transfer holds a copy of the token,
        // and cancelling this one reaches it.
        EXPECT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }, 10s));
        token.cancel();
    });
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(outcome.error()));
}

TEST(AssetTransferSession, AddressIsCheckedBeforeConnecting)
{
    struct Case {
        const char* name;
        // No value means an asset without an address, which is reported differently from an
        // address that is not acceptable.
        std::optional<QUrl> url;
        ModelPackError::Kind expected;
    };
    const Case cases[] = {
        {"no address", std::nullopt, ModelPackError::Kind::remoteSourceUnavailable},
        {"http", QUrl("http://127.0.0.1:9/a"), ModelPackError::Kind::immutableRemoteRequired},
        {"ftp", QUrl("ftp://127.0.0.1:9/a"), ModelPackError::Kind::immutableRemoteRequired},
        {"no host", QUrl("https:///a"), ModelPackError::Kind::immutableRemoteRequired},
        {"user", QUrl("https://user@127.0.0.1:9/a"), ModelPackError::Kind::immutableRemoteRequired},
        {"user and password", QUrl("https://user:pw@127.0.0.1:9/a"), ModelPackError::Kind::immutableRemoteRequired},
    };
    for (const Case& c : cases) {
        ModelPackAsset asset = assetAt(QUrl(), "x");
        asset.remoteUrl = c.url;
        Download download;
        // A network error would give no kind here, so a match means the address itself was the
        // reason.
        EXPECT_EQ(packErrorOf(download.run(asset)), c.expected) << c.name;
        // The address is checked before the destination is created, so a refusal leaves no empty
        // file behind.
        EXPECT_FALSE(download.fileExists()) << c.name;
    }

    // An existing destination is never replaced.
    Download existing;
    // The address used with this file has an acceptable form, so the existing destination is what
    // stops the transfer.
    ASSERT_TRUE(
        SafeDirectory::openRoot(existing.dir.path())->writeFileExclusively(QStringLiteral("asset.part"), "old"));
    const auto outcome = existing.run(assetAt(QUrl("https://127.0.0.1:9/a"), "x"));
    ASSERT_FALSE(outcome);
    ASSERT_TRUE(std::holds_alternative<SafeFileError>(outcome.error()));
    EXPECT_EQ(std::get<SafeFileError>(outcome.error()).kind, SafeFileError::Kind::alreadyExists);
}
