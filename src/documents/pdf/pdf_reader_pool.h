#pragma once

// Hands each worker a reader of its own: poppler's objects must not be used from two threads at
// once. Readers are opened on demand, so there are never more than pages being read at a time,
// and go back to the pool after each page. Safe from any thread.

#include "platform/pdf/pdf_document.h"

#include <mutex>
#include <optional>
#include <vector>

namespace lumavoce {

class PDFReaderPool {
public:
    explicit PDFReaderPool(const PDFDocument& first);

    // From now on pages are read by other threads: the first reader stays with the calling
    // thread (what poppler and qpdf cache while reading a page lands in the reading thread's
    // malloc arena, and the first reader lives as long as the whole read).
    void keepFirst();

    // A reader for the calling thread alone until it is given back; nothing when another one
    // cannot be opened.
    std::optional<PDFDocument> lend();
    void giveBack(PDFDocument reader);

    // Frees the extra readers (each holds a parsed copy of the document's structure).
    void close();

private:
    const PDFDocument& m_first;
    std::mutex m_lock;
    std::vector<PDFDocument> m_idle;
};

} // namespace lumavoce
