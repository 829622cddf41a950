/*
 * Holds the set of open row keys and emits changed on writes. The ActivityRows helpers build those
 * keys and decide how many entries of a long work are shown.
 */
#include "rounds/core/ActivityOpenState.h"

#include "text/Localization.h"

ActivityOpenState::ActivityOpenState(QObject *parent) : QObject(parent) {}

void ActivityOpenState::setOpen(const QString &key, bool open)
{
    if (open)
        m_open.insert(key);
    else
        m_open.remove(key);
    emit changed();
}

void ActivityOpenState::setAll(const QSet<QString> &keys)
{
    if (m_open == keys)
        return;
    m_open = keys;
    emit changed();
}

namespace ActivityRows {

QString allKey(const ActivityWork &work)
{
    return work.id + QStringLiteral("-all");
}

QString stepKey(const ActivityWork &work, const ActivityWork::Entry &entry)
{
    return work.id + (entry.isThought() ? entry.asThought().id : entry.asCall().tool.id);
}

Visible visibleEntries(const ActivityWork &work, const ActivityOpenState &open)
{
    const qsizetype total = work.entries.size();
    // Example: 45 entries with the all key closed give 30 shown and 15 hidden; 30 or fewer
    // entries, or an open all key, show every entry.
    if (total <= entryLimit || open.isOpen(allKey(work)))
        return {total, 0};
    return {entryLimit, total - entryLimit};
}

QString showAllTitle(qsizetype hidden)
{
    if (hidden <= 0)
        return {};
    return hidden == 1 ? L("还有 1 步") : L("还有 {0} 步", hidden);
}

QString accessibleTitle(const ActivityWork &work)
{
    if (work.failed < 1)
        return work.title;
    return work.title + QStringLiteral(", ") + L("{0} 步失败", work.failed);
}

bool thoughtOpens(const ActivityWork::Thought &thought)
{
    // The length test counts UTF-16 code units, so a headline longer than 20 units opens even with
    // an empty rest.
    return !thought.rest.isEmpty() || thought.line.size() > 20;
}

} // namespace ActivityRows
