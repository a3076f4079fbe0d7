#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <list>
#include <optional>

namespace lumavoce {

// Least-recently-used PNG bytes by key, bounded both by entry count and by total byte count
// (QCache bounds only one total). Not thread-safe: the loader uses it on its own worker.
class CoverByteCache {
public:
    CoverByteCache(qsizetype countLimit, qint64 costLimit);

    std::optional<QByteArray> object(const QString& key);
    // An entry larger than the cost limit is not kept.
    void insert(const QString& key, QByteArray bytes);

    qsizetype count() const { return qsizetype(m_order.size()); }
    qint64 totalCost() const { return m_totalCost; }
    bool contains(const QString& key) const { return m_index.contains(key); }

private:
    struct Entry {
        QString key;
        QByteArray bytes;
    };
    void evictBeyondLimits();

    qsizetype m_countLimit;
    qint64 m_costLimit;
    qint64 m_totalCost = 0;
    std::list<Entry> m_order; // most recent first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

} // namespace lumavoce
