#include "library/covers/cover_byte_cache.h"

namespace lumavoce {

CoverByteCache::CoverByteCache(qsizetype countLimit, qint64 costLimit)
    : m_countLimit(countLimit)
    , m_costLimit(costLimit)
{
}

std::optional<QByteArray> CoverByteCache::object(const QString& key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return std::nullopt;
    m_order.splice(m_order.begin(), m_order, found.value());
    return m_order.front().bytes;
}

void CoverByteCache::insert(const QString& key, QByteArray bytes)
{
    if (const auto found = m_index.find(key); found != m_index.end()) {
        m_totalCost -= found.value()->bytes.size();
        m_order.erase(found.value());
        m_index.erase(found);
    }
    if (bytes.size() > m_costLimit)
        return;
    m_totalCost += bytes.size();
    m_order.push_front(Entry{key, std::move(bytes)});
    m_index.insert(key, m_order.begin());
    evictBeyondLimits();
}

void CoverByteCache::evictBeyondLimits()
{
    while (!m_order.empty() && (count() > m_countLimit || m_totalCost > m_costLimit)) {
        m_totalCost -= m_order.back().bytes.size();
        m_index.remove(m_order.back().key);
        m_order.pop_back();
    }
}

} // namespace lumavoce
