#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

// Local use counts of features, kept on this machine only. Safe from any
// thread; never fails.
class FeatureLedger final
{
public:
    static FeatureLedger &shared();

    void increment(const QString &feature, qint64 amount = 1);
    qint64 count(const QString &feature) const;
    QHash<QString, qint64> snapshot() const;
    void reset();

private:
    mutable QMutex m_mutex;
    QHash<QString, qint64> m_counts;
};
