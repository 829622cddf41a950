/*
 * Registers the batch and archive sheets in the window's sheet slot. It also builds the handoff
 * provider those sheets use to list target accounts and run a seamless handoff of a conversation.
 * Both sheets are embedded through inSlot, which clears the slot when the dialog finishes. The
 * provider and the archived opener hold the workspace, library and focus inbox through QPointer.
 * An operation that outlives them then stops or returns nothing.
 */
#include "app/LibraryScreens.h"

#include "focus/core/FocusInboxService.h"
#include "handoff/core/HandoffRecords.h"
#include "handoff/core/HandoffTalk.h"
#include "handoff/core/HandoffTargets.h"
#include "library/ArchivedList.h"
#include "library/BatchSessionView.h"
#include "library/core/ConversationLibrary.h"
#include "workspace/Workspace.h"

#include <QPointer>
#include <QUuid>

namespace libraryscreens {

namespace {
// Shown inside the window's sheet slot, which closes it when it ends.
QWidget *inSlot(QDialog *sheet, const SheetContext &context)
{
    // Qt::Widget embeds the dialog in the slot; setSheet is copied because context is a reference
    // valid only during the call.
    sheet->setWindowFlags(Qt::Widget);
    const auto close = context.setSheet;
    QObject::connect(sheet, &QDialog::finished, sheet, [close] {
        if (close)
            close(std::nullopt);
    });
    return sheet;
}
// The seamless handoff of a conversation from its menu: submit, wait until
// the host has settled it, give its feedback and open the result.
QCoro::Task<> runHandoff(QPointer<Workspace> alive, Conversation conversation, SessionHandoffTarget target,
                         SavedHost host, HapticOperation operation)
{
    if (!alive)
        co_return;
    // The reference is taken only after the check. Across the awaits below, the workspace is
    // checked again before it is used to open the result.
    Workspace &workspace = *alive;
    const HostClient client = workspace.clientFor(host.pairing);
    const HandoffSubmitResponse started =
        co_await HandoffTalk::seamless(client, conversation.accountId, conversation.id, target.id, std::nullopt,
                                     std::nullopt, conversation.cwd, workspace.permissionMode(target.id),
                                     QUuid::createUuid().toString(QUuid::WithoutBraces));
    const HandoffSubmitResponse settled = co_await HandoffTalk::settle(client, started);
    // handoffReady runs even if the workspace went away during the awaits, since it does not use
    // the workspace.
    handoffReady(operation, settled, host);
    if (!alive)
        co_return;
    // The target session comes from the settled response, or else from its job; if neither has
    // one, nullopt is passed on.
    std::optional<QString> session = settled.targetSessionId;
    if (!session && settled.job)
        session = settled.job->sessionId;
    // The cwd falls back to the conversation's own when the response has none, and the original
    // title is kept.
    co_await workspace.openHandedOffSession(session, settled.targetAccountId,
                                            settled.cwd ? settled.cwd : conversation.cwd, conversation.title,
                                            host);
}

// The archived list's opening of a conversation, on `library`.
ArchivedList::Open archivedOpening(ConversationLibrary &library, FocusInboxService &focusInbox,
                                   const WindowScreens::OpenArchived &open)
{
    // With no opener given, the archived list gets an empty Open and its rows open nothing.
    if (!open)
        return {};
    return [alive = QPointer<ConversationLibrary>(&library), inbox = QPointer<FocusInboxService>(&focusInbox),
            open](const Conversation &conversation, const SavedHost &host, QWidget *parent) -> QWidget * {
        return alive && inbox ? open(*alive, *inbox, conversation, host, parent) : nullptr;
    };
}
} // namespace

sessionhandoff::Provider handoff(Workspace &workspace)
{
    QPointer<Workspace> alive(&workspace);
    // The first callback lists handoff targets from the workspace's accounts, passing excluding to
    // handoffTargets; it returns an empty list once the workspace is gone.
    return {[alive](const QString &excluding) {
                QList<SessionHandoffTarget> targets;
                if (!alive)
                    return targets;
                for (const HandoffTarget &target : handoffTargets(alive->accounts(), excluding))
                    targets.append({target.id, target.title});
                return targets;
            },
            [alive](Conversation conversation, SessionHandoffTarget target, SavedHost host,
                    HapticOperation operation) {
                return runHandoff(alive, std::move(conversation), std::move(target), std::move(host),
                                  std::move(operation));
            }};
}

void add(WindowScreens &screens, WindowScreens::OpenArchived openArchived)
{
    screens.sheets.insert(
        SheetKind::batch, [handoff = screens.handoff](const SheetContext &context) -> QWidget * {
            if (!context.workspace || !context.library)
                return nullptr;
            // The scope starts as all sessions. When batchProject is set, a group with the same id
            // narrows it; if no group matches, it stays all, and among duplicate ids the last one
            // wins.
            BatchSessionScope scope = BatchSessionScope::all();
            if (context.batchProject)
                for (const ProjectGroup &group : context.library->projects())
                    if (group.id == *context.batchProject)
                        scope = BatchSessionScope::project(group);
            Workspace &workspace = *context.workspace;
            return inSlot(new BatchSessionView(*context.library, context.host, scope,
                                               handoff ? handoff(workspace) : sessionhandoff::Provider{}),
                          context);
        });
    screens.sheets.insert(
        SheetKind::archive,
        [handoff = screens.handoff,
         openArchived = std::move(openArchived)](const SheetContext &context) -> QWidget * {
            // The archive sheet also needs the focus inbox, because its opener passes the inbox on
            // to open.
            if (!context.workspace || !context.library || !context.focusInbox)
                return nullptr;
            Workspace &workspace = *context.workspace;
            return inSlot(
                new ArchivedList(*context.library, context.host,
                                 handoff ? handoff(workspace) : sessionhandoff::Provider{},
                                 archivedOpening(*context.library, *context.focusInbox, openArchived)),
                context);
        });
}

} // namespace libraryscreens
