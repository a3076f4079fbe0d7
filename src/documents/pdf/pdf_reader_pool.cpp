#include "documents/pdf/pdf_reader_pool.h"

namespace lumavoce {

PDFReaderPool::PDFReaderPool(const PDFDocument& first)
    : m_first(first)
    , m_idle{first}
{
}

void PDFReaderPool::keepFirst()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_idle.clear();
}

std::optional<PDFDocument> PDFReaderPool::lend()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (!m_idle.empty()) {
            PDFDocument reader = std::move(m_idle.back());
            m_idle.pop_back();
            return reader;
        }
    }
    return m_first.openAnotherReader();
}

void PDFReaderPool::giveBack(PDFDocument reader)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_idle.push_back(std::move(reader));
}

void PDFReaderPool::close()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_idle.clear();
}

} // namespace lumavoce
