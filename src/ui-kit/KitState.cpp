/*
 * Holds small pieces of interface state. It filters picker rows by a trimmed query, counts menu
 * rebuilds per name when a command-line flag is set, and keeps the signed change of a live number
 * that clears itself after a wait. LiveCountChange pairs a generation counter with a shared alive
 * flag, so a delayed clear acts only for the newest change and only while the object exists.
 */
#include "ui-kit/KitState.h"

#include "platform/Clock.h"
#include "text/Localization.h"

#include <QCoreApplication>
#include <QPointer>

namespace pickerpanel {
QList<PickerItem> matches(const QList<PickerItem> &items, const QString &query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // Only spaces and tabs are trimmed, so the query "  ab\t" searches for "ab".
    while (start < end && blank(query.at(start)))
        ++start;
    while (end > start && blank(query.at(end - 1)))
        --end;
    const QString needle = query.mid(start, end - start);
    if (needle.isEmpty())
        return items;
    QList<PickerItem> found;
    for (const PickerItem &item : items)
        if (item.title.contains(needle, Qt::CaseInsensitive) ||
            item.detail.contains(needle, Qt::CaseInsensitive))
            found.append(item);
    return found;
}

QString emptyText(const QList<PickerItem> &items)
{
    // Tells an empty list apart from a list that the query filtered down to nothing.
    return items.isEmpty() ? L("还没有最近的文件夹") : L("没有匹配的文件夹");
}
} // namespace pickerpanel

MenuBuilds &MenuBuilds::shared()
{
    // The argument list is read once, when shared() is first called.
    static MenuBuilds builds(QCoreApplication::arguments().contains(QStringLiteral("-menu-builds")));
    return builds;
}

int MenuBuilds::note(const QString &name)
{
    if (!m_enabled || name.isEmpty())
        return 0;
    // A new name starts at 0, so its first build returns 1.
    return ++m_counts[name];
}

LiveCountChange::LiveCountChange(std::optional<qint64> observed, QObject *parent)
    : QObject(parent), m_observed(observed)
{}

LiveCountChange::~LiveCountChange()
{
    *m_alive = false;
}

void LiveCountChange::observe(std::optional<qint64> observed)
{
    if (observed == m_observed)
        return;
    const std::optional<qint64> old = m_observed;
    m_observed = observed;
    // Bumped on every real change, so a clear still waiting from an earlier change no longer
    // matches.
    ++m_generation;
    // Example: 5→8 shows +3. 8→nullopt clears a shown amount and emits only if one was shown.
    // nullopt→4 shows nothing.
    if (!old || !observed) {
        if (m_amount) {
            m_amount.reset();
            emit changed();
        }
        return;
    }
    m_amount = *observed - *old;
    emit changed();
    expireAfterWait(m_generation);
}

namespace {
QCoro::Task<> waitThenExpire(std::shared_ptr<bool> alive, std::function<void()> expire)
{
    co_await Clock::shared().sleep(LiveCountChange::kVisibleSeconds);
    // The coroutine holds its own copy of the alive flag, which the destructor sets false, so it
    // can check after the object is gone.
    if (*alive)
        expire();
}
} // namespace

void LiveCountChange::expireAfterWait(quint64 generation)
{
    QPointer<LiveCountChange> self = this;
    waitThenExpire(m_alive, [self, generation] {
        // Only the newest change may clear itself: a newer one restarted the wait.
        if (self && self->m_generation == generation && self->m_amount) {
            self->m_amount.reset();
            emit self->changed();
        }
    });
}
