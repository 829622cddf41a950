/*
 * Builds the context-menu items for one conversation as plain values, each but the handoff
 * carrying the LibraryChoice that sessionChoice makes for it. Which items appear depends on the
 * archived, host and handoff flags and on whether the conversation has a recovery deadline.
 */
#include "library/core/SessionActionItems.h"

#include "library/core/LibraryConfirmation.h"
#include "text/Localization.h"

using Action = LibraryChoice::Action;

QList<SessionActionItem> sessionactions::items(const Conversation &conversation, bool archived,
                                               bool hostSelected, bool hasHandoffTargets)
{
    using Kind = SessionActionItem::Kind;
    QList<SessionActionItem> result;
    // A set recoverUntil marks a conversation as deleted but still recoverable, and such a
    // conversation can be recovered but not renamed or deleted.
    const bool recentlyDeleted = conversation.recoverUntil.has_value();
    if (!archived && hostSelected && hasHandoffTargets)
        result.append({Kind::handoff, L("无感接力到…"), QStringLiteral("bolt.horizontal.fill"),
                       QStringLiteral("seamlessHandoff"), false, std::nullopt});
    if (!recentlyDeleted)
        result.append({Kind::rename, L("重命名"), QStringLiteral("pencil"), QStringLiteral("renameSession"),
                       false, sessionChoice(conversation, Action::rename)});
    // The text follows how the row is shown; the action follows whether the
    // conversation was deleted first.
    const Action action = recentlyDeleted ? Action::recover : archived ? Action::restore : Action::archive;
    result.append({Kind::archiveOrRestore, archived ? L("恢复会话") : L("归档会话"),
                   archived ? QStringLiteral("tray.and.arrow.up") : QStringLiteral("archivebox"),
                   archived ? QStringLiteral("restoreSession") : QStringLiteral("archiveSession"), false,
                   sessionChoice(conversation, action)});
    // Deleting needs canDelete to agree and needs desktopReadOnly to be anything but true; it is
    // the only item flagged destructive.
    if (!recentlyDeleted && conversation.canDelete(nullptr) && conversation.desktopReadOnly != true)
        result.append({Kind::remove, L("删除会话"), QStringLiteral("trash"), QStringLiteral("deleteSession"),
                       true, sessionChoice(conversation, Action::deleteSession)});
    return result;
}
