#include "platform/pdf/pdf_page_reader_service.h"

#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_page_pixels.h"
#include "platform/pdf/pdf_page_reader_process.h"
#include "platform/pdf/pdf_page_transfer.h"

#include <QByteArray>

#include <cerrno>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumavoce {
namespace {

using namespace pdf_detail;

constexpr int channelFd = 3;
constexpr int documentFd = 4;

bool sendAll(const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::send(channelFd, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

bool receiveAll(char* into, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::recv(channelFd, into, length, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        length -= size_t(n);
    }
    return true;
}

std::optional<QByteArray> readDocument()
{
    struct stat status { };
    if (::fstat(documentFd, &status) != 0 || status.st_size < 0)
        return std::nullopt;
    // The asking process seals the file against shrinking and writing, so it can be mapped: no
    // page under the mapping can go away, and every reader shares the same memory. A file that
    // is not sealed so is copied.
    const int seals = ::fcntl(documentFd, F_GET_SEALS);
    const int needed = F_SEAL_SHRINK | F_SEAL_WRITE;
    if (status.st_size > 0 && seals >= 0 && (seals & needed) == needed) {
        void* mapped = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_SHARED, documentFd, 0);
        if (mapped != MAP_FAILED) {
            ::close(documentFd);
            // Mapped for the life of the process, which the document shares.
            return QByteArray::fromRawData(static_cast<const char*>(mapped), qsizetype(status.st_size));
        }
    }
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(documentFd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    ::close(documentFd);
    return bytes;
}

void limitMemory(long long bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory is counted as data: a limit would stop it from starting.
    (void)bytes;
#else
    if (bytes > 0) {
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        ::setrlimit(RLIMIT_DATA, &limit);
    }
#endif
}

// Every page allocates and frees about the same memory again. Handing it back to the system
// after each page and faulting it in anew for the next one took more time than reading the page:
// freed memory stays with the process (its data limit still bounds it) and the next page reuses it.
void keepFreedMemory()
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

// A reader whose asking process died (killed, crashed) must not go on reading a page that may
// never end: it leaves as soon as the other end of the channel closes.
void leaveWithTheAskingProcess()
{
    std::thread([] {
        pollfd watched{channelFd, POLLRDHUP, 0};
        while (::poll(&watched, 1, -1) < 0 && errno == EINTR) { }
        ::_exit(0);
    }).detach();
}

bool answer(const std::optional<PDFDocument>& document, int index)
{
    Result<PDFPage, PDFPageFailure> page = fail(PDFPageFailure::unreadable);
    if (document)
        page = document->readPage(index);
    PageReplyHeader header;
    if (!page) {
        header.status =
            quint32(page.error() == PDFPageFailure::refused ? PageReplyStatus::refused : PageReplyStatus::noPage);
        return sendAll(reinterpret_cast<const char*>(&header), sizeof header);
    }
    PageContents contents;
    contents.rotation = page->rotation();
    contents.crop = page->cropBox();
    contents.text = page->text();
    contents.boxes = page->characterBoxes();
    contents.runs = page->fontRuns();
    contents.raised = page->raisedCharacters();
    const QByteArray payload = encodePageContents(contents);
    header.status = quint32(PageReplyStatus::pageFollows);
    header.length = quint64(payload.size());
    return sendAll(reinterpret_cast<const char*>(&header), sizeof header)
        && sendAll(payload.constData(), size_t(payload.size()));
}

// Draws page 0 within the box and sends it as the one reply.
int drawFirstPage(const QByteArray& bytes, QSize box)
{
    const std::optional<PDFPagePixels> drawn = drawPDFFirstPage(bytes, box);
    PageReplyHeader header;
    if (!drawn) {
        header.status = quint32(PageReplyStatus::noPage);
        return sendAll(reinterpret_cast<const char*>(&header), sizeof header) ? 0 : 1;
    }
    const quint32 size[2] = {quint32(drawn->size.width()), quint32(drawn->size.height())};
    header.status = quint32(PageReplyStatus::pageFollows);
    header.length = sizeof size + quint64(drawn->premultipliedARGB.size());
    const bool sent = sendAll(reinterpret_cast<const char*>(&header), sizeof header)
        && sendAll(reinterpret_cast<const char*>(size), sizeof size)
        && sendAll(drawn->premultipliedARGB.constData(), size_t(drawn->premultipliedARGB.size()));
    return sent ? 0 : 1;
}

} // namespace

int runPDFPageReader(int argc, char** argv)
{
    long long memoryLimit = 0;
    std::optional<QSize> drawnBox;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--memory-limit") == 0)
            memoryLimit = std::atoll(argv[i + 1]);
        if (std::strcmp(argv[i], pdf_detail::drawFirstPageArgument) == 0 && i + 2 < argc)
            drawnBox = QSize(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
    }
    leaveWithTheAskingProcess();
    limitMemory(memoryLimit);
    keepFreedMemory();
    std::optional<QByteArray> bytes = readDocument();
    if (!bytes)
        return 1;
    if (drawnBox)
        return drawFirstPage(*bytes, *drawnBox);
    const std::optional<PDFDocument> document = PDFDocument::open(std::move(*bytes));
    for (;;) {
        qint32 index = 0;
        if (!receiveAll(reinterpret_cast<char*>(&index), sizeof index))
            return 0;
        if (!answer(document, index))
            return 0;
    }
}

} // namespace lumavoce
