/*
 * Process-wide feature use counters in a mutex-guarded hash; shared() gives the single instance,
 * and every read, copy or reset takes the same lock.
 */
#include "diagnostics/FeatureLedger.h"

#include <QMutexLocker>

FeatureLedger &FeatureLedger::shared()
{
    static FeatureLedger ledger;
    return ledger;
}

void FeatureLedger::increment(const QString &feature, qint64 amount)
{
    // Empty names and zero amounts are ignored; a negative amount lowers the count.
    if (feature.isEmpty() || amount == 0)
        return;
    QMutexLocker lock(&m_mutex);
    m_counts[feature] += amount;
}

qint64 FeatureLedger::count(const QString &feature) const
{
    QMutexLocker lock(&m_mutex);
    // An unknown feature counts as 0.
    return m_counts.value(feature);
}

QHash<QString, qint64> FeatureLedger::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    return m_counts;
}

void FeatureLedger::reset()
{
    QMutexLocker lock(&m_mutex);
    m_counts.clear();
}
