/*
 * Shares document readers between threads under one mutex: m_idle holds those free to lend,
 * m_opened counts the slots taken. A worker calls lend, reads, then calls giveBack, which wakes
 * one waiter. The pool only refers to the first document, which must outlive it.
 */
#include "documents/pdf/pdf_reader_pool.h"

#include <algorithm>

namespace lumavoce {

std::optional<PDFDocument> openPDFForReading(QByteArray bytes, const std::optional<PDFPageReaderLimits>& pageReader,
                                             const CancellationToken& stop)
{
    if (!pageReader)
        return PDFDocument::open(std::move(bytes));
    PDFPageReaderLimits limits = *pageReader;
    limits.stop = stop;
    return PDFDocument::open(std::move(bytes), std::move(limits));
}

PDFReaderPool::PDFReaderPool(const PDFDocument& first, int maximumReaders)
    : m_first(first)
    , m_maximum(std::max(maximumReaders, 1))
    , m_idle{first}
{
}

// Empties the whole idle list, so it goes before startAll, whose readers would be dropped yet
// still counted.
void PDFReaderPool::keepFirst()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_idle.clear();
}

void PDFReaderPool::startAll()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    for (; m_opened < m_maximum; ++m_opened) {
        std::optional<PDFDocument> opened = m_first.openAnotherReader();
        if (!opened)
            break;
        m_idle.push_back(std::move(*opened));
    }
    for (const PDFDocument& reader : m_idle)
        reader.startPageReader();
}

std::optional<PDFDocument> PDFReaderPool::lend()
{
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_returned.wait(guard, [&] { return !m_idle.empty() || m_opened < m_maximum; });
        if (!m_idle.empty()) {
            PDFDocument reader = std::move(m_idle.back());
            m_idle.pop_back();
            return reader;
        }
        // Claims the slot before unlocking, so opening runs outside the lock within the maximum:
        // at 3 of 4, one caller makes it 4 and the next waits.
        ++m_opened;
    }
    std::optional<PDFDocument> opened = m_first.openAnotherReader();
    if (!opened) {
        const std::lock_guard<std::mutex> guard(m_lock);
        // Gives the claimed slot back, so a woken waiter can try opening one itself.
        --m_opened;
        m_returned.notify_one();
    }
    return opened;
}

void PDFReaderPool::giveBack(PDFDocument reader)
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_idle.push_back(std::move(reader));
    }
    m_returned.notify_one();
}

void PDFReaderPool::close()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_idle.clear();
}

} // namespace lumavoce
