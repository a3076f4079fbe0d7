#pragma once

// Hands each worker a reader of its own: poppler's objects must not be used from two threads at
// once. Readers are opened on demand, never more than `maximumReaders` (the first included), and
// go back to the pool after each page; a worker that finds every reader out waits for one. For
// a document read in page readers each reader is a process, so the pool is the set of page
// readers of one reading, started once and reused page after page. Safe from any thread.

#include "platform/pdf/pdf_document.h"

#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace lumavoce {

// The document over `bytes`, its pages read in page readers within `pageReader` (stopped at
// once by `stop`), or in this process when there are no limits; nothing when it cannot be opened.
std::optional<PDFDocument> openPDFForReading(QByteArray bytes, const std::optional<PDFPageReaderLimits>& pageReader,
                                             const CancellationToken& stop);

class PDFReaderPool {
public:
    explicit PDFReaderPool(const PDFDocument& first, int maximumReaders = std::numeric_limits<int>::max());

    // From now on pages are read by other threads: the first reader stays with the calling
    // thread (what poppler and qpdf cache while reading a page lands in the reading thread's
    // malloc arena, and the first reader lives as long as the whole read). It still counts
    // towards the maximum.
    void keepFirst();

    // Opens every reader the pool may hold now and starts their page readers (for a document
    // read in page readers), so that all of them are ready by the first pages; the readers that
    // cannot be opened are left out.
    void startAll();

    // A reader for the calling thread alone until it is given back; nothing when another one
    // cannot be opened.
    std::optional<PDFDocument> lend();
    void giveBack(PDFDocument reader);

    // Frees the extra readers (each holds a parsed copy of the document's structure, or a page
    // reader process).
    void close();

private:
    const PDFDocument& m_first;
    const int m_maximum;
    std::mutex m_lock;
    std::condition_variable m_returned;
    std::vector<PDFDocument> m_idle;
    int m_opened = 1;
};

} // namespace lumavoce
