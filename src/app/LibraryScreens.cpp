#include "app/LibraryScreens.h"

#include "app/DesktopSheets.h"
#include "handoff/HandoffTargets.h"
#include "handoff/core/UnionRecords.h"
#include "handoff/core/UnionTalk.h"
#include "library/ArchivedList.h"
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
// the host has settled the relay, give its feedback and open the result.
QCoro::Task<> handoff(Workspace &workspace, Conversation conversation, SessionHandoffTarget target,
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

void install()
{
    sessionhandoff::provide({[](Workspace &workspace, const QString &excluding) {
                                 QList<SessionHandoffTarget> targets;
                                 for (const HandoffTarget &target : handoffTargets(workspace, excluding))
                                     targets.append({target.id, target.title});
                                 return targets;
                             },
                             handoff});
    desktopsheets::provide(DesktopSheet::batch, [](const DesktopSheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        BatchSessionScope scope = BatchSessionScope::all();
        if (context.batchProject)
            for (const ProjectGroup &group : context.workspace->projects())
                if (group.id == *context.batchProject)
                    scope = BatchSessionScope::project(group);
        return inSlot(new BatchSessionView(*context.workspace, context.host, scope), context);
    });
    desktopsheets::provide(DesktopSheet::archive, [](const DesktopSheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        return inSlot(new ArchivedList(*context.workspace, context.host), context);
    });
}

} // namespace libraryscreens
