#pragma once

#include "model/Conversation.h"
#include "workspace/ProjectGroup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The decisions of the welcome screen, without widgets.
namespace welcome {
// The first three conversations of the list.
QList<Conversation> recent(const QList<Conversation> &sessions);
enum class Submit
{
    nothing,
    browse,
    send
};
// Return, the send button or Ctrl+Return: nothing without canSend, the
// folder browser without a folder, else a send.
Submit submit(bool canSend, const QString &directory);
// A send goes out only with an absolute working folder.
bool sendsTo(const QString &directory);
QString sendTooltip(const QString &directory);
QString folderChipTitle(const QString &directory);
// The folder browser's recent list: every absolute project folder.
QStringList browserRecent(const QList<ProjectGroup> &groups);
QString placeholder(const std::optional<QString> &agentName);
double horizontalPadding(double availableWidth);
double topSpace(double availableHeight);
} // namespace welcome
