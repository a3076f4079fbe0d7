/*
 * Calls the transfer's network callbacks by hand, without a network, so that each order of
 * response, data, redirect and completion can be tried exactly. ScriptedTransfer creates the
 * destination file, plays a list of steps, compares each answer with the expected one, and waits
 * for the outcome. A table then checks the outcome as text together with the bytes left in the
 * file. The rule behind many rows is that the first failure is kept: a later completion, even a
 * cancellation, does not replace it.
 */
#include "packs/download/bounded_model_asset_transfer.h"

#include "support/bounded_wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>

using namespace lumavoce;
using namespace lumavoce::testing;
using namespace std::chrono_literals;

namespace {

using Transfer = BoundedModelAssetTransfer;

QString sha256Hex(const QByteArray& bytes)
{
    return hexDigest(sha256(bytes));
}

// Ten bytes, the size the scripted limits are built around: nine is too short and eleven too long.
const QByteArray body = "0123456789";
const QString assetPath = QStringLiteral("Models/voice.onnx");

// One callback to play. The kind decides which fields are read: status and length for a response,
// bytes for data, target for a redirect, error for a completion.
struct Step {
    enum class Kind { response, data, redirect, complete } kind;
    // No value stands for a response that has no HTTP status.
    std::optional<int> status = 200;
    // -1 means the response declared no length.
    qint64 length = -1;
    QByteArray bytes;
    QString target;
    std::optional<AssetTransferError> error;
    bool allowed = true; // what the step is expected to answer
};

Step response(std::optional<int> status, qint64 length = -1, bool allowed = true)
{
    return {Step::Kind::response, status, length, {}, {}, {}, allowed};
}
Step data(QByteArray bytes, bool allowed = true)
{
    return {Step::Kind::data, {}, -1, std::move(bytes), {}, {}, allowed};
}
Step redirect(QString target, bool allowed)
{
    return {Step::Kind::redirect, {}, -1, {}, std::move(target), {}, allowed};
}
// A completion has no answer to compare, so it is marked as allowed, matching the value the
// playing loop starts from.
Step complete(std::optional<AssetTransferError> error = std::nullopt)
{
    return {Step::Kind::complete, {}, -1, {}, {}, std::move(error), true};
}

// Turns an outcome into a short text, so that one table column can hold successes and the
// different error types.
QString describe(const Transfer::Outcome& outcome)
{
    if (outcome)
        return QStringLiteral("total %1").arg(*outcome);
    return std::visit(
        [](const auto& error) -> QString {
            using Error = std::decay_t<decltype(error)>;
            if constexpr (std::is_same_v<Error, ModelPackError>) {
                // Indexed by the value of the kind, so the order must follow the enumeration. A
                // new kind needs its name here, or the index runs past the end.
                const QString kinds[] = {"invalidManifest",
                                         "unsafeRelativePath",
                                         "missingSourceAsset",
                                         "symbolicLinkNotAllowed",
                                         "unexpectedFileSize",
                                         "checksumMismatch",
                                         "immutableRemoteRequired",
                                         "remoteSourceUnavailable",
                                         "rightsNotApproved",
                                         "receiptMismatch",
                                         "notInstalled"};
                EXPECT_EQ(error.detail, assetPath) << "a transfer's pack error names its asset";
                return kinds[int(error.kind)];
            } else if constexpr (std::is_same_v<Error, CancellationError>) {
                return QStringLiteral("cancelled");
            } else if constexpr (std::is_same_v<Error, AssetNetworkError>) {
                return QStringLiteral("network");
            } else {
                // Takes the error types not named above. A new type in the variant would also be
                // described as a file error until it gets its own branch.
                return QStringLiteral("file");
            }
        },
        outcome.error());
}

// One transfer over a new file in a temporary folder, driven step by step on this thread.
struct ScriptedTransfer {
    QTemporaryDir dir;
    QObject context;
    QList<ModelPackProgress> reports;
    QList<Transfer::Outcome> outcomes;
    QStringList events;

    // With the defaults, 1000 bytes came before and the asset adds ten, while the pack total is
    // 1005. A good run therefore ends with an outcome of 1010 but a progress report capped at
    // 1005.
    ScriptedTransfer(const QList<Step>& steps, const QString& digest, qint64 byteCount = body.size(),
                     qint64 totalBytes = 1005)
    {
        auto root = SafeDirectory::openRoot(dir.path());
        // The destination is created here and handed over open, so this harness does not test
        // address or destination checks.
        auto file = root->createFileExclusively(QStringLiteral("asset.part"));
        EXPECT_TRUE(file.hasValue());
        const ModelPackAsset asset{assetPath, byteCount, digest, QUrl(QStringLiteral("https://packs.example.org/a"))};
        // Local to the constructor, so the transfer is gone once the script has been played and
        // the wait is over. The callbacks hold this object's address, so it must stay where it was
        // built.
        Transfer transfer(
            std::move(*file), asset, 1000, totalBytes, &context,
            [this](const ModelPackProgress& progress) {
                reports.append(progress);
                events.append(QStringLiteral("progress"));
            },
            [this](Transfer::Outcome outcome) {
                outcomes.append(std::move(outcome));
                events.append(QStringLiteral("outcome"));
            });
        for (const Step& step : steps) {
            bool allowed = true;
            switch (step.kind) {
            case Step::Kind::response:
                allowed = transfer.didReceiveResponse({step.status, step.length}) == Transfer::Disposition::allow;
                break;
            case Step::Kind::data:
                allowed = transfer.didReceiveData(step.bytes) == Transfer::Disposition::allow;
                break;
            case Step::Kind::redirect:
                allowed = transfer.willPerformRedirection(QUrl(step.target));
                break;
            case Step::Kind::complete:
                transfer.didComplete(step.error);
                break;
            }
            EXPECT_EQ(allowed, step.allowed) << "step " << int(step.kind);
        }
        // The outcome need not arrive inside didComplete(), so the event loop has to turn before
        // it is read.
        EXPECT_TRUE(waitUntil([&] { return !outcomes.isEmpty(); }, 5s));
        spinEventLoop(20ms); // a second outcome, if any, would arrive now
    }

    QByteArray written() const
    {
        auto root = SafeDirectory::openRoot(dir.path());
        auto contents = root->readFile(QStringLiteral("asset.part"), {1 << 20});
        // The marker differs from the contents the tests expect, so an unreadable file cannot pass
        // as an empty one.
        return contents ? contents->bytes : QByteArray("<unreadable>");
    }
};

// Has to stay below body: variables of one source file are initialised in the order they are
// defined, and this one reads the other.
const QString digest = sha256Hex(body);

} // namespace

TEST(BoundedModelAssetTransfer, ScriptedResponses)
{
    const QString upperDigest = digest.toUpper();
    const AssetTransferError cancelled = CancellationError{};
    const AssetTransferError dropped = AssetNetworkError{QNetworkReply::RemoteHostClosedError, "closed"};
    struct Case {
        const char* name;
        QList<Step> steps;
        QString expected;
        // What the file must hold afterwards, also after a failure: the pieces accepted before it
        // stay.
        QByteArray file;
        QString pin = digest;
    };
    // In "one byte more", five bytes are written and the next six would make eleven, so the whole
    // second piece is refused and five remain. In "pieces after a failure", eleven bytes come at
    // once and nothing is written, and a later small piece is refused too. The 404 row completes
    // without an error and still fails. Data before a response is refused, but is not itself
    // recorded as the failure: the cancellation that follows becomes the outcome.
    const Case cases[] = {
        {"no declared length", {response(200), data("01234"), data("56789"), complete()}, "total 1010", body},
        {"exact declared length", {response(200, 10), data(body), complete()}, "total 1010", body},
        {"206 is a success", {response(206, 10), data(body), complete()}, "total 1010", body},
        {"one byte more",
         {response(200), data("01234"), data("567890", false), complete(cancelled)},
         "unexpectedFileSize",
         "01234"},
        {"declared one byte more", {response(200, 11, false), complete(cancelled)}, "unexpectedFileSize", ""},
        {"one byte less", {response(200), data("012345678"), complete()}, "unexpectedFileSize", "012345678"},
        {"304", {response(304, -1, false), complete(cancelled)}, "remoteSourceUnavailable", ""},
        {"404", {response(404, 10, false), data(body, false), complete()}, "remoteSourceUnavailable", ""},
        {"not HTTP", {response(std::nullopt, -1, false), complete(cancelled)}, "remoteSourceUnavailable", ""},
        {"redirect to http",
         {redirect("http://packs.example.org/a", false), response(302, -1, false), complete(cancelled)},
         "immutableRemoteRequired",
         ""},
        {"redirect with a user",
         {redirect("https://user@packs.example.org/a", false), response(301, -1, false), complete()},
         "immutableRemoteRequired",
         ""},
        {"redirect with a password",
         {redirect("https://:secret@packs.example.org/a", false), complete(cancelled)},
         "immutableRemoteRequired",
         ""},
        {"redirect without a host",
         {redirect("https:///a", false), complete(cancelled)},
         "immutableRemoteRequired",
         ""},
        {"redirect in capitals",
         {redirect("HTTPS://mirror.example.org/a", true), response(200, 10), data(body), complete()},
         "total 1010",
         body},
        {"pin in capitals", {response(200), data(body), complete()}, "checksumMismatch", body, upperDigest},
        {"other bytes", {response(200), data("9876543210"), complete()}, "checksumMismatch", "9876543210"},
        {"cancelled from outside", {response(200), data("0123"), complete(cancelled)}, "cancelled", "0123"},
        {"connection dropped", {response(200), data("0123"), complete(dropped)}, "network", "0123"},
        {"no response", {complete()}, "remoteSourceUnavailable", ""},
        {"body before any response", {data(body, false), complete(cancelled)}, "cancelled", ""},
        {"pieces after a failure",
         {response(200), data("01234567890", false), data("01", false), complete(cancelled)},
         "unexpectedFileSize",
         ""},
        {"second completion", {response(200), data(body), complete(), complete(cancelled)}, "total 1010", body},
    };
    for (const Case& c : cases) {
        ScriptedTransfer run(c.steps, c.pin);
        // Exactly one outcome, also where a script completes twice or goes on after a failure.
        ASSERT_EQ(run.outcomes.size(), 1) << c.name;
        EXPECT_EQ(describe(run.outcomes.first()), c.expected) << c.name;
        EXPECT_EQ(run.written(), c.file) << c.name;
        EXPECT_EQ(run.events.last(), u"outcome") << c.name;
    }
}

TEST(BoundedModelAssetTransfer, ProgressEveryStepAndAtTheLastByteThenTheOutcome)
{
    QByteArray large(650000, 'p');
    QList<Step> steps{response(200, large.size())};
    // Six pieces of 100000 bytes and a last one of 50000, as mid() stops at the end of the data.
    for (qsizetype offset = 0; offset < large.size(); offset += 100000)
        steps.append(data(large.mid(offset, 100000)));
    steps.append(complete());

    // The pack is 1,640,000 bytes; 1,000 came before this asset.
    ScriptedTransfer run(steps, sha256Hex(large), large.size(), 1640000);
    QList<qint64> completed;
    for (const ModelPackProgress& progress : run.reports) {
        EXPECT_EQ(progress.phase, ModelPackProgressPhase::downloading);
        EXPECT_EQ(progress.totalBytes, 1640000);
        EXPECT_EQ(progress.currentAsset, assetPath);
        completed.append(progress.completedBytes);
    }
    // Reports come after the third and sixth pieces and at the last byte, not for each piece. The
    // counts include the 1000 bytes before this asset: 300000, 600000 and 650000 become 301000,
    // 601000 and 651000.
    EXPECT_EQ(completed, QList<qint64>({301000, 601000, 651000}));
    EXPECT_EQ(run.events, QStringList({"progress", "progress", "progress", "outcome"}));
    ASSERT_TRUE(run.outcomes.first());
    EXPECT_EQ(*run.outcomes.first(), 651000);

    // The last report never passes the pack's total.
    ScriptedTransfer capped({response(200), data(body), complete()}, digest, body.size(), 1005);
    ASSERT_EQ(capped.reports.size(), 1);
    EXPECT_EQ(capped.reports.first().completedBytes, 1005);
}

TEST(BoundedModelAssetTransfer, FailedWriteIsTheOutcomeAndStopsWriting)
{
    // A file size limit of five bytes makes the second piece's write fail (EFBIG, with the signal
    // that would end the process ignored) for as long as this scope lasts.
    struct FileSizeLimit {
        rlimit saved{};
        void (*handler)(int) = nullptr;
        FileSizeLimit()
        {
            ::getrlimit(RLIMIT_FSIZE, &saved);
            // Ignored before the limit is lowered, because the default action of SIGXFSZ ends the
            // process.
            handler = ::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            // Only the soft limit changes. The hard limit stays as it was, so the destructor can
            // raise the soft one again without special rights.
            limited.rlim_cur = 5;
            ::setrlimit(RLIMIT_FSIZE, &limited);
        }
        // Undoes the steps in reverse order, so the signal is still ignored while the small limit
        // is in force.
        ~FileSizeLimit()
        {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            ::signal(SIGXFSZ, handler);
        }
    };
    const AssetTransferError cancelled = CancellationError{};
    // Filled by emplace, because the object has a QObject member and cannot be moved. Being
    // outside the inner scope, it can be inspected after the limit is lifted.
    std::optional<ScriptedTransfer> run;
    {
        // The limit holds for files written by the whole process, so it covers just the playing of
        // the script, not the checks and their output.
        FileSizeLimit limit;
        run.emplace(
            QList<Step>{response(200), data("01234"), data("56789", false), data("x", false), complete(cancelled)},
            digest);
    }
    ASSERT_EQ(run->outcomes.size(), 1);
    // The failed write is kept as the outcome, although the script completes with a cancellation.
    EXPECT_EQ(describe(run->outcomes.first()), u"file");
    // The first piece reaches exactly five bytes and fits. The second fails and the third is
    // refused without being written.
    EXPECT_EQ(run->written(), "01234");
}
