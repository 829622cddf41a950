#include "app/FocusScreens.h"

#include "app/DesktopScreens.h"
#include "focus/UnionFocusSheet.h"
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

void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets)
{
    Q_UNUSED(threadSheets);
    // The set of screens lives as long as the application.
    const DesktopScreens *all = &screens;
    screens.sheets.insert(DesktopSheet::unionFocus, [all](const DesktopSheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        const QPointer<Workspace> workspace = context.workspace;
        const auto setSheet = context.setSheet;
        FocusEnvironment environment;
        environment.workspace = workspace;
        environment.host = context.host;
        environment.selectedID = context.selectedID;
        // Offered only where the window can show the scheduled tasks.
        if (all->available(DesktopSheet::automations))
            environment.openScheduledTasks = [setSheet] {
                if (setSheet)
                    setSheet(DesktopSheet::automations);
            };
        environment.pausedFetch = [workspace] { return pausedFetch(workspace); };
        return new UnionFocusSheet(environment, [setSheet] {
            if (setSheet)
                setSheet(std::nullopt);
        });
    });
}

} // namespace focusscreens
