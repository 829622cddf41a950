#pragma once

#include "model/Account.h"
#include "model/Conversation.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// What the batch sheet shows, decided without widgets: the tab titles, the
// subtitle, the placeholders, the empty state, the row details and the
// footer.
namespace batchsheet {
enum class Tab
{
    active,
    archived
};
QString tabRawValue(Tab tab);

// "当前会话 · n" always; "已归档" with " · n" only from one on.
QString tabTitle(Tab tab, int candidates, int archivedAndDeleted);
// The subtitle's scope part and its count ("{0} 条会话").
QString subtitleScope(Tab tab, const QString &scopeTitle);
QString subtitleCount(Tab tab, int candidates, int archivedAndDeleted);
QString searchPlaceholder(Tab tab);
QString selectAllTitle(bool allVisibleSelected);

struct EmptyState
{
    enum class Kind
    {
        none,
        spinner,
        message
    };
    Kind kind = Kind::none;
    QString symbol;
    QString title;
    QString description;
    bool operator==(const EmptyState &) const = default;
};
// The one empty state of a tab; the titles test the search as typed.
EmptyState emptyState(Tab tab, const QString &search, bool accountBound, bool contextIsCurrent, int visible,
                      int matchingArchived, int matchingDeleted, const std::optional<QString> &syncError);

// The details line of a selection row: the project only without a project
// scope, the time when it reads, and "执行中" for a running conversation
// without a failure text.
QStringList rowDetails(const Conversation &conversation, bool projectScope, bool running,
                       const QHash<QString, QString> &failures);
// Two-digit month and day, the hour with its AM/PM marker and the minute.
QString rowTime(const std::optional<QString> &updatedAt);

// "正在处理 {0} / {1}".
QString progress(int processed, int total);
// "已选 {0} 条", "{0} 条可恢复".
QString selectionCount(int selected);
QString recoverableCount(int count);
// The delete button shows unless the account cannot delete or a chosen
// conversation is read-only here.
bool showsDelete(const std::optional<Account> &account, const QList<Conversation> &chosen);
} // namespace batchsheet
