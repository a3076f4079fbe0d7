/*
 * Checks how file paths travel from one launch to a running instance over a local socket. The
 * fixture listens on a socket in a temporary runtime folder; tests then write raw framed bytes to
 * it or start the real desktop executable, and watch the pathsReceived signal. A message is a
 * four-byte big-endian length followed by JSON with a "paths" array, and is answered with "1" or
 * "0". Splitting a long list into messages is tested without a socket.
 */
#include "app/single_instance.h"
#include "library/storage/data_folder_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Must precede socketPath(), whose result has to lie under this runtime folder.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        socketPath = SingleInstance::socketPath(m_data.path());
        ASSERT_TRUE(socketPath.startsWith(m_runtime.path()));
        ASSERT_TRUE(instance.listen(socketPath));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_previousRuntime); }

    // Sends raw bytes and returns the one-byte answer (empty when none came).
    QByteArray exchange(const QByteArray& bytes)
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        EXPECT_TRUE(socket.waitForConnected(2000));
        socket.write(bytes);
        // The listening instance lives in this same thread, so the wait below has to run the event
        // loop for it to read and answer.
        socket.flush();
        (void)QTest::qWaitFor(
            [&] { return socket.bytesAvailable() > 0 || socket.state() != QLocalSocket::ConnectedState; }, 5000);
        return socket.readAll();
    }

    // A negative declaredLength writes the body's real size: for the single path "/a.pdf" the body
    // is 20 bytes and the header 00 00 00 14. Any other value lets the header disagree with the
    // body.
    static QByteArray message(const QJsonArray& paths, qint64 declaredLength = -1)
    {
        const QByteArray body = QJsonDocument(QJsonObject{{"paths", paths}}).toJson(QJsonDocument::Compact);
        QByteArray header(4, '\0');
        qToBigEndian(quint32(declaredLength < 0 ? body.size() : declaredLength), header.data());
        return header + body;
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_data;
    QByteArray m_previousRuntime;
    QString socketPath;
    // Declared last, so it is destroyed before the temporary folders that hold its socket.
    SingleInstance instance;
};

TEST_F(SingleInstanceTest, TheSocketIsTheUsersOnly)
{
    const QFileInfo socket(socketPath);
    EXPECT_TRUE(socket.exists());
    EXPECT_EQ(
        socket.permissions()
            & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
        QFileDevice::Permissions());
    // Another spelling of the same data folder must lead to the same socket.
    EXPECT_EQ(SingleInstance::socketPath(m_data.path() + QStringLiteral("/.")), socketPath);
}

TEST_F(SingleInstanceTest, ASecondProcessForwardsItsTwoPathsAndExitsZero)
{
    // The running owner holds the library's lock: only then does a launch hand its files over.
    auto lock = DataFolderLock::tryAcquire(m_data.path());
    ASSERT_TRUE(bool(lock));
    QSignalSpy received(&instance, &SingleInstance::pathsReceived);
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUMAVOCE_DATA_DIR"), m_data.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Were the hand-over to fail, the launch would open a library: never the user's settings.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_data.filePath(QStringLiteral("config")));
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(m_data.path());
    second.start(QStringLiteral(LUMAVOCE_DESKTOP_EXECUTABLE),
                 {QStringLiteral("one.pdf"), QStringLiteral("/books/two.epub")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 20000));
    // waitForFinished() returns false for a process that has already ended, hence the state check
    // first.
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    // Relative command-line paths are made absolute before they are sent.
    EXPECT_EQ(
        received.at(0).at(0).toStringList(),
        (QStringList{QDir(m_data.path()).filePath(QStringLiteral("one.pdf")), QStringLiteral("/books/two.epub")}));
}

TEST_F(SingleInstanceTest, RefusesRelativePathsOversizedAndMalformedMessages)
{
    QSignalSpy received(&instance, &SingleInstance::pathsReceived);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The oversized case only declares too many bytes, so the refusal must come from the header
    // alone. In the last case the trailing space brings the body to the declared 12 bytes, leaving
    // the non-array value as the reason to refuse.
    const Case cases[] = {
        {"relative path", message({"/books/a.pdf", "b.pdf"})},
        {"oversized", message({"/a.pdf"}, SingleInstance::maximumMessageBytes + 1)},
        {"not json", QByteArray::fromHex("00000003") + "abc"},
        {"not a list", QByteArray::fromHex("0000000c") + R"({"paths":1})" + " "},
    };
    for (const Case& item : cases)
        EXPECT_EQ(exchange(item.bytes), "0") << item.name;
    EXPECT_EQ(exchange(message({"/books/a.pdf"})), "1");
    // One signal in total shows that a refused message delivers nothing, not even the valid path
    // beside a relative one.
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{"/books/a.pdf"});
}

TEST(SingleInstanceMessagesTest, SplitsLongListsIntoMessagesWithinTheLimit)
{
    QStringList paths;
    // About 124,000 characters of paths in all.
    for (int i = 0; i < 400; ++i)
        paths << QStringLiteral("/books/") + QString(300, u'x') + QString::number(i);
    const QList<QByteArray> messages = SingleInstance::messagesFor(paths);
    EXPECT_GT(messages.size(), 1);
    QStringList carried;
    for (const QByteArray& bytes : messages) {
        EXPECT_LE(bytes.size() - 4, SingleInstance::maximumMessageBytes);
        const auto array = QJsonDocument::fromJson(bytes.mid(4)).object().value("paths").toArray();
        for (const auto& value : array)
            carried << value.toString();
    }
    // Joined in order, the messages lose, repeat and reorder nothing.
    EXPECT_EQ(carried, paths);
    EXPECT_EQ(SingleInstance::messagesFor({}).size(), 1);
}

} // namespace
} // namespace lumavoce
