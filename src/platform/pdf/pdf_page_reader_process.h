#pragma once

// The asking side of a page reader: poppler reads each page in a process of its own (the page
// reader program), because poppler's work on a hostile page can be unbounded and nothing
// interrupts it inside a process. The process is ended with SIGKILL when a page takes longer than
// allowed, when the reading is stopped, or found dead when it went over its memory limit or
// crashed; each of these abandons the page, and the reader reads nothing more. Internal to the PDF
// layer.

#include "foundation/file_descriptor.h"
#include "foundation/result.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_page_pixels.h"
#include "platform/pdf/pdf_page_transfer.h"

#include <QList>
#include <QSize>
#include <QString>

#include <chrono>

#include <sys/types.h>

namespace lumavoce::pdf_detail {

// The wire: a request is the page index (a 32-bit integer); a reply is a 32-bit status
// (`pageFollows`, `noPage` or `refused`), the 64-bit length of what follows, and
// encodePageContents' bytes.
enum class PageReplyStatus : quint32 {
    pageFollows = 0,
    noPage = 1,
    // Over the work limit: not read, for safety.
    refused = 2,
};
struct PageReplyHeader {
    quint32 status = 0;
    quint32 reserved = 0;
    quint64 length = 0;
};
// A reply longer than this is taken as a broken reader.
constexpr quint64 maximumPageReplyBytes = quint64(1) << 30;
// A reader started with this argument and a width and a height draws page 0 within that many
// pixels and ends; its one reply is the header, the image's width and height (32-bit each) and
// its pixels as drawPDFFirstPage gives them.
constexpr const char* drawFirstPageArgument = "--draw-first-page";

// The page reader that runs with the application: installed beside it, or where the build made it.
QString installedPageReaderProgram();

// A copy of the bytes in a sealed, unnamed memory file for reader processes to read; an invalid
// descriptor when one cannot be made.
FileDescriptor sealedMemoryFile(const QByteArray& bytes);

class PageReaderProcess {
public:
    // Starts nothing yet: the process starts with the first read. `documentFile` (a sealed memory
    // file holding the document) must stay open while this object lives.
    PageReaderProcess(int documentFile, PDFPageReaderLimits limits);
    ~PageReaderProcess();
    PageReaderProcess(const PageReaderProcess&) = delete;
    PageReaderProcess& operator=(const PageReaderProcess&) = delete;

    Result<PageContents, PDFPageFailure> read(int index);

    // Starts the process now rather than with the first read, so that its start-up overlaps the
    // asking side's own work. A start that fails abandons the reader, as it would at the first read.
    void startEarly();

    // Has a reader of its own draw page 0 scaled to fit `box` pixels, on white, and end; none
    // (unreadable) when the page cannot be drawn. For a process that has read no page.
    Result<PDFPagePixels, PDFPageFailure> drawFirstPage(QSize box);

private:
    bool start(const QList<QByteArray>& extraArguments = {});
    // Kills and reaps the process; later reads fail at once.
    void abandon();
    // Reads exactly `length` bytes before the deadline; false when the process ended, the
    // deadline passed or the reading was stopped.
    bool receive(char* into, size_t length, std::chrono::steady_clock::time_point deadline, int wake);

    int m_documentFile;
    PDFPageReaderLimits m_limits;
    pid_t m_pid = -1;
    FileDescriptor m_channel;
    bool m_abandoned = false;
};

} // namespace lumavoce::pdf_detail
