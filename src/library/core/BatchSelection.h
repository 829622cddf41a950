#pragma once

#include "model/Conversation.h"
#include "library/core/BatchSessionResult.h"
#include "library/core/LibraryChoice.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

struct ProjectGroup;

// Which conversations the batch sheet works on: all projects, one project,
// or a fixed set of conversations.
struct BatchSessionScope
{
    std::optional<QString> projectID;
    QString title;
    std::optional<QSet<QString>> sessionIDs;

    bool operator==(const BatchSessionScope &) const = default;
    // "recent:" and the sorted ids, else the project id, else "all".
    QString id() const;

    static BatchSessionScope all();
    static BatchSessionScope project(const ProjectGroup &group);
    static BatchSessionScope recent(const QList<Conversation> &conversations);
};

// The pure rules of the batch sheet: candidates, search, selection,
// confirmation texts and the summary of a run.
namespace batchselection {
// The base list is the scope's project (or every conversation), followed by
// the conversations that failed last time. A conversation stays when it
// belongs to the sheet's account, the scope admits it, the host has not
// already done it, and no earlier copy of it stayed.
QList<Conversation> candidates(const QList<Conversation> &base, const QList<Conversation> &failedRecords,
                               const std::optional<QString> &accountID, const BatchSessionScope &scope,
                               const QSet<QString> &completed);
// The base list for a scope: its project's conversations, none when the
// project is gone, or all of them without a project.
QList<Conversation> baseFor(const BatchSessionScope &scope, const QList<ProjectGroup> &projects,
                            const QList<Conversation> &sessions);
// Title or project contains the trimmed search, ignoring case.
QList<Conversation> visible(const QList<Conversation> &candidates, const QString &search);
// The selected candidates in candidate order, hidden ones included.
QList<Conversation> chosen(const QList<Conversation> &candidates, const QSet<QString> &selected);
bool allVisibleSelected(const QList<Conversation> &visible, const QSet<QString> &selected);
// Select all visible rows, or deselect exactly them when all are selected.
QSet<QString> toggledAll(const QList<Conversation> &visible, const QSet<QString> &selected);
// The selection reduced to what is still a candidate.
QSet<QString> pruned(const QSet<QString> &selected, const QList<Conversation> &candidates);

struct ConfirmationTexts
{
    QString title;
    QString message;
    QString confirm;
    bool destructive = false;
};
// The alert before a batch of `count` conversations; archive or delete.
ConfirmationTexts confirmation(LibraryChoice::Action action, int count);
// "已归档 {0} 条会话" or "已删除 {0} 条会话", and "，{0} 条未完成" when some failed.
QString summary(LibraryChoice::Action action, const BatchSessionResult &result);
enum class Outcome
{
    success,
    attention,
    error
};
Outcome outcome(const BatchSessionResult &result);
// The records that failed, in the order they were sent.
QList<Conversation> failedRecords(const QList<Conversation> &records, const BatchSessionResult &result);
} // namespace batchselection
