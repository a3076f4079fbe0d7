#include "speech/mandarin/mandarin_installed_assets.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lumavoce {
namespace {

// Wherever the cancellation lands (before the read, between its pieces or after it), the load ends
// with the cancellation error instead of the bytes. Stopping between pieces is the safe read's own
// behaviour, tested with it.
TEST(MandarinInstalledAssets, ACancelledReadEndsWithTheCancellationError)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    constexpr qint64 size = 96 * 1024 * 1024;
    QFile file(temporary.filePath(mandarinResourceFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size)); // sparse: no disk is used
    file.close();
    auto folder = SafeDirectory::openRoot(temporary.path());
    ASSERT_TRUE(folder);

    CancellationToken token;
    std::atomic<bool> started = false;
    std::optional<Result<QByteArray, EngineError>> result;
    std::thread reader([&] {
        started = true;
        result = MandarinInstalledAssets::readFile(mandarinResourceFileName, size, *folder, token);
    });
    while (!started)
        std::this_thread::yield();
    token.cancel();
    reader.join();
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().is<CancellationError>());
}

} // namespace
} // namespace lumavoce
