/*
 * Pure functions that turn the welcome screen's inputs into what it shows and does; none keeps
 * state, so they can be called in any order.
 */
#include "window/core/WelcomeRules.h"

#include "text/Localization.h"

#include <algorithm>

namespace welcome {
QList<Conversation> recent(const QList<Conversation> &sessions)
{
    // A shorter list comes back whole, and an empty one stays empty.
    return sessions.mid(0, 3);
}

Submit submit(bool canSend, const QString &directory)
{
    // canSend is checked first, so an empty folder without canSend gives nothing, not the browser.
    if (!canSend)
        return Submit::nothing;
    if (directory.isEmpty())
        return Submit::browse;
    return Submit::send;
}

bool sendsTo(const QString &directory)
{
    return directory.startsWith(u'/');
}

QString sendTooltip(const QString &directory)
{
    return directory.isEmpty() ? L("选择工作目录") : L("回车发送，Shift+回车换行");
}

QString folderChipTitle(const QString &directory)
{
    return directory.isEmpty() ? L("项目或文件夹") : lastPathComponent(directory);
}

QStringList browserRecent(const QList<ProjectGroup> &groups)
{
    QStringList recent;
    for (const ProjectGroup &group : groups)
        if (group.location.startsWith(u'/'))
            recent.append(group.location);
    return recent;
}

QString placeholder(const std::optional<QString> &agentName)
{
    return L("给 {0} 发消息…", agentName.value_or(QStringLiteral("AI")));
}

double horizontalPadding(double availableWidth)
{
    // 5.5% of the width, held to 24–44: 600 gives 33, 300 gives 24, 1000 gives 44.
    return std::clamp(availableWidth * 0.055, 24.0, 44.0);
}

double topSpace(double availableHeight)
{
    // At least 56: 500 gives 80, 300 gives 56.
    return std::max(availableHeight * 0.16, 56.0);
}
} // namespace welcome
