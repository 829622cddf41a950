/*
 * Holds one host's automations for the list screen. load() fetches the host's overview through a
 * HostClient built from the saved pairing and the workspace relay, then merges it into m_tasks so
 * that switches still in flight keep their local state. toggle() flips a task at once, marks it in
 * m_toggling and runs the host request, which replaces the task on success or flips it back on
 * failure. m_generation is shared by load, stopPolling, startPolling and pollLoop: bumping it
 * makes replies and loops that hold an older value stop applying their results.
 */
#include "automations/core/AutomationListModel.h"

#include "automations/core/AutomationScreenRules.h"
#include "diagnostics/FeatureLedger.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClient.h"
#include "outbox/HapticOperation.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "workspace/Workspace.h"

#include <QPointer>

AutomationListModel::AutomationListModel(Workspace &workspace, SavedHost host, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_host(std::move(host))
{}

AutomationListModel::~AutomationListModel()
{
    ++m_generation;
}

void AutomationListModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    emit changed();
}

QList<ScheduledTask> AutomationListModel::shown() const
{
    return automationlist::shown(m_tasks, m_search);
}

QList<Account> AutomationListModel::accounts() const
{
    return m_workspace.accounts();
}

bool AutomationListModel::experimental()
{
    return Defaults::shared().boolean(experimentalKey).value_or(false);
}

void AutomationListModel::setExperimental(bool on)
{
    Defaults::shared().set(experimentalKey, on);
}

QCoro::Task<> AutomationListModel::load()
{
    // The model may be destroyed while a request is awaited; the guard then goes null and the
    // coroutine returns without touching members.
    QPointer<AutomationListModel> self(this);
    // Captured before the wait so that a reply requested before a stop or restart of polling is
    // not applied.
    const int generation = m_generation;
    try {
        AutomationOverview overview = co_await HostClient(m_host.pairing, m_workspace.relay()).automations();
        if (!self)
            co_return;
        // A reply that arrives after the list closed changes nothing.
        if (generation == m_generation) {
            // Ids in m_toggling keep their local copy, so a reload during a switch does not undo
            // the user's choice. Tasks the reply lacks are dropped.
            m_tasks = automationlist::merged(m_tasks, overview.automations, m_toggling);
            m_hostAccounts = std::move(overview.accounts);
            m_hostTimeZone = std::move(overview.hostTimeZone);
            m_error.reset();
            m_loaded = true;
        }
    } catch (...) {
        if (!self)
            co_return;
        const auto error = std::current_exception();
        // A recoverable failure leaves m_error as it was. The list still counts as loaded, so the
        // overlays can appear.
        if (!FriendlyError::isRecoverable(error))
            m_error = FriendlyError::message(error);
        m_loaded = true;
    }
    // Counted for successes, failures and stale replies alike.
    ++m_finishedLoads;
    emit changed();
    emit loadFinished();
}

void AutomationListModel::toggle(const QString &id, bool enabled)
{
    // A second press on a switch whose request is still running is ignored, so the first request
    // decides the outcome.
    if (m_toggling.contains(id))
        return;
    m_toggling.insert(id);
    m_tasks = automationlist::switched(m_tasks, id, enabled);
    emit changed();
    // Started without being awaited: toggle returns when runToggle first suspends.
    runToggle(id, enabled);
}

QCoro::Task<> AutomationListModel::runToggle(QString id, bool enabled)
{
    QPointer<AutomationListModel> self(this);
    const HapticOperation feedback;
    try {
        const auto task = co_await HostClient(m_host.pairing, m_workspace.relay()).setAutomation(id, enabled);
        if (!self)
            co_return;
        // Without a returned task, the optimistic value from toggle stays as it is.
        if (task)
            m_tasks = automationlist::replaced(m_tasks, *task);
        FeatureLedger::shared().increment(QStringLiteral("automations_toggled"));
        feedback.finish(HapticKind::selection);
        m_error.reset();
    } catch (...) {
        if (!self)
            co_return;
        const auto error = std::current_exception();
        // Undoes the optimistic switch made in toggle.
        m_tasks = automationlist::switched(m_tasks, id, !enabled);
        m_error = FriendlyError::message(error);
        feedback.fail(error);
    }
    // Cleared after either outcome, so later loads take the host's copy of this task again.
    m_toggling.remove(id);
    emit changed();
}

void AutomationListModel::editorDone(bool created)
{
    // The reload is not awaited.
    load();
    if (created)
        FeatureLedger::shared().increment(QStringLiteral("automations_created"));
}

void AutomationListModel::startPolling()
{
    if (m_polling)
        return;
    m_polling = true;
    // The fresh generation ends any loop left over from an earlier start and stop.
    pollLoop(QPointer(this), ++m_generation);
}

void AutomationListModel::stopPolling()
{
    if (!m_polling)
        return;
    m_polling = false;
    ++m_generation;
}

QCoro::Task<> AutomationListModel::pollLoop(QPointer<AutomationListModel> self, int generation)
{
    while (self && self->m_generation == generation) {
        co_await self->load();
        // Checked again after the load, because stopPolling or destruction can happen while it
        // runs.
        if (!self || self->m_generation != generation)
            co_return;
        // The pause starts only after the load finishes, so the spacing is measured from the end
        // of one load to the start of the next.
        co_await Clock::shared().sleep(pollSeconds);
    }
}
