/*
 * Reads, digests and writes files through open descriptors, so that the checks and the data
 * concern the same file; it also renames, removes and lists. There are two ways in: the free
 * functions take a plain path and open its parent folder, while SafeDirectory walks a relative
 * path folder by folder from an opened root. Both end in the same helpers: readDescriptor checks
 * and reads, createAndWrite makes a new file, and atomicWrite and exclusiveWrite build on it.
 * These two sync the file first and its folder last. Failures come back as a SafeFileError, not as
 * exceptions.
 */
#include "foundation/safe_file.h"
#include "foundation/safe_file_pieces.h"

#include "foundation/digest.h"
#include "foundation/file_descriptor.h"
#include "foundation/file_operations.h"
#include "foundation/huge_pages.h"
#include "foundation/posix_calls.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumavoce {

namespace {

// Largest single read, 1 MiB. Cancellation is looked at after each read, so this also bounds how
// much is still read once it is requested.
constexpr qint64 chunkSize = 1 << 20;
// A long file's writeback is started every this many bytes while it is still being written.
constexpr off_t writebackStretchBytes = off_t(4) << 20;

// Folds several error numbers into one kind, so callers can branch on the kind while systemError
// keeps the exact number. Numbers not listed, such as EIO, ENOSPC or EXDEV, become ioFailure.
SafeFileError errorFor(int error, const QString& path)
{
    using Kind = SafeFileError::Kind;
    Kind kind = Kind::ioFailure;
    switch (error) {
    case ENOENT:
        kind = Kind::notFound;
        break;
    case EACCES:
    case EPERM:
        kind = Kind::accessDenied;
        break;
    // An open with O_NOFOLLOW reports a link this way, and so does a path that runs through too
    // many links.
    case ELOOP:
        kind = Kind::symbolicLink;
        break;
    case ENOTDIR:
        kind = Kind::notDirectory;
        break;
    case EISDIR:
    // Opening a socket gives ENXIO; a device node with no device behind it gives ENODEV.
    case ENXIO:
    case ENODEV:
        kind = Kind::notRegularFile;
        break;
    case EEXIST:
    // A rename onto a folder that still has entries may report this instead of EEXIST.
    case ENOTEMPTY:
        kind = Kind::alreadyExists;
        break;
    default:
        break;
    }
    return SafeFileError{kind, path, error};
}

// For refusals decided by this code and not by the system, hence the error number 0.
SafeFileError errorOf(SafeFileError::Kind kind, const QString& path)
{
    return SafeFileError{kind, path, 0};
}

// The result is a temporary at most call sites, so its constData() is valid only until the end of
// the calling expression.
QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// The system reads a path up to its first NUL: a path holding one would name another file.
bool holdsNul(const QString& path)
{
    return path.contains(QChar(0));
}

// Device and inode say which file it is; size and modification time help to tell whether it
// changed. The time is one count of nanoseconds: 5 s and 7 ns give 5000000007.
FileIdentity identityOf(const struct stat& info)
{
    return FileIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino),
                        static_cast<qint64>(info.st_size),
                        static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Works on the opened descriptor, not on the path, so replacing the name meanwhile cannot swap the
// file that was checked. Fills `info` for the caller, who takes the expected size and the identity
// from it.
Status<SafeFileError> checkDescriptor(int fd, const QString& path, const FileReadOptions& options, struct stat& info)
{
    if (::fstat(fd, &info) != 0)
        return fail(errorFor(errno, path));
    if (!S_ISREG(info.st_mode))
        return fail(errorOf(SafeFileError::Kind::notRegularFile, path));
    if (options.links == LinkPolicy::singleLink && info.st_nlink != 1)
        return fail(errorOf(SafeFileError::Kind::multipleLinks, path));
    if (info.st_size < 0 || info.st_size > options.maxBytes)
        return fail(errorOf(SafeFileError::Kind::tooLarge, path));
    return success();
}

// Reads exactly the size fstat reported, hands each piece (at most 1 MiB) to `sink`, and refuses
// a file that turns out shorter or longer than that (it changed while we read it). With
// `destination`, the file is read straight into the buffer it returns for the file's size, so
// the bytes are read once into the memory that keeps them; without it, pieces pass through one
// reused 1 MiB buffer.
template<class Destination, class Sink>
Result<FileIdentity, SafeFileError> readDescriptor(int fd, const QString& path, const FileReadOptions& options,
                                                   Destination&& destination, Sink&& sink)
{
    struct stat info { };
    if (auto checked = checkDescriptor(fd, path, options, info); !checked)
        return checked.failure();
    const qint64 expected = info.st_size;
    // Asked for only after checkDescriptor has accepted the size, so a buffer allocated here stays
    // within maxBytes.
    char* target = destination(expected);
    QByteArray buffer;
    // Between 1 byte and 1 MiB: an empty file gets 1 byte, a 300-byte file 300 and a 5 MiB file 1
    // MiB.
    if (!target)
        buffer.resize(static_cast<qsizetype>(std::min(std::max<qint64>(expected, 1), chunkSize)));
    qint64 total = 0;
    while (total < expected) {
        // A file of 2.5 MiB is asked for as 1, 1 and 0.5 MiB. A short read only moves the start of
        // the next request.
        const qint64 want = std::min<qint64>(expected - total, chunkSize);
        char* into = target ? target + total : buffer.data();
        const ssize_t got = posix::retrying([&] { return ::read(fd, into, static_cast<size_t>(want)); });
        if (got < 0)
            return fail(errorFor(errno, path));
        // End of file before the expected size: the file was cut short after the first fstat.
        if (got == 0)
            return fail(errorOf(SafeFileError::Kind::changedWhileReading, path));
        // Checked before the piece reaches the sink. An empty file never enters the loop, so it is
        // read successfully even when cancelled.
        if (options.cancellation && options.cancellation->isCancelled())
            return fail(SafeFileError::cancelled());
        sink(QByteArrayView(into, got));
        total += got;
    }
    char extra = 0;
    // One byte beyond the expected size tells whether the file has grown; at the true end this
    // read gives 0.
    const ssize_t more = posix::retrying([&] { return ::read(fd, &extra, 1); });
    if (more < 0)
        return fail(errorFor(errno, path));
    struct stat after { };
    // The second fstat also catches a file cut short after its bytes were read, which the extra
    // read cannot notice.
    if (more > 0 || ::fstat(fd, &after) != 0 || after.st_size != expected)
        return fail(errorOf(SafeFileError::Kind::changedWhileReading, path));
    // The identity taken before the first byte was read, so a later comparison also notices
    // changes made during the reading.
    return identityOf(info);
}

// Takes over the descriptor and reads the whole file into one buffer of exactly its size. The
// digest is computed only when options.sha256 asks for it.
Result<FileContents, SafeFileError> readOpened(FileDescriptor fd, const QString& path, const FileReadOptions& options)
{
    FileContents contents;
    std::optional<Sha256> hash;
    if (options.sha256)
        hash.emplace();
    const auto destination = [&](qint64 size) {
        // Left uninitialized because readDescriptor succeeds only after filling every byte; on
        // failure `contents` is dropped and never returned.
        contents.bytes = QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
        adviseHugePages(contents.bytes.data(), contents.bytes.size());
        return contents.bytes.data();
    };
    // Each piece is hashed right after it is read, while it is still in the cache.
    auto identity = readDescriptor(fd.get(), path, options, destination, [&](QByteArrayView piece) {
        if (hash)
            hash->add(piece);
    });
    if (!identity)
        return identity.failure();
    contents.identity = *identity;
    if (hash)
        contents.sha256 = hash->digest();
    return contents;
}

// Digests without keeping the bytes: the null destination makes readDescriptor reuse its own
// buffer, so memory use stays at 1 MiB or less however long the file is.
Result<FileDigest, SafeFileError> digestOpened(FileDescriptor fd, const QString& path, const FileReadOptions& options)
{
    Sha256 hash;
    const auto noDestination = [](qint64) -> char* { return nullptr; };
    auto identity =
        readDescriptor(fd.get(), path, options, noDestination, [&](QByteArrayView piece) { hash.add(piece); });
    if (!identity)
        return identity.failure();
    // The size from the identity equals the number of bytes hashed, since readDescriptor refuses
    // any other count.
    return FileDigest{identity->size, hash.digest(), *identity};
}

// A write may take only part of the bytes, so the rest is offered again from `offset`: if 4096 of
// 10000 bytes are taken, the next call offers 5904. Empty input succeeds without a call. What was
// written before a failure stays in the file.
Status<SafeFileError> writeAll(const FileOperations& ops, int fd, QByteArrayView bytes, const QString& path)
{
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const ssize_t wrote = posix::retrying(
            [&] { return ops.write(fd, bytes.data() + offset, static_cast<size_t>(bytes.size() - offset)); });
        if (wrote < 0)
            return fail(errorFor(errno, path));
        offset += wrote;
    }
    return success();
}

// Used for files and folders alike. Syncing a folder is what makes a new or renamed entry in it
// last through a crash.
Status<SafeFileError> syncDescriptor(const FileOperations& ops, int fd, const QString& path)
{
    if (posix::retrying([&] { return ops.sync(fd); }) != 0)
        return fail(errorFor(errno, path));
    return success();
}

// Creates `name` in the folder `dirFd` (never replacing anything), writes what `produce` hands
// over, syncs and closes it; removes it again when any step fails.
Status<SafeFileError> createAndWrite(const FileOperations& ops, int dirFd, const QByteArray& name,
                                     const FileContentsProducer& produce, int mode, const QString& path)
{
    FileDescriptor fd(posix::retrying([&] { return ::openat(dirFd, name.constData(), posix::createFlags, mode); }));
    // Returns without removing anything: no file was created here, and one that already has this
    // name belongs to someone else.
    if (fd.get() < 0)
        return fail(errorFor(errno, path));
    // Holds the first failure. Each later step runs only while it is still a success, so the error
    // that is returned is the one that started the trouble.
    Status<SafeFileError> written = success();
    // The umask may have cleared bits of the mode given to openat, so the mode is set again on the
    // open file.
    if (ops.changeMode(fd.get(), static_cast<mode_t>(mode)) != 0)
        written = fail(errorFor(errno, path));
    if (written) {
        // The disk starts on a long file while the rest is still coming, so the closing sync waits
        // only for its last stretch. Only a hint: that sync reports any failure.
        off_t total = 0;
        // Start of the stretch not yet handed to the disk. With pieces of 3 MiB, nothing happens
        // at 3; at 6 the range 0 to 6 is started and this becomes 6.
        off_t started = 0;
        written = produce([&](QByteArrayView piece) {
            Status<SafeFileError> status = writeAll(ops, fd.get(), piece, path);
            total += off_t(piece.size());
            if (status && total - started >= writebackStretchBytes) {
                ::sync_file_range(fd.get(), started, total - started, SYNC_FILE_RANGE_WRITE);
                started = total;
            }
            return status;
        });
    }
    if (written)
        written = syncDescriptor(ops, fd.get(), path);
    // The descriptor is released before close() runs, so it is not closed a second time even when
    // close() reports an error. That error counts as a failed write, since some file systems
    // report late write errors only here.
    if (written && ::close(fd.release()) != 0)
        written = fail(errorFor(errno, path));
    // The error is already stored in `written`, so whatever unlinkat does to errno no longer
    // matters.
    if (!written)
        ::unlinkat(dirFd, name.constData(), 0);
    return written;
}

// Captures the view and not the bytes, so the bytes must outlive the producer. They are handed
// over as a single piece.
FileContentsProducer producerOf(QByteArrayView bytes)
{
    return [bytes](const FilePieceWriter& write) { return write(bytes); };
}

// Writes the contents to a temporary in the same folder and then renames it over the target.
// Readers see either the old file or the complete new one, and a failure before the rename leaves
// the target as it was. Errors name the target, not the temporary.
Status<SafeFileError> atomicWrite(const FileOperations& ops, int dirFd, const QString& folder, const QString& leaf,
                                  const FileContentsProducer& produce, int mode)
{
    const QString path = posix::joinedPath(folder, leaf);
    const QByteArray target = encoded(leaf);
    QByteArray temporary;
    // Starts as a failure so that the loop is entered; it is also the answer's kind when all eight
    // names turn out to be taken.
    Status<SafeFileError> created = fail(errorOf(SafeFileError::Kind::alreadyExists, path));
    // A leftover temporary of a crashed write never blocks us: pick another name.
    for (int attempt = 0; attempt < 8 && !created; ++attempt) {
        // For the leaf a.json this gives .a.json.tmp- followed by a random 64-bit number in
        // hexadecimal. Being in the target's folder keeps the rename within one file system.
        temporary = '.' + target + ".tmp-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        created = createAndWrite(ops, dirFd, temporary, produce, mode, path);
        // Only a name that is taken is worth another attempt; a full disk or a failing producer
        // would fail again.
        if (!created && created.error().kind != SafeFileError::Kind::alreadyExists)
            return created;
    }
    if (!created)
        return created;
    if (ops.rename(dirFd, temporary.constData(), dirFd, target.constData(), 0) != 0) {
        // Saved first, because unlinkat may overwrite errno.
        const int error = errno;
        ::unlinkat(dirFd, temporary.constData(), 0);
        return fail(errorFor(error, path));
    }
    // The contents were synced before the rename; this makes the rename itself durable. If it
    // fails, the new file is already in place although an error is returned.
    return syncDescriptor(ops, dirFd, folder);
}

// Creates the file under its final name, without a temporary, so others can see it while it is
// still being written. An existing file gives alreadyExists and is left alone.
Status<SafeFileError> exclusiveWrite(const FileOperations& ops, int dirFd, const QString& folder, const QString& leaf,
                                     QByteArrayView bytes, int mode)
{
    const QString path = posix::joinedPath(folder, leaf);
    if (auto created = createAndWrite(ops, dirFd, encoded(leaf), producerOf(bytes), mode, path); !created)
        return created;
    return syncDescriptor(ops, dirFd, folder);
}

// The folder of a plain path, opened (its own components may be links: only the last component
// of the path is guarded), and the last component.
struct ParentOfPath {
    // Must stay open while `leaf` is used, because the leaf is looked up relative to it.
    FileDescriptor fd;
    // The folder's path as text, for error messages and for syncing under the right name.
    QString folder;
    QString leaf;
};

// Splits at the last slash: a/b.txt gives a and b.txt, /b.txt gives / and b.txt, and b.txt alone
// gives the current folder. The leaf does not have to exist.
Result<ParentOfPath, SafeFileError> openParentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QString folder = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.left(slash));
    QString leaf = path.mid(slash + 1);
    // A path ending in a slash has an empty leaf, and the dot names stand for folders, so none of
    // them can name a file to create or replace.
    if (leaf.isEmpty() || leaf == QLatin1String(".") || leaf == QLatin1String("..") || holdsNul(path))
        return fail(errorOf(SafeFileError::Kind::invalidName, path));
    FileDescriptor fd(
        posix::retrying([&] { return ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (fd.get() < 0)
        return fail(errorFor(errno, folder));
    return ParentOfPath{std::move(fd), std::move(folder), std::move(leaf)};
}

} // namespace

// Gives other code the same mapping that is used here, so equal error numbers lead to equal kinds
// everywhere.
SafeFileError SafeFileError::fromSystemError(int error, const QString& path)
{
    return errorFor(error, path);
}

// Only ioFailure shows the system's error number; the other kinds have a sentence of their own. An
// empty path is shown as "The file", and the text for cancellation does not mention a path.
QString SafeFileError::message() const
{
    const QString name = path.isEmpty() ? QStringLiteral("The file") : QStringLiteral("“%1”").arg(path);
    switch (kind) {
    case Kind::notFound:
        return QStringLiteral("%1 does not exist.").arg(name);
    case Kind::accessDenied:
        return QStringLiteral("%1 cannot be accessed.").arg(name);
    case Kind::symbolicLink:
        return QStringLiteral("%1 is a symbolic link, which is not followed.").arg(name);
    case Kind::notRegularFile:
        return QStringLiteral("%1 is not a regular file.").arg(name);
    case Kind::notDirectory:
        return QStringLiteral("%1 is not a folder.").arg(name);
    case Kind::multipleLinks:
        return QStringLiteral("%1 has more than one hard link.").arg(name);
    case Kind::tooLarge:
        return QStringLiteral("%1 is larger than allowed.").arg(name);
    case Kind::changedWhileReading:
        return QStringLiteral("%1 changed while it was read.").arg(name);
    case Kind::alreadyExists:
        return QStringLiteral("%1 already exists.").arg(name);
    case Kind::invalidName:
        return QStringLiteral("%1 is not an acceptable name.").arg(name);
    case Kind::cancelled:
        return CancellationError{}.message();
    case Kind::ioFailure:
        break;
    }
    return QStringLiteral("%1 could not be read or written (error %2).").arg(name).arg(systemError);
}

// Opens first and checks afterwards on the descriptor, in readDescriptor. Only the last component
// of the path is guarded; the folders before it may be links.
Result<FileContents, SafeFileError> readFile(const QString& path, const FileReadOptions& options)
{
    if (holdsNul(path))
        return fail(errorOf(SafeFileError::Kind::invalidName, path));
    FileDescriptor fd(posix::retrying([&] { return ::open(encoded(path).constData(), posix::readFlags); }));
    if (fd.get() < 0)
        return fail(errorFor(errno, path));
    return readOpened(std::move(fd), path, options);
}

// True for refusals that come from what the item is or how it is named, so repeating the call
// gives the same answer until the item changes. Absence, missing permission, cancellation and I/O
// trouble say nothing of that sort and give false.
bool SafeFileError::isUnsafeItem() const
{
    switch (kind) {
    case Kind::symbolicLink:
    case Kind::notRegularFile:
    case Kind::notDirectory:
    case Kind::multipleLinks:
    case Kind::tooLarge:
    case Kind::invalidName:
        return true;
    case Kind::notFound:
    case Kind::accessDenied:
    case Kind::changedWhileReading:
    case Kind::cancelled:
    case Kind::alreadyExists:
    case Kind::ioFailure:
        return false;
    }
    return false;
}

// Runs the same opening and checks as readFile but reads no contents. It needs read permission,
// and its answer describes the file only at this moment.
Result<FileIdentity, SafeFileError> inspectFile(const QString& path, const FileReadOptions& options)
{
    if (holdsNul(path))
        return fail(errorOf(SafeFileError::Kind::invalidName, path));
    FileDescriptor fd(posix::retrying([&] { return ::open(encoded(path).constData(), posix::readFlags); }));
    if (fd.get() < 0)
        return fail(errorFor(errno, path));
    struct stat info { };
    if (auto checked = checkDescriptor(fd.get(), path, options, info); !checked)
        return checked.failure();
    return identityOf(info);
}

// Same opening and limits as readFile, maxBytes included, but only the digest, size and identity
// are kept.
Result<FileDigest, SafeFileError> digestFile(const QString& path, const FileReadOptions& options)
{
    if (holdsNul(path))
        return fail(errorOf(SafeFileError::Kind::invalidName, path));
    FileDescriptor fd(posix::retrying([&] { return ::open(encoded(path).constData(), posix::readFlags); }));
    if (fd.get() < 0)
        return fail(errorFor(errno, path));
    return digestOpened(std::move(fd), path, options);
}

// Asks about the name without opening the file, so no read permission on the file is needed. Other
// than links, the type is not checked: a folder has an identity here too.
Result<FileIdentity, SafeFileError> fileIdentity(const QString& path)
{
    if (holdsNul(path))
        return fail(errorOf(SafeFileError::Kind::invalidName, path));
    struct stat info { };
    if (::lstat(encoded(path).constData(), &info) != 0)
        return fail(errorFor(errno, path));
    if (S_ISLNK(info.st_mode))
        return fail(errorOf(SafeFileError::Kind::symbolicLink, path));
    return identityOf(info);
}

// The mode applies to the new file, whatever mode the replaced one had. `parent` keeps the folder
// open until atomicWrite has synced it.
Status<SafeFileError> writeFileAtomically(const QString& path, QByteArrayView bytes, int mode)
{
    auto parent = openParentOf(path);
    if (!parent)
        return parent.failure();
    return atomicWrite(FileOperations::system(), parent->fd.get(), parent->folder, parent->leaf, producerOf(bytes),
                       mode);
}

Status<SafeFileError> writeFileExclusively(const QString& path, QByteArrayView bytes, int mode)
{
    auto parent = openParentOf(path);
    if (!parent)
        return parent.failure();
    return exclusiveWrite(FileOperations::system(), parent->fd.get(), parent->folder, parent->leaf, bytes, mode);
}

// RENAME_NOREPLACE makes the test for an existing target and the rename one step, so no file can
// appear in between and be overwritten. Moving to another file system fails with EXDEV, reported
// as ioFailure.
Status<SafeFileError> renameNoReplace(const QString& from, const QString& to)
{
    auto source = openParentOf(from);
    if (!source)
        return source.failure();
    auto target = openParentOf(to);
    if (!target)
        return target.failure();
    if (::renameat2(source->fd.get(), encoded(source->leaf).constData(), target->fd.get(),
                    encoded(target->leaf).constData(), RENAME_NOREPLACE)
        != 0)
        return fail(errorFor(errno, errno == EEXIST ? to : from));
    // The folder that gained the name is synced before the one that lost it. Within one folder the
    // same folder is simply synced twice.
    if (auto synced = syncDescriptor(FileOperations::system(), target->fd.get(), target->folder); !synced)
        return synced;
    return syncDescriptor(FileOperations::system(), source->fd.get(), source->folder);
}

// --- SafeDirectory ---

SafeDirectory::SafeDirectory(SafeDirectory&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
    , m_operations(other.m_operations)
{
}

// The old descriptor moves into `other` and is closed when that is destroyed. Because of the swap,
// assigning an object to itself changes nothing.
SafeDirectory& SafeDirectory::operator=(SafeDirectory&& other) noexcept
{
    std::swap(m_fd, other.m_fd);
    std::swap(m_path, other.m_path);
    std::swap(m_operations, other.m_operations);
    return *this;
}

// A descriptor of -1 marks an object that holds no folder, such as one that was moved from.
SafeDirectory::~SafeDirectory()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Opens the folder from which all relative paths are walked. The root path itself may run through
// links, which are resolved once here; path() then reports the resolved form.
Result<SafeDirectory, SafeFileError> SafeDirectory::openRoot(const QString& path, bool create, int mode)
{
    if (path.isEmpty() || holdsNul(path))
        return fail(errorOf(SafeFileError::Kind::invalidName, path));
    if (create) {
        // Make the missing folders of the path, outermost first.
        const QStringList parts = path.split(QLatin1Char('/'));
        // For /a//b the parts are "", a, "" and b. The empty ones are skipped, so /a is made first
        // and then /a/b. A relative path starts from an empty prefix.
        QString prefix = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
        for (const QString& part : parts) {
            if (part.isEmpty())
                continue;
            prefix = posix::joinedPath(prefix, part);
            // EEXIST is accepted whatever the existing item is; if it is not a folder, the next
            // mkdir or the open below reports it.
            if (::mkdir(encoded(prefix).constData(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
                return fail(errorFor(errno, prefix));
        }
    }
    // realpath() needs room for PATH_MAX bytes when it is given a buffer.
    char resolved[PATH_MAX];
    if (!::realpath(encoded(path).constData(), resolved))
        return fail(errorFor(errno, path));
    const QString canonical = QFile::decodeName(resolved);
    const int fd = posix::retrying([&] { return ::open(resolved, posix::directoryFlags); });
    if (fd < 0)
        return fail(errorFor(errno, canonical));
    return SafeDirectory(fd, canonical);
}

// Walks the path one component at a time, looking up each name in the folder opened just before.
// Renaming or replacing an outer folder during the walk therefore does not lead it elsewhere. With
// `create`, missing folders are made on the way, and those made before a failure remain.
Result<SafeDirectory, SafeFileError> SafeDirectory::openDirectory(const QString& relativePath, bool create,
                                                                  int mode) const
{
    const auto parts = posix::plainComponents(relativePath);
    if (!parts)
        return fail(errorOf(SafeFileError::Kind::invalidName, posix::joinedPath(m_path, relativePath)));
    // A duplicate of the own descriptor, so that the walk can replace and close `current` while
    // this object keeps its folder open.
    FileDescriptor current(posix::retrying([&] { return ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0); }));
    if (current.get() < 0)
        return fail(errorFor(errno, m_path));
    QString path = m_path;
    for (const QString& part : *parts) {
        path = posix::joinedPath(path, part);
        const QByteArray name = encoded(part);
        int next = posix::retrying([&] { return ::openat(current.get(), name.constData(), posix::directoryFlags); });
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST means someone else made it since the first attempt. The second open then
            // decides whether it is a usable folder.
            if (m_operations->makeFolder(current.get(), name.constData(), static_cast<mode_t>(mode)) != 0
                && errno != EEXIST)
                return fail(errorFor(errno, path));
            next = posix::retrying([&] { return ::openat(current.get(), name.constData(), posix::directoryFlags); });
        }
        if (next < 0) {
            // Saved because fstatat below may overwrite errno.
            const int error = errno;
            // O_DIRECTORY may report a link as "not a folder": say what it really is.
            struct stat info { };
            if (error == ENOTDIR && ::fstatat(current.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(info.st_mode))
                return fail(errorOf(SafeFileError::Kind::symbolicLink, path));
            return fail(errorFor(error, path));
        }
        current = FileDescriptor(next);
    }
    SafeDirectory opened(current.release(), path);
    // The subfolder takes over this object's operations, so changes made through it go through the
    // same calls.
    opened.m_operations = m_operations;
    return opened;
}

namespace {

// The folder holding `relativePath` below `directory`, opened safely, and the last component.
struct ParentInDirectory {
    // Stays closed for a name directly in the directory; users must then take the directory
    // itself.
    SafeDirectory folder;
    QString leaf;
};

// Splits a/b/c.txt into the opened folder a/b and the leaf c.txt. The whole path is checked first,
// so the leaf is a plain name that can be given to the *at calls.
Result<ParentInDirectory, SafeFileError> parentIn(const SafeDirectory& directory, const QString& relativePath)
{
    const auto parts = posix::plainComponents(relativePath);
    if (!parts)
        return fail(errorOf(SafeFileError::Kind::invalidName, posix::joinedPath(directory.path(), relativePath)));
    ParentInDirectory parent;
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        // The folder stays closed when the name has no folder part: the caller uses `directory`.
        auto folder = directory.openDirectory(relativePath.left(slash));
        if (!folder)
            return folder.failure();
        parent.folder = std::move(*folder);
    }
    parent.leaf = parts->last();
    return parent;
}

} // namespace

// Unlike the free readFile, it also guards the folders on the way, because parentIn opens them one
// by one.
Result<FileContents, SafeFileError> SafeDirectory::readFile(const QString& relativePath,
                                                            const FileReadOptions& options) const
{
    auto parent = parentIn(*this, relativePath);
    if (!parent)
        return parent.failure();
    // Refers either into `parent` or to this object, so `parent` must live as long as the
    // reference is used. The other methods rely on the same pattern.
    const SafeDirectory& folder = parent->folder.isOpen() ? parent->folder : *this;
    const QString path = posix::joinedPath(folder.path(), parent->leaf);
    FileDescriptor fd(posix::retrying(
        [&] { return ::openat(folder.descriptor(), encoded(parent->leaf).constData(), posix::readFlags); }));
    if (fd.get() < 0)
        return fail(errorFor(errno, path));
    return readOpened(std::move(fd), path, options);
}

// Reaches the file as readFile does, then hashes it piece by piece without keeping its contents.
Result<FileDigest, SafeFileError> SafeDirectory::digestFile(const QString& relativePath,
                                                            const FileReadOptions& options) const
{
    auto parent = parentIn(*this, relativePath);
    if (!parent)
        return parent.failure();
    const SafeDirectory& folder = parent->folder.isOpen() ? parent->folder : *this;
    const QString path = posix::joinedPath(folder.path(), parent->leaf);
    FileDescriptor fd(posix::retrying(
        [&] { return ::openat(folder.descriptor(), encoded(parent->leaf).constData(), posix::readFlags); }));
    if (fd.get() < 0)
        return fail(errorFor(errno, path));
    return digestOpened(std::move(fd), path, options);
}

// Does not open the file itself, only the folder holding it; a link as the last component is
// refused, not followed.
Result<FileIdentity, SafeFileError> SafeDirectory::fileIdentity(const QString& relativePath) const
{
    auto parent = parentIn(*this, relativePath);
    if (!parent)
        return parent.failure();
    const SafeDirectory& folder = parent->folder.isOpen() ? parent->folder : *this;
    const QString path = posix::joinedPath(folder.path(), parent->leaf);
    struct stat info { };
    if (::fstatat(folder.descriptor(), encoded(parent->leaf).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(errorFor(errno, path));
    if (S_ISLNK(info.st_mode))
        return fail(errorOf(SafeFileError::Kind::symbolicLink, path));
    return identityOf(info);
}

// Describes whatever bears the name, links included, where the other readers refuse them.
Result<std::optional<ItemAttributes>, SafeFileError> SafeDirectory::itemAttributes(const QString& relativePath) const
{
    auto parent = parentIn(*this, relativePath);
    if (!parent)
        return parent.failure();
    const SafeDirectory& folder = parent->folder.isOpen() ? parent->folder : *this;
    const QString path = posix::joinedPath(folder.path(), parent->leaf);
    struct stat info { };
    if (::fstatat(folder.descriptor(), encoded(parent->leaf).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only a missing last component gives the empty answer. A missing folder on the way
        // already came back from parentIn as a notFound error.
        if (errno == ENOENT)
            return std::optional<ItemAttributes>();
        return fail(errorFor(errno, path));
    }
    ItemAttributes attributes;
    attributes.type = S_ISREG(info.st_mode) ? ItemAttributes::Type::regularFile
        : S_ISDIR(info.st_mode)             ? ItemAttributes::Type::directory
        : S_ISLNK(info.st_mode)             ? ItemAttributes::Type::symbolicLink
                                            : ItemAttributes::Type::other;
    attributes.links = static_cast<quint64>(info.st_nlink);
    attributes.size = static_cast<qint64>(info.st_size);
    attributes.identity = identityOf(info);
    return std::optional<ItemAttributes>(attributes);
}

// The folder holding the file must be reachable through parentIn; the write itself goes through
// this object's operations.
Status<SafeFileError> SafeDirectory::writeFileAtomically(const QString& relativePath, QByteArrayView bytes,
                                                         int mode) const
{
    auto parent = parentIn(*this, relativePath);
    if (!parent)
        return parent.failure();
    const SafeDirectory& folder = parent->folder.isOpen() ? parent->folder : *this;
    return atomicWrite(*m_operations, folder.descriptor(), folder.path(), parent->leaf, producerOf(bytes), mode);
}

// For contents that are made piece by piece. When `produce` reports a failure, the temporary is
// removed and the target keeps its old contents.
Status<SafeFileError> writeFileAtomically(const SafeDirectory& directory, const QString& relativePath,
                                          const FileContentsProducer& produce, int mode)
{
    auto parent = parentIn(directory, relativePath);
    if (!parent)
        return parent.failure();
    const SafeDirectory& folder = parent->folder.isOpen() ? parent->folder : directory;
    return atomicWrite(directory.operations(), folder.descriptor(), folder.path(), parent->leaf, produce, mode);
}

// The final name appears at once and is removed again if writing fails, but not if only the
// closing folder sync fails.
Status<SafeFileError> SafeDirectory::writeFileExclusively(const QString& relativePath, QByteArrayView bytes,
                                                          int mode) const
{
    auto parent = parentIn(*this, relativePath);
    if (!parent)
        return parent.failure();
    const SafeDirectory& folder = parent->folder.isOpen() ? parent->folder : *this;
    return exclusiveWrite(*m_operations, folder.descriptor(), folder.path(), parent->leaf, bytes, mode);
}

// Both ends are resolved below this directory before anything is renamed, so an invalid target
// leaves the source where it was.
Status<SafeFileError> SafeDirectory::renameNoReplace(const QString& fromRelative, const QString& toRelative) const
{
    auto source = parentIn(*this, fromRelative);
    if (!source)
        return source.failure();
    auto target = parentIn(*this, toRelative);
    if (!target)
        return target.failure();
    const SafeDirectory& from = source->folder.isOpen() ? source->folder : *this;
    const SafeDirectory& to = target->folder.isOpen() ? target->folder : *this;
    if (m_operations->rename(from.descriptor(), encoded(source->leaf).constData(), to.descriptor(),
                             encoded(target->leaf).constData(), RENAME_NOREPLACE)
        != 0) {
        // Kept before the paths are joined, since building strings may change errno. EEXIST
        // concerns the target, so that path is named; other errors name the source.
        const int error = errno;
        return fail(errorFor(error,
                             error == EEXIST ? posix::joinedPath(to.path(), target->leaf)
                                             : posix::joinedPath(from.path(), source->leaf)));
    }
    if (auto synced = syncDescriptor(*m_operations, to.descriptor(), to.path()); !synced)
        return synced;
    return syncDescriptor(*m_operations, from.descriptor(), from.path());
}

// Hands the open file to the caller, who writes, syncs and closes it through WritableFile. After
// this returns, a failed write no longer removes the file.
Result<WritableFile, SafeFileError> SafeDirectory::createFileExclusively(const QString& relativePath, int mode) const
{
    auto parent = parentIn(*this, relativePath);
    if (!parent)
        return parent.failure();
    const SafeDirectory& folder = parent->folder.isOpen() ? parent->folder : *this;
    const QString path = posix::joinedPath(folder.path(), parent->leaf);
    FileDescriptor fd(posix::retrying(
        [&] { return ::openat(folder.descriptor(), encoded(parent->leaf).constData(), posix::createFlags, mode); }));
    if (fd.get() < 0)
        return fail(errorFor(errno, path));
    // The umask may have taken bits away; the mode asked for is the mode the file gets.
    if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) {
        // Saved before unlinkat, which removes the file just created so that a failed call leaves
        // nothing behind.
        const int error = errno;
        ::unlinkat(folder.descriptor(), encoded(parent->leaf).constData(), 0);
        return fail(errorFor(error, path));
    }
    return WritableFile(std::move(fd), path);
}

// Continues at the file's current position, which each call moves on. A file that was already
// closed gives ioFailure with error number 0.
Status<SafeFileError> WritableFile::write(QByteArrayView bytes)
{
    if (!isOpen())
        return fail(errorOf(SafeFileError::Kind::ioFailure, m_path));
    return writeAll(FileOperations::system(), m_fd.get(), bytes, m_path);
}

// pwrite leaves the current position alone, so calls to write() continue where they were. Writing
// beyond the end leaves a gap that reads as zeros.
Status<SafeFileError> WritableFile::writeAt(qint64 offset, QByteArrayView bytes)
{
    if (!isOpen() || offset < 0)
        return fail(errorOf(SafeFileError::Kind::ioFailure, m_path));
    qint64 done = 0;
    while (done < bytes.size()) {
        // Both the source and the file offset advance by `done`: if 4 of 10 bytes at offset 100
        // are taken, the next call puts 6 at 104.
        const ssize_t written = ::pwrite(m_fd.get(), bytes.data() + done, static_cast<size_t>(bytes.size() - done),
                                         static_cast<off_t>(offset + done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errorFor(errno, m_path));
        }
        // Without this, a call that takes nothing would repeat forever.
        if (written == 0)
            return fail(errorOf(SafeFileError::Kind::ioFailure, m_path));
        done += written;
    }
    return success();
}

// Waits until the data written so far is on the disk. It may be called several times, but only
// before close().
Status<SafeFileError> WritableFile::sync()
{
    if (!isOpen())
        return fail(errorOf(SafeFileError::Kind::ioFailure, m_path));
    return syncDescriptor(FileOperations::system(), m_fd.get(), m_path);
}

// Does not sync, so a caller that needs the data on the disk calls sync() first. A second close()
// gives ioFailure.
Status<SafeFileError> WritableFile::close()
{
    if (!isOpen())
        return fail(errorOf(SafeFileError::Kind::ioFailure, m_path));
    // The descriptor is gone after close() whatever it reports, so it is never closed twice.
    if (::close(m_fd.release()) != 0)
        return fail(errorFor(errno, m_path));
    return success();
}

// A file that is already gone counts as removed, but a missing folder on the way is an error. A
// link is removed itself, not what it points to, and folders are refused.
Status<SafeFileError> SafeDirectory::removeFile(const QString& relativePath) const
{
    auto parent = parentIn(*this, relativePath);
    if (!parent)
        return parent.failure();
    const SafeDirectory& folder = parent->folder.isOpen() ? parent->folder : *this;
    if (m_operations->unlink(folder.descriptor(), encoded(parent->leaf).constData(), 0) != 0 && errno != ENOENT)
        return fail(errorFor(errno, posix::joinedPath(folder.path(), parent->leaf)));
    return success();
}

// Lists files, folders and links alike, including names that begin with a dot. The names are bare,
// without the folder's path.
Result<QStringList, SafeFileError> SafeDirectory::entries() const
{
    // Opened anew instead of duplicated: a duplicate would share the read position, so a second
    // listing would start where the first one ended.
    const int copy = ::openat(m_fd, ".", posix::directoryFlags);
    if (copy < 0)
        return fail(errorFor(errno, m_path));
    DIR* dir = ::fdopendir(copy);
    // Once fdopendir succeeds, closedir closes the descriptor; after a failure it still has to be
    // closed here.
    if (!dir) {
        const int error = errno;
        ::close(copy);
        return fail(errorFor(error, m_path));
    }
    QStringList names;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // therefore cleared before every call, since decoding a name may have set it.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(QFile::decodeName(name));
        errno = 0;
    }
    // Saved before closedir can change it. A listing that broke off is reported as an error, not
    // returned in part.
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        return fail(errorFor(error, m_path));
    // The file system gives names in no particular order; sorting makes the result repeatable.
    names.sort();
    return names;
}

} // namespace lumavoce
