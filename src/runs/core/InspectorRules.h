#pragma once

#include "model/Conversation.h"
#include "model/HostInfo.h"
#include "model/Job.h"
#include "model/Transcript.h"
#include "runs/core/Inspection.h"
#include "ui-kit/core/InkTokens.h"

#include <QList>
#include <QString>
#include <optional>

struct SavedHost;

// The decisions of the run inspector, pure so that they are tested without
// widgets: the header's status line, the panes with their counts, and the
// rows of each pane.
namespace runinspector {
struct Status
{
    QString text;
    QString symbol;
    InkRole color;
    bool operator==(const Status &) const = default;
};
Status status(const std::optional<EditorSession> &editor, const std::optional<Job> &job,
              const std::optional<Transcript> &transcript);

struct Pane
{
    QString id;
    QString title;
    QString symbol;
    std::optional<qint64> count; // none: the pane shows no badge and is never dimmed
    bool dimmed() const { return count && *count == 0; }
    bool showsBadge() const { return count && *count >= 1; }
};
// The panes in their fixed order; the error pane only when `errorText` gives one.
QList<Pane> panes(const std::optional<Job> &job, const Inspection &inspection, const TaskPlan &plan,
                  qsizetype replyLinks);

// The text of the error pane, or none when the pane is not shown.
std::optional<QString> errorText(const std::optional<Job> &job);
// The header's branch, when a transcript names a non-empty one.
std::optional<QString> headerBranch(const std::optional<Transcript> &transcript);

// The status word of a tool call.
QString state(const TranscriptTool &tool);
InkRole stateColor(const TranscriptTool &tool);
// The model of the newest turn that names one; "未提供" otherwise.
QString model(const std::optional<Transcript> &transcript);
// The last five calls (all of them when there are fewer), oldest on top.
QList<TranscriptTool> recentCalls(const Inspection &inspection);
QString agentTitle(const TranscriptTool &tool);
QString agentCaption(const TranscriptTool &tool);
QString backgroundTitle(const TranscriptTool &tool);
// "分支": the transcript's branch as it is (even empty), "未提供" without one.
QString branchValue(const std::optional<Transcript> &transcript);
// The scope of the link index: host context, account, conversation.
QString scope(const SavedHost &host, const Conversation &session);
// The reply links that are not already shown as outputs or deleted files.
QList<ReplyLink> newLinks(const QList<ReplyLink> &links, const Inspection &inspection,
                          const std::optional<QString> &cwd);
QString lastComponent(const QString &path);
} // namespace runinspector
