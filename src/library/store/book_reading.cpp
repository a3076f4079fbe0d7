#include "library/store/book_reading.h"

namespace lumavoce {

bool BookReading::openEnded(const CancellationToken& token)
{
    if (m_openToken != token)
        return false;
    m_openToken.reset();
    return true;
}

SerialWorker& BookReading::worker()
{
    if (!m_worker)
        m_worker = std::make_unique<SerialWorker>(QStringLiteral("reading plans"));
    return *m_worker;
}

} // namespace lumavoce
