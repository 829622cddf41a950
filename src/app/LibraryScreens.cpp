#include "app/LibraryScreens.h"

#include "handoff/HandoffTargets.h"
#include "handoff/core/UnionRecords.h"
#include "handoff/core/UnionTalk.h"
#include "library/BatchSessionView.h"
#include "library/SessionActionsMenu.h"
#include "workspace/Workspace.h"

#include <QPointer>
#include <QUuid>

namespace libraryscreens {

namespace {
// Shown inside the window's sheet slot, which closes it when it ends.
QWidget *inSlot(QDialog *sheet, const DesktopSheetContext &context)
{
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
QCoro::Task<> runHandoff(Workspace &workspace, Conversation conversation, SessionHandoffTarget target,
                         SavedHost host, HapticOperation operation)
{
    QPointer<Workspace> alive(&workspace);
    const HostClient client(host.pairing);
    const UnionSubmitResponse started =
        co_await UnionTalk::seamless(client, conversation.accountId, conversation.id, target.id, std::nullopt,
                                     std::nullopt, conversation.cwd, workspace.permissionMode(target.id),
                                     QUuid::createUuid().toString(QUuid::WithoutBraces));
    const UnionSubmitResponse settled = co_await UnionTalk::settle(client, started);
    relayReady(operation, settled, host);
    if (!alive)
        co_return;
    std::optional<QString> session = settled.targetSessionId;
    if (!session && settled.job)
        session = settled.job->sessionId;
    co_await workspace.openHandedOffSession(session, settled.targetAccountId,
                                          settled.cwd ? settled.cwd : conversation.cwd, conversation.title,
                                          host);
}
} // namespace

sessionhandoff::Provider handoff()
{
    return {[](Workspace &workspace, const QString &excluding) {
                QList<SessionHandoffTarget> targets;
                for (const HandoffTarget &target : handoffTargets(workspace, excluding))
                    targets.append({target.id, target.title});
                return targets;
            },
            runHandoff};
}

void add(DesktopScreens &screens, ArchivedList::Open openArchived)
{
    screens.sheets.insert(
        DesktopSheet::batch, [handoff = screens.handoff](const DesktopSheetContext &context) -> QWidget * {
            if (!context.workspace)
                return nullptr;
            BatchSessionScope scope = BatchSessionScope::all();
            if (context.batchProject)
                for (const ProjectGroup &group : context.workspace->projects())
                    if (group.id == *context.batchProject)
                        scope = BatchSessionScope::project(group);
            return inSlot(new BatchSessionView(*context.workspace, context.host, scope, handoff), context);
        });
    screens.sheets.insert(
        DesktopSheet::archive,
        [handoff = screens.handoff,
         openArchived = std::move(openArchived)](const DesktopSheetContext &context) -> QWidget * {
            if (!context.workspace)
                return nullptr;
            return inSlot(new ArchivedList(*context.workspace, context.host, openArchived, handoff), context);
        });
}

} // namespace libraryscreens
