#pragma once

#include "rounds/core/ActivityWork.h"

#include <QObject>
#include <QSet>
#include <QString>

// Which activity rows of one conversation screen are open: work rows by
// their id, "<work id>-all" for a work that shows all its entries, and steps
// by the work id followed directly by the step's own id. The keys stay the
// same while a round grows, so rows stay open while steps stream in.
// Main thread only.
class ActivityOpenState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivityOpenState)
public:
    explicit ActivityOpenState(QObject *parent = nullptr);

    bool isOpen(const QString &key) const { return m_open.contains(key); }
    // Every write notifies, also one that changes nothing.
    void setOpen(const QString &key, bool open);
    void toggle(const QString &key) { setOpen(key, !isOpen(key)); }
    // Replaces all keys; an equal set notifies nobody.
    void setAll(const QSet<QString> &keys);

signals:
    void changed();

private:
    QSet<QString> m_open;
};

// What an open work row shows of its entries.
namespace ActivityRows {
// Beyond this many entries a work shows only the first ones and a button.
inline constexpr qsizetype entryLimit = 30;

QString allKey(const ActivityWork &work);
QString stepKey(const ActivityWork &work, const ActivityWork::Entry &entry);

struct Visible
{
    qsizetype shown = 0;  // the first `shown` entries
    qsizetype hidden = 0; // entries behind the "还有 … 步" button
    bool operator==(const Visible &) const = default;
};
Visible visibleEntries(const ActivityWork &work, const ActivityOpenState &open);
// "还有 1 步" or "还有 {0} 步", translated; empty when nothing is hidden.
QString showAllTitle(qsizetype hidden);
// The header's accessible name: the title, with ", {0} 步失败" when calls failed.
QString accessibleTitle(const ActivityWork &work);
// A thought opens only when it has more to show than its one-line headline.
bool thoughtOpens(const ActivityWork::Thought &thought);
} // namespace ActivityRows
