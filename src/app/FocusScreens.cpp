#include "app/FocusScreens.h"

#include "window/WindowScreens.h"
#include "focus/FocusInboxSheet.h"
#include "focus/core/FocusInboxService.h"
#include "host-client/HostClient.h"
#include "model/Automation.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace focusscreens {

namespace {
// The scheduled tasks of the host selected now, as the paused count reads
// them; none where the host keeps no scheduled tasks.
PausedAutomations::Fetch pausedFetch(const QPointer<Workspace> &workspace)
{
    if (!workspace || !workspace->schedulesSupported() || !workspace->selected())
        return {};
    const HostClient client = workspace->clientFor(workspace->selected()->pairing);
    return [client]() -> QCoro::Task<QList<focusheader::ScheduledPause>> {
        const AutomationOverview overview = co_await client.automations();
        QList<focusheader::ScheduledPause> tasks;
        for (const ScheduledTask &task : overview.automations)
            tasks.append({task.enabled, task.pauseText()});
        co_return tasks;
    };
}

} // namespace

void add(WindowScreens &screens)
{
    // The set of screens lives as long as the application.
    const WindowScreens *all = &screens;
    screens.sheets.insert(SheetKind::focusInbox, [all](const SheetContext &context) -> QWidget * {
        if (!context.workspace || !context.focusInbox)
            return nullptr;
        const QPointer<Workspace> workspace = context.workspace;
        const auto setSheet = context.setSheet;
        FocusEnvironment environment;
        environment.inbox = context.focusInbox;
        environment.host = context.host;
        environment.selectedID = context.selectedID;
        // Offered only where the window can show the scheduled tasks and
        // the host keeps any, as the host says when the inbox opens.
        if (workspace->schedulesSupported() && all->available(SheetKind::automations))
            environment.openScheduledTasks = [setSheet] {
                if (setSheet)
                    setSheet(SheetKind::automations);
            };
        environment.pausedFetch = [workspace] { return pausedFetch(workspace); };
        return new FocusInboxSheet(environment, [setSheet] {
            if (setSheet)
                setSheet(std::nullopt);
        });
    });
}

} // namespace focusscreens
