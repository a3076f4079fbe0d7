/*
 * Runs a separate reader program that reads or draws PDF pages, and talks to it over a socket
 * pair. The document reaches the child as an inherited descriptor. A reply is a header, then a
 * payload if a page follows; the wait for it ends at a deadline or when a cancellation signals an
 * eventfd. Failures that leave the child or the stream in doubt go through `abandon`, which kills
 * the child and bars this object from further use. Page reads share one child, while a first-page
 * drawing takes a child of its own.
 */
#include "platform/pdf/pdf_page_reader_process.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumavoce::pdf_detail {
namespace {

// Where the reader finds its channel and the document (see the page reader's main).
constexpr int readerChannelFd = 3;
constexpr int readerDocumentFd = 4;

// A descriptor numbered above the ones the reader is given, so that moving it into place never
// meets itself (which would leave close-on-exec set).
FileDescriptor raised(int fd)
{
    // The copy gets the lowest free number from 5 up. That also keeps the two moves apart: a
    // document at descriptor 3 would be overwritten when the channel is moved there first.
    return FileDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, readerDocumentFd + 1));
}

} // namespace

QString installedPageReaderProgram()
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString installed =
        QFileInfo(self).absolutePath() + QStringLiteral("/../libexec/lumavoce/lumavoce-pdf-page-reader");
    if (QFileInfo(installed).isExecutable())
        return QFileInfo(installed).canonicalFilePath();
    return QStringLiteral(LUMAVOCE_PDF_PAGE_READER_BUILD_PATH);
}

FileDescriptor sealedMemoryFile(const QByteArray& bytes)
{
    FileDescriptor file(::memfd_create("pdf document", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (file.get() < 0)
        return FileDescriptor();
    qsizetype written = 0;
    // A write may take just part of the bytes, so the loop goes on from `written`; empty input
    // skips it and yields an empty sealed file.
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return FileDescriptor();
        written += n;
    }
    // Once sealed, neither size nor content can change, and the last seal stops the set from being
    // altered. Seals belong to the file, so they hold for the child's descriptor too.
    if (::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return FileDescriptor();
    return file;
}

// Nothing is launched here. `documentFile` is borrowed, not closed by this object, and has to stay
// open until the reader has been started.
PageReaderProcess::PageReaderProcess(int documentFile, PDFPageReaderLimits limits)
    : m_documentFile(documentFile)
    , m_limits(std::move(limits))
{
}

PageReaderProcess::~PageReaderProcess()
{
    abandon();
}

// `m_pid` and `m_channel` are set together at the very end, so a failed start leaves no half-made
// state; the callers then abandon the object.
bool PageReaderProcess::start(const QList<QByteArray>& extraArguments)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    FileDescriptor ours(ends[0]);
    // Our copy of the child's end closes on return. Were it kept open, a dead child would not show
    // as end of file in `receive`.
    const FileDescriptor theirs(ends[1]);
    const FileDescriptor channel = raised(theirs.get());
    const FileDescriptor document = raised(m_documentFile);
    if (channel.get() < 0 || document.get() < 0)
        return false;

    const QString program = m_limits.program.isEmpty() ? installedPageReaderProgram() : m_limits.program;
    // `arguments` holds bare pointers into these byte arrays, which therefore have to live until
    // the spawn call returns.
    const QByteArray path = program.toLocal8Bit();
    const QByteArray memory = QByteArray::number(m_limits.memoryBytes);
    std::vector<char*> arguments{const_cast<char*>(path.constData()), const_cast<char*>("--memory-limit"),
                                 const_cast<char*>(memory.constData())};
    for (const QByteArray& argument : extraArguments)
        arguments.push_back(const_cast<char*>(argument.constData()));
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing the reader or poppler prints may mix with the replies; errors still show.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, channel.get(), readerChannelFd);
    posix_spawn_file_actions_adddup2(&actions, document.get(), readerDocumentFd);
    // Runs after both moves, so the child keeps 0 to 4 and inherits no other descriptor open here.
    posix_spawn_file_actions_addclosefrom_np(&actions, readerDocumentFd + 1);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    m_pid = pid;
    m_channel = std::move(ours);
    return true;
}

// Final, and harmless to repeat: `m_pid` ends at -1, so a second call cannot signal an unrelated
// process that was given the same number.
void PageReaderProcess::abandon()
{
    m_abandoned = true;
    m_channel = FileDescriptor();
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // Reaps the child, which would otherwise stay behind as a zombie; a signal arriving
        // meanwhile just restarts the wait.
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
    }
}

// Fills `into` completely or fails; after a failure part of a reply may be consumed, so the stream
// cannot be used again.
bool PageReaderProcess::receive(char* into, size_t length, std::chrono::steady_clock::time_point deadline, int wake)
{
    size_t received = 0;
    while (received < length) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd watched[] = {{m_channel.get(), POLLIN, 0}, {wake, POLLIN, 0}};
        // Capped so the count fits poll's int. A longer wait goes round again: with 90 s left, one
        // wait of 60 s, then one for the rest.
        const int ready = ::poll(watched, 2, int(std::min<qint64>(left, 60000)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        // Cancellation is looked at before data. The eventfd is never read, so once signalled it
        // also fails a later `receive` of the same reply.
        if (watched[1].revents != 0)
            return false;
        // Zero means the child's end is closed, as when it dies. A short read is added up and the
        // loop asks for the rest.
        const ssize_t n = ::recv(m_channel.get(), into + received, length - received, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        if (n > 0)
            received += size_t(n);
    }
    return true;
}

// A failed start is not reported here: the object is marked abandoned, and the next `read` returns
// that.
void PageReaderProcess::startEarly()
{
    if (m_abandoned || m_pid >= 0 || m_limits.stop.isCancelled())
        return;
    if (!start())
        abandon();
}

Result<PageContents, PDFPageFailure> PageReaderProcess::read(int index)
{
    if (m_abandoned || m_limits.stop.isCancelled())
        return fail(PDFPageFailure::abandoned);
    if (m_pid < 0 && !start()) {
        abandon();
        return fail(PDFPageFailure::abandoned);
    }
    // Set once for request, header and payload together, so a reply that trickles in cannot
    // stretch the page time.
    const auto deadline = std::chrono::steady_clock::now() + m_limits.pageTime;

    // Stopping wakes the wait below from whatever thread cancels.
    const auto wake = std::make_shared<FileDescriptor>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake->get() < 0) {
        abandon();
        return fail(PDFPageFailure::abandoned);
    }
    // The callback shares ownership of the eventfd, so a cancellation running while this call
    // returns still writes to an open descriptor.
    const CancellationRegistration stopping = m_limits.stop.onCancelled([wake] {
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(wake->get(), &one, sizeof one);
    });

    const qint32 request = index;
    // With MSG_NOSIGNAL a dead reader gives an error here instead of a SIGPIPE, which by default
    // would end this process.
    if (::send(m_channel.get(), &request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request)) {
        abandon();
        return fail(PDFPageFailure::abandoned);
    }
    if (m_limits.pageRequested)
        m_limits.pageRequested(index);

    PageReplyHeader header;
    // The length is checked before it sizes the payload's allocation.
    if (!receive(reinterpret_cast<char*>(&header), sizeof header, deadline, wake->get())
        || header.length > maximumPageReplyBytes) {
        abandon();
        return fail(PDFPageFailure::abandoned);
    }
    // These two answers are taken as a header alone. The child stays up, ready for the next page.
    if (header.status == quint32(PageReplyStatus::noPage))
        return fail(PDFPageFailure::unreadable);
    if (header.status == quint32(PageReplyStatus::refused))
        return fail(PDFPageFailure::refused);
    QByteArray payload(qsizetype(header.length), Qt::Uninitialized);
    if (header.status != quint32(PageReplyStatus::pageFollows)
        || !receive(payload.data(), size_t(payload.size()), deadline, wake->get())) {
        abandon();
        return fail(PDFPageFailure::abandoned);
    }
    std::optional<PageContents> contents = decodePageContents(payload);
    if (!contents) {
        abandon();
        return fail(PDFPageFailure::abandoned);
    }
    return std::move(*contents);
}

// One drawing per object: the box goes on the command line, so no request is sent, and an object
// whose child already runs is turned down. The deadline is set before the start, so launching
// counts against it.
Result<PDFPagePixels, PDFPageFailure> PageReaderProcess::drawFirstPage(QSize box)
{
    if (m_abandoned || m_pid >= 0 || m_limits.stop.isCancelled() || box.isEmpty())
        return fail(PDFPageFailure::abandoned);
    const auto deadline = std::chrono::steady_clock::now() + m_limits.pageTime;
    const auto wake = std::make_shared<FileDescriptor>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake->get() < 0)
        return fail(PDFPageFailure::abandoned);
    const CancellationRegistration stopping = m_limits.stop.onCancelled([wake] {
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(wake->get(), &one, sizeof one);
    });
    if (!start(
            {QByteArray(drawFirstPageArgument), QByteArray::number(box.width()), QByteArray::number(box.height())})) {
        abandon();
        return fail(PDFPageFailure::abandoned);
    }

    PageReplyHeader header;
    quint32 size[2] = {0, 0};
    if (!receive(reinterpret_cast<char*>(&header), sizeof header, deadline, wake->get())) {
        abandon();
        return fail(PDFPageFailure::abandoned);
    }
    if (header.status == quint32(PageReplyStatus::noPage)) {
        abandon();
        return fail(PDFPageFailure::unreadable);
    }
    if (header.status != quint32(PageReplyStatus::pageFollows) || header.length < sizeof size
        || !receive(reinterpret_cast<char*>(size), sizeof size, deadline, wake->get())) {
        abandon();
        return fail(PDFPageFailure::abandoned);
    }
    const qint64 width = size[0];
    const qint64 height = size[1];
    // The size comes from the child, so it must fit the box and agree with the length: 232 x 300
    // pixels need 8 + 278400 = 278408 bytes.
    if (width < 1 || height < 1 || width > box.width() || height > box.height()
        || header.length != sizeof size + quint64(width * height * 4)) {
        abandon();
        return fail(PDFPageFailure::abandoned);
    }
    PDFPagePixels pixels;
    pixels.size = QSize(int(width), int(height));
    pixels.premultipliedARGB = QByteArray(qsizetype(width * height * 4), Qt::Uninitialized);
    if (!receive(pixels.premultipliedARGB.data(), size_t(pixels.premultipliedARGB.size()), deadline, wake->get())) {
        abandon();
        return fail(PDFPageFailure::abandoned);
    }
    // The child is ended after a success as well; a further drawing needs a new object.
    abandon();
    return pixels;
}

} // namespace lumavoce::pdf_detail
