/*
 * Tests small helpers for file system calls: splitting a relative path into plain components,
 * joining paths, and repeating an interrupted call. The path tests are tables that run two related
 * functions on the same input, to show where they agree or differ. The retry test uses lambdas
 * that set errno in place of real system calls.
 */
#include "foundation/posix_calls.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(PosixCalls, RefusesEveryRelativePathThatCouldLeaveItsFolder)
{
    struct Case {
        QString relative;
        std::optional<QStringList> components;
    };
    // Only whole components of "." or ".." are refused, so ".hidden" and "..name" pass. "a//b" and
    // "a/" fail because they contain an empty component. A null character is refused since a C
    // string would end there and name "a" instead.
    const Case cases[] = {
        {QStringLiteral("book.epub"), QStringList{QStringLiteral("book.epub")}},
        {QStringLiteral("a/b/c"), QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral(".hidden/..name"), QStringList{QStringLiteral(".hidden"), QStringLiteral("..name")}},
        {QString(), std::nullopt},
        {QStringLiteral("/etc/passwd"), std::nullopt},
        {QStringLiteral("../escape"), std::nullopt},
        {QStringLiteral("a/../../escape"), std::nullopt},
        {QStringLiteral("./a"), std::nullopt},
        {QStringLiteral("a//b"), std::nullopt},
        {QStringLiteral("a/"), std::nullopt},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posix::plainComponents(c.relative), c.components) << c.relative.toStdString();
        // The yes-or-no form must agree with the splitting one.
        EXPECT_EQ(posix::isPlainRelativePath(c.relative), c.components.has_value()) << c.relative.toStdString();
    }
}

TEST(PosixCalls, JoinsWithOneSlashAndDiffersOnlyOnAnEmptySide)
{
    struct Case {
        QString folder;
        QString relative;
        QString joined;
        QString child;
    };
    // The last two rows set the functions apart: with one side empty, joinedPath returns the other
    // side unchanged, while childPath still puts in the slash.
    const Case cases[] = {
        {QStringLiteral("/books"), QStringLiteral("a.pdf"), QStringLiteral("/books/a.pdf"),
         QStringLiteral("/books/a.pdf")},
        {QStringLiteral("/books/"), QStringLiteral("a/b.pdf"), QStringLiteral("/books/a/b.pdf"),
         QStringLiteral("/books/a/b.pdf")},
        {QStringLiteral("/"), QStringLiteral("a"), QStringLiteral("/a"), QStringLiteral("/a")},
        {QStringLiteral("/books"), QString(), QStringLiteral("/books"), QStringLiteral("/books/")},
        {QString(), QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("/a")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posix::joinedPath(c.folder, c.relative), c.joined)
            << c.folder.toStdString() << " + " << c.relative.toStdString();
        EXPECT_EQ(posix::childPath(c.folder, c.relative), c.child)
            << c.folder.toStdString() << " + " << c.relative.toStdString();
    }
}

TEST(PosixCalls, RetriesOnlyWhatASignalInterrupted)
{
    int calls = 0;
    const int interrupted = posix::retrying([&] {
        // Calls 1 and 2 fail with EINTR and the third returns 7, so the count ends at 3.
        errno = ++calls < 3 ? EINTR : 0;
        return calls < 3 ? -1 : 7;
    });
    EXPECT_EQ(interrupted, 7);
    EXPECT_EQ(calls, 3);

    calls = 0;
    const int failed = posix::retrying([&] {
        ++calls;
        // Any error but EINTR must come back after one call; repeating it here would loop forever.
        errno = ENOENT;
        return -1;
    });
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace lumavoce
