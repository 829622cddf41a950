#pragma once

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <list>
#include <optional>
#include <utility>

// A process-wide memory of values that can be rebuilt: bounded by a number of
// entries and a total cost, usable from any thread. When a limit is passed,
// the least recently used entries go first. A limit of 0 means no limit.
template <class K, class V> class CostCache final
{
    Q_DISABLE_COPY_MOVE(CostCache)
public:
    CostCache(qsizetype countLimit = 0, qint64 totalCostLimit = 0)
        : m_countLimit(countLimit), m_totalCostLimit(totalCostLimit)
    {}

    std::optional<V> object(const K &key)
    {
        QMutexLocker lock(&m_lock);
        auto found = m_index.find(key);
        if (found == m_index.end())
            return std::nullopt;
        m_order.splice(m_order.end(), m_order, found.value());
        return found.value()->value;
    }

    bool contains(const K &key) const
    {
        QMutexLocker lock(&m_lock);
        return m_index.contains(key);
    }

    // Stores `value` under `key`, replacing an earlier entry, and evicts the
    // oldest entries while a limit is passed. An entry that alone costs more
    // than the total limit is not kept.
    void insert(const K &key, V value, qint64 cost = 0)
    {
        QMutexLocker lock(&m_lock);
        if (auto found = m_index.find(key); found != m_index.end()) {
            m_totalCost -= found.value()->cost;
            m_order.erase(found.value());
            m_index.erase(found);
        }
        if (m_totalCostLimit > 0 && cost > m_totalCostLimit)
            return;
        m_order.push_back(Entry{key, std::move(value), cost});
        m_index.insert(key, std::prev(m_order.end()));
        m_totalCost += cost;
        while (!m_order.empty() && ((m_countLimit > 0 && qsizetype(m_order.size()) > m_countLimit) ||
                                    (m_totalCostLimit > 0 && m_totalCost > m_totalCostLimit))) {
            m_totalCost -= m_order.front().cost;
            m_index.remove(m_order.front().key);
            m_order.pop_front();
        }
    }

    void remove(const K &key)
    {
        QMutexLocker lock(&m_lock);
        if (auto found = m_index.find(key); found != m_index.end()) {
            m_totalCost -= found.value()->cost;
            m_order.erase(found.value());
            m_index.erase(found);
        }
    }

    void clear()
    {
        QMutexLocker lock(&m_lock);
        m_index.clear();
        m_order.clear();
        m_totalCost = 0;
    }

    qsizetype count() const
    {
        QMutexLocker lock(&m_lock);
        return qsizetype(m_order.size());
    }
    qint64 totalCost() const
    {
        QMutexLocker lock(&m_lock);
        return m_totalCost;
    }
    qsizetype countLimit() const { return m_countLimit; }
    qint64 totalCostLimit() const { return m_totalCostLimit; }

private:
    struct Entry
    {
        K key;
        V value;
        qint64 cost = 0;
    };
    mutable QMutex m_lock;
    const qsizetype m_countLimit;
    const qint64 m_totalCostLimit;
    qint64 m_totalCost = 0;
    std::list<Entry> m_order; // oldest first
    QHash<K, typename std::list<Entry>::iterator> m_index;
};
