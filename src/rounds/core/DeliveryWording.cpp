/*
 * Chooses the translated one-line delivery wording for a handed-on prompt, and the moment it
 * switches to the waited wording.
 */
#include "rounds/core/DeliveryWording.h"

#include "text/Localization.h"

namespace DeliveryWording {

QString text(const QString &state, const std::optional<QString> &target, bool waited)
{
    const bool desktop = target && *target == u"desktop";
    if (state == u"delivered")
        return L("已接收");
    if (state == u"held")
        return desktop ? L("Claude 桌面版扣住了这条，要在主机上点放行") : L("等待原窗口确认");
    if (state == u"denied")
        return L("已拒绝");
    if (state == u"dropped" || state == u"expired" || state == u"failed")
        return L("未送达");
    if ((state == u"sent" || state == u"unconfirmed") && waited)
        return desktop ? L("已交给 Claude 桌面版，还没看到它进入会话")
                       : L("已交给原窗口，还没看到它进入会话");
    return L("等待送达确认");
}

QDateTime deadline(const std::optional<QDateTime> &since)
{
    // A missing or invalid time gives the epoch, so waited() is true for any current time and no
    // redraw is scheduled.
    if (!since || !since->isValid())
        return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return since->addSecs(waitSeconds);
}

bool waited(const std::optional<QDateTime> &since, const QDateTime &now)
{
    return now >= deadline(since);
}

std::optional<qint64> msecsUntilRedraw(const std::optional<QDateTime> &since, const QDateTime &now)
{
    // Example: since 12:00:00 and now 12:00:04 gives a deadline of 12:00:10, so 6000 ms remain. At
    // 12:00:10 or later the result is none.
    const qint64 left = now.msecsTo(deadline(since));
    if (left <= 0)
        return std::nullopt;
    return left;
}

} // namespace DeliveryWording
