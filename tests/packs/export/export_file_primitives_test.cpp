/*
 * Tests the file steps under a pack export on real temporary files: opening a source without
 * following links, copying it against its pinned size and digest, making and removing a private
 * workspace, and checking a finished archive. Control follows the order an export needs: a folder
 * is opened, a file is opened beneath it, and that open file is handed to the copy. Most tests are
 * tables whose rows spoil one thing, then check both the error and the files that had to survive.
 * In the copy and archive tables a fresh Folders keeps the rows apart.
 */
#include "foundation/digest.h"
#include "foundation/safe_file.h"
#include "pack_fixture.h"
#include "packs/export/export_file_primitives.h"
#include "packs/export/export_workspace.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

constexpr auto unsafe = OptionalPackExportError::unsafeFile;
constexpr auto changed = OptionalPackExportError::changedAsset;
constexpr auto archive = OptionalPackExportError::archiveFailed;

// Callers take constData() from the returned temporary inside the same expression. Keeping that
// pointer past the statement would leave it dangling.
QByteArray local(const QString& path)
{
    return QFile::encodeName(path);
}

// Uses lstat, so a link reports its own mode and not that of its target. The mask 07777 keeps the
// setuid, setgid and sticky bits, so a stray one breaks a comparison with 0600. A missing path
// gives -1, which matches no real mode.
int modeOf(const QString& path)
{
    struct stat info { };
    return ::lstat(local(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The failure is a variant, and get_if gives null when it holds another alternative such as a
// cancellation. A failure of the wrong kind therefore reads as false instead of throwing.
bool isError(const ExportFailure& failure, OptionalPackExportError expected)
{
    const auto* own = std::get_if<OptionalPackExportError>(&failure);
    return own && *own == expected;
}

// The member order matters: source and target are built from temporary, so it has to be declared
// before them. Its destructor deletes the whole tree at the end of a test or table row.
struct Folders {
    QTemporaryDir temporary;
    QString source = temporary.path() + "/source";
    QString target = temporary.path() + "/target";
    Folders()
    {
        QDir().mkpath(source + "/Models");
        QDir().mkpath(target);
    }
    // Dereferences the result without checking it, so the path must be a folder that already
    // exists and can be opened.
    SafeDirectory open(const QString& path) const { return std::move(*SafeDirectory::openRoot(path)); }
};

TEST(ExportFilePrimitives, OpeningRefusesEveryLinkOnTheWay)
{
    Folders folders;
    writeBytes(folders.source + "/Models/real.bin", "bytes");
    // The outside folder holds a real file of the same name, so Linked/real.bin would resolve if
    // links were followed. The refusal then comes from the link and not from a missing file.
    QDir().mkpath(folders.temporary.path() + "/elsewhere");
    writeBytes(folders.temporary.path() + "/elsewhere/real.bin", "bytes");
    ASSERT_TRUE(QFile::link(folders.temporary.path() + "/elsewhere", folders.source + "/Linked"));
    ASSERT_TRUE(QFile::link(folders.source + "/Models/real.bin", folders.source + "/Models/link.bin"));
    const SafeDirectory root = folders.open(folders.source);
    EXPECT_TRUE(openPackFileNoFollow(root, "Models/real.bin"));
    // The first two paths put a link in the middle and at the end. The missing file gives the same
    // unsafeFile error, so callers cannot tell absence from a link by the code.
    for (const char* path : {"Linked/real.bin", "Models/link.bin", "Models/missing.bin", "Models"}) {
        SCOPED_TRACE(path);
        auto opened = openPackFileNoFollow(root, path);
        // A folder opens, but is refused by the copy as not regular.
        if (QString(path) == "Models")
            continue;
        ASSERT_FALSE(opened);
        EXPECT_TRUE(isError(opened.error(), unsafe));
    }
}

TEST(ExportFilePrimitives, VerifiedCopy)
{
    // The length is 2097162 bytes, ten past two mebibytes, so it is not a round multiple of a
    // power-of-two buffer.
    const QByteArray bytes = generatedBytes(2 * 1048576 + 10, 3);
    struct Case {
        const char* name;
        // May alter the folders or the asset record. Changing the record makes the pin disagree
        // with a file that is itself intact.
        std::function<void(Folders&, ModelPackAsset&)> prepare; // before opening
        std::function<void(const QString& sourcePath, qint64 copied)> duringCopy;
        // An empty value means the copy has to succeed.
        std::optional<OptionalPackExportError> expected;
    };
    const QString sourceName = "Models/a.bin";
    const std::vector<Case> cases{
        {"clean copy", {}, {}, std::nullopt},
        {"second hard link",
         [](Folders& f, ModelPackAsset&) {
             // The file now has two names and a link count of 2, while its bytes still match the
             // pin. The refusal can therefore rest on the link count alone.
             ASSERT_EQ(::link(local(f.source + "/Models/a.bin"), local(f.source + "/Models/b.bin")), 0);
         },
         {},
         unsafe},
        {"size differs from the pin", [](Folders&, ModelPackAsset& a) { a.byteCount -= 1; }, {}, unsafe},
        {"appended during the copy",
         {},
         [](const QString& path, qint64) {
             // The QFile is local, so it is flushed and closed when the callback returns, and the
             // extra byte is in the file before the copy goes on.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("x");
         },
         changed},
        {"rewritten with the same length during the copy",
         {},
         [](const QString& path, qint64) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Overwrites the last byte in place, at offset 2097161. The length stays 2097162, so
             // comparing sizes would not reveal the change.
             file.seek(file.size() - 1);
             file.write("!");
         },
         changed},
        {"wrong digest", [](Folders&, ModelPackAsset& a) { a.sha256 = QString(64, u'a'); }, {}, changed},
        {"destination exists as a file",
         [](Folders& f, ModelPackAsset&) { writeBytes(f.target + "/copy.bin", "keep"); },
         {},
         unsafe},
        {"destination exists as a link",
         [](Folders& f, ModelPackAsset&) {
             // The link's target lies outside both folders. A copy that followed the link would
             // overwrite it, which the check at the end of the loop would show.
             writeBytes(f.temporary.path() + "/outside.bin", "keep");
             ASSERT_TRUE(QFile::link(f.temporary.path() + "/outside.bin", f.target + "/copy.bin"));
         },
         {},
         unsafe},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Folders folders;
        writeBytes(folders.source + "/" + sourceName, bytes);
        // Starts as a correct pin for the file just written; a row's prepare step may then falsify
        // its size or digest.
        ModelPackAsset asset{sourceName, bytes.size(), hexDigest(sha256(bytes)), std::nullopt};
        if (row.prepare)
            row.prepare(folders, asset);
        // Has to be read after prepare, which creates the destination in two rows, and before the
        // copy, which might damage it.
        const QByteArray before = readBytes(folders.target + "/copy.bin");
        const SafeDirectory root = folders.open(folders.source);
        const SafeDirectory target = folders.open(folders.target);
        // Opening succeeds in all rows, including the one with a second hard link. The refusals
        // tested here come from the copy, not from the open.
        auto source = openPackFileNoFollow(root, sourceName);
        ASSERT_TRUE(source);
        bool touched = false;
        auto outcome =
            copyVerifiedAsset(std::move(*source), target, "copy.bin", asset, ExportCancellation(), [&](qint64 copied) {
                // The flag limits the interference to the first progress report. Without it the
                // append row would add another byte at each report.
                if (row.duringCopy && !touched) {
                    touched = true;
                    row.duringCopy(folders.source + "/" + sourceName, copied);
                }
            });
        if (!row.expected) {
            ASSERT_TRUE(outcome);
            EXPECT_EQ(readBytes(folders.target + "/copy.bin"), bytes);
            // Owner read and write with no other bits, so the copy is closed to other users.
            EXPECT_EQ(modeOf(folders.target + "/copy.bin"), 0600);
            continue;
        }
        ASSERT_FALSE(outcome);
        EXPECT_TRUE(isError(outcome.error(), *row.expected));
        // Nothing was overwritten, nothing followed; a refused source left no copy behind.
        if (*row.expected == unsafe) {
            EXPECT_EQ(readBytes(folders.target + "/copy.bin"), before);
        }
        if (QFileInfo::exists(folders.temporary.path() + "/outside.bin")) {
            EXPECT_EQ(readBytes(folders.temporary.path() + "/outside.bin"), "keep");
        }
    }
}

// The cancel runs on a second thread but is joined inside the progress callback. It is therefore
// complete before the copy resumes, and the result does not depend on timing.
TEST(ExportFilePrimitives, CancelFromAnotherThreadStopsWithinOnePiece)
{
    Folders folders;
    const QByteArray bytes = generatedBytes(5 * 1048576, 4);
    writeBytes(folders.source + "/a.bin", bytes);
    const ModelPackAsset asset{"a.bin", bytes.size(), hexDigest(sha256(bytes)), std::nullopt};
    const ExportCancellation cancellation;
    int pieces = 0;
    const SafeDirectory target = folders.open(folders.target);
    // The source folder handle is a temporary that is gone after this statement, so the opened
    // file has to work without its folder staying open.
    auto source = openPackFileNoFollow(folders.open(folders.source), "a.bin");
    ASSERT_TRUE(source);
    auto outcome = copyVerifiedAsset(std::move(*source), target, "copy.bin", asset, cancellation, [&](qint64) {
        if (++pieces == 1)
            std::thread([&] { cancellation.cancel(); }).join();
    });
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(outcome.error()));
    // A second report would mean that the copy went on to another piece after the cancel.
    EXPECT_EQ(pieces, 1);
    EXPECT_TRUE(cancellation.task().isCancelled());
}

TEST(ExportFilePrimitives, WorkspaceIsPrivateAndRemovedOnlyWhileItIsTheSame)
{
    EXPECT_TRUE(
        defaultExportWorkspaceParent().startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    EXPECT_TRUE(defaultExportWorkspaceParent().endsWith("/PackExports"));

    QTemporaryDir temporary;
    const QString parent = temporary.path() + "/cache/PackExports";
    // The two workspaces are made under opposite masks. With 0 nothing is stripped from a
    // requested mode, while 0277 would turn a request for 0700 into 0500. Getting 0700 both times
    // shows that the result does not depend on the mask. The mask belongs to the whole process, so
    // it is restored before the first assertion that could leave the test early.
    const mode_t previous = ::umask(0);
    auto made = makeExportWorkspace(parent);
    ::umask(0277);
    auto second = makeExportWorkspace(parent);
    ::umask(previous);
    ASSERT_TRUE(made && second);
    EXPECT_EQ(modeOf(parent), 0700);
    EXPECT_EQ(modeOf(made->root), 0700);
    EXPECT_EQ(modeOf(second->root), 0700);
    const QString name = QFileInfo(made->root).fileName();
    EXPECT_TRUE(name.startsWith("Lumavoce-Pack-Export-"));
    // The prefix is 21 characters long, counting its three hyphens, and 36 more follow it.
    EXPECT_EQ(name.size(), 21 + 36);
    // Upper-cases the whole name and then puts the prefix back. The result equals the name only if
    // the rest holds no lower-case letters.
    EXPECT_EQ(name, name.toUpper().replace("LUMAVOCE-PACK-EXPORT-", "Lumavoce-Pack-Export-"));
    // The workspace path has the links in its parent resolved, so the comparison needs the
    // canonical form of the parent.
    EXPECT_EQ(QFileInfo(made->root).absolutePath(), QFileInfo(parent).canonicalFilePath());

    struct Case {
        const char* name;
        std::function<QString(const ExportWorkspace&)> swap; // returns a path that must survive
    };
    const QString outside = temporary.path() + "/outside";
    const std::vector<Case> cases{
        {"moved away",
         [](const ExportWorkspace& w) {
             // The workspace path is now empty, and its folder lives on under another name that
             // removal must not go looking for.
             QDir().rename(w.root, w.root + "-moved");
             return w.root + "-moved/keep.txt";
         }},
        {"replaced by another folder",
         [](const ExportWorkspace& w) {
             QDir().rename(w.root, w.root + "-old");
             // The rename freed the old path, so this write puts a different folder there under
             // the same name. Removal has to tell the two apart by more than the path.
             writeBytes(w.root + "/keep.txt", "keep");
             return w.root + "/keep.txt";
         }},
        {"replaced by a link",
         [&](const ExportWorkspace& w) {
             QDir(w.root).removeRecursively();
             writeBytes(outside + "/keep.txt", "keep");
             QFile::link(outside, w.root);
             return outside + "/keep.txt";
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto workspace = makeExportWorkspace(parent);
        ASSERT_TRUE(workspace);
        writeBytes(workspace->root + "/keep.txt", "keep");
        // The swap works on the path while the workspace value stays as it was made, which is how
        // a caller would hold it.
        const QString survivor = row.swap(*workspace);
        removeExportWorkspace(*workspace);
        EXPECT_EQ(readBytes(survivor), "keep");
    }

    // A link inside to an outside folder: the workspace goes, the outside folder stays whole.
    writeBytes(outside + "/inside/keep.txt", "keep");
    auto workspace = makeExportWorkspace(parent);
    ASSERT_TRUE(workspace);
    // The file sits two folders deep, so removal has to descend, and on the way it meets the link
    // placed beside Models.
    writeBytes(workspace->root + "/Pack/Models/a.bin", "a");
    ASSERT_TRUE(QFile::link(outside + "/inside", workspace->root + "/Pack/Outside"));
    removeExportWorkspace(*workspace);
    EXPECT_FALSE(QFileInfo::exists(workspace->root));
    EXPECT_EQ(readBytes(outside + "/inside/keep.txt"), "keep");
}

TEST(ExportFilePrimitives, ArchiveCheck)
{
    // These four bytes are the signature of a local file header, with which a ZIP that has entries
    // normally begins.
    const QByteArray header("PK\x03\x04", 4);
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 limit;
        bool accepted;
    };
    // The rows pin both bounds. With the header, 4 + 18 = 22 bytes is too short and 4 + 19 = 23 is
    // enough. The limit is inclusive: 4 + 99 = 103 passes at 103, while 4 + 100 = 104 does not.
    const std::vector<Case> cases{
        {"22 bytes with the header", header + QByteArray(18, 'x'), 1000, false},
        {"23 bytes with the header", header + QByteArray(19, 'x'), 1000, true},
        {"23 bytes without the header", QByteArray("PK\x05\x06", 4) + QByteArray(19, 'x'), 1000, false},
        {"over the limit", header + QByteArray(100, 'x'), 103, false},
        {"at the limit", header + QByteArray(99, 'x'), 103, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Folders folders;
        writeBytes(folders.target + "/pack.zip", row.bytes);
        const auto checked = checkExportArchive(folders.open(folders.target), "pack.zip", row.limit);
        EXPECT_EQ(bool(checked), row.accepted);
        if (!checked) {
            EXPECT_TRUE(isError(checked.error(), archive));
        }
    }
    Folders folders;
    // At 44 bytes, with the right header and under the limit of 1000, this content would pass. The
    // two linked names can therefore fail only for being links.
    writeBytes(folders.source + "/pack.zip", header + QByteArray(40, 'x'));
    ASSERT_TRUE(QFile::link(folders.source + "/pack.zip", folders.target + "/linked.zip"));
    ASSERT_EQ(::link(local(folders.source + "/pack.zip"), local(folders.target + "/hard.zip")), 0);
    for (const char* name : {"linked.zip", "hard.zip", "missing.zip"})
        EXPECT_FALSE(checkExportArchive(folders.open(folders.target), name, 1000)) << name;
}

} // namespace
