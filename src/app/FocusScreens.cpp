#include "app/FocusScreens.h"

#include "window/WindowScreens.h"
#include "focus/FocusInboxSheet.h"
#include "focus/core/FocusCardMenu.h"
#include "focus/core/FocusCardRules.h"
#include "focus/core/FocusColumns.h"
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

QCoro::Task<bool> focusOpenOn(QPointer<Workspace> workspace, FocusInboxItem item, SavedHost host)
{
    if (!workspace)
        co_return false;
    co_return co_await workspace->openFocusItem(std::move(item), std::move(host));
}

QCoro::Task<> focusFileOn(QPointer<Workspace> workspace, FocusInboxItem item, FocusDrop drop)
{
    if (workspace)
        co_await fileFocus(*workspace, std::move(item), drop);
}

QCoro::Task<> focusDoneOn(QPointer<Workspace> workspace, FocusInboxItem item)
{
    if (workspace)
        co_await workspace->focusDone(std::move(item));
}

QCoro::Task<> focusRefreshOn(QPointer<Workspace> workspace)
{
    if (workspace)
        co_await workspace->syncFocusFresh();
    if (workspace)
        co_await workspace->sync(true);
}

QCoro::Task<> focusForegroundOn(QPointer<Workspace> workspace)
{
    if (workspace)
        co_await workspace->syncForeground();
}
} // namespace

FocusOperations operations(Workspace &workspace)
{
    const QPointer<Workspace> alive(&workspace);
    FocusOperations operations;
    operations.selectedHostId = [alive]() -> std::optional<QString> {
        if (!alive || !alive->selected())
            return std::nullopt;
        return alive->selected()->id();
    };
    operations.inboxVersion = [alive]() -> std::optional<qint64> {
        return alive ? alive->inboxVersion() : std::nullopt;
    };
    operations.onHostsChanged = [alive](QObject *receiver, std::function<void()> changed) {
        if (alive)
            QObject::connect(alive, &Workspace::bookChanged, receiver, std::move(changed));
    };
    operations.onHostInfoChanged = [alive](QObject *receiver, std::function<void()> changed) {
        if (alive)
            QObject::connect(alive, &Workspace::infoChanged, receiver, std::move(changed));
    };
    operations.open = [alive](FocusInboxItem item, SavedHost host) {
        return focusOpenOn(alive, std::move(item), std::move(host));
    };
    operations.file = [alive](FocusInboxItem item, FocusDrop drop) {
        return focusFileOn(alive, std::move(item), drop);
    };
    operations.done = [alive](FocusInboxItem item) { return focusDoneOn(alive, std::move(item)); };
    operations.countTookQuestion = [alive](const QString &how, const QString &ask,
                                           const Conversation &session) {
        if (alive)
            alive->countTookQuestion(how, ask, session);
    };
    operations.runPrimary = [alive](focuscard::PrimaryCommand command, const FocusInboxItem &item,
                                    const FocusErrorSink &error) {
        focuscard::runPrimary(command, item, alive, error);
    };
    operations.runSecondary = [alive](focuscard::SecondaryCommand command, const FocusInboxItem &item,
                                      const FocusErrorSink &error) {
        focuscard::runSecondary(command, item, alive, error);
    };
    operations.runEndLive = [alive](const FocusInboxItem &item, const QString &queue,
                                    const FocusErrorSink &error) {
        focuscard::runEndLive(item, queue, alive, error);
    };
    operations.runNote = [alive](const FocusInboxItem &item, std::optional<QString> note,
                                 const FocusErrorSink &error) {
        focuscard::runNote(item, std::move(note), alive, error);
    };
    operations.runLater = [alive](const FocusInboxItem &item, QDateTime until, const FocusErrorSink &error) {
        focuscard::runLater(item, std::move(until), alive, error);
    };
    operations.triggerMenuEntry = [alive](const FocusMenuEntry &entry, const FocusInboxItem &item,
                                          const FocusErrorSink &error, const FocusCardCommands &commands) {
        triggerFocusMenuEntry(entry, item, alive, error, commands);
    };
    operations.setToast = [alive](std::optional<KitToast> toast) {
        if (alive)
            alive->setFocusToast(std::move(toast));
    };
    operations.setInboxSheetOpen = [alive](bool open) {
        if (alive)
            alive->setInboxSheetOpen(open);
    };
    operations.refresh = [alive] { return focusRefreshOn(alive); };
    operations.syncForeground = [alive] { return focusForegroundOn(alive); };
    return operations;
}

void add(WindowScreens &screens, ConversationView::Sheets &conversationSheets)
{
    Q_UNUSED(conversationSheets);
    // The set of screens lives as long as the application.
    const WindowScreens *all = &screens;
    screens.sheets.insert(SheetKind::unionFocus, [all](const SheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        const QPointer<Workspace> workspace = context.workspace;
        const auto setSheet = context.setSheet;
        FocusEnvironment environment;
        environment.state = &workspace->focusState();
        environment.operations = operations(*workspace);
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
