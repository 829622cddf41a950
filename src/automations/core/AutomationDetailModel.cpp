/*
 * Loads one automation and its runs from the host, and carries out run-now, delete and the opening
 * of a run's conversation. load fetches the overview and the runs together, and keeps the results
 * only when neither request failed and m_generation still holds the value it started with.
 * startPolling runs pollLoop, which loads every pollSeconds until the generation changes. Run-now
 * and delete go through busyOperation, which holds m_busy for the whole operation, so a second
 * call returns early. Coroutines hold a QPointer to the model and stop touching it once it is
 * gone, and callbacks that may outlive the model are copied first.
 */
#include "automations/core/AutomationDetailModel.h"

#include "automations/core/AutomationScreenRules.h"
#include "diagnostics/FeatureLedger.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClient.h"
#include "outbox/HapticOperation.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"

#include <QUuid>

// m_taskID is declared before m_initial, so it reads initial.id before initial is moved.
AutomationDetailModel::AutomationDetailModel(Workspace &workspace, SavedHost host, ScheduledTask initial,
                                             Callbacks callbacks, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_host(std::move(host)), m_taskID(initial.id),
      m_initial(std::move(initial)), m_callbacks(std::move(callbacks))
{}

AutomationDetailModel::~AutomationDetailModel()
{
    ++m_generation;
}

QString AutomationDetailModel::newRequestID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QCoro::Task<> AutomationDetailModel::load()
{
    QPointer<AutomationDetailModel> self(this);
    const int generation = m_generation;
    const HostClient client = HostClient(m_host.pairing, m_workspace.relay());
    // Both requests go out at once; the overview is awaited first.
    auto overviewTask = client.automations();
    auto runsTask = client.automationRuns(m_taskID);
    std::exception_ptr failure;
    std::optional<AutomationOverview> overview;
    std::optional<QList<AutomationRun>> runs;
    // The runs are awaited even when the overview fails, and the first failure is the one kept.
    try {
        overview = co_await std::move(overviewTask);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        runs = co_await std::move(runsTask);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // A recoverable failure leaves the error, task and runs as they were; only other failures
        // replace the error.
        if (!FriendlyError::isRecoverable(failure))
            m_error = FriendlyError::message(failure);
    } else if (generation == m_generation) {
        for (const ScheduledTask &task : overview->automations) {
            // If the task is missing from the overview, the previous m_task stays.
            if (task.id == m_taskID) {
                m_task = task;
                break;
            }
        }
        m_runs = automationdetail::sortedRuns(std::move(*runs));
        m_error.reset();
    }
    ++m_finishedLoads;
    emit changed();
    emit loadFinished();
}

void AutomationDetailModel::runNow()
{
    if (m_busy)
        return;
    runNowTask();
}

QCoro::Task<> AutomationDetailModel::runNowTask()
{
    // Every attempt reuses this identifier until the host accepts one; only acceptance creates a
    // new one.
    const QString request = m_runRequest;
    std::function<QCoro::Task<>(const HostClient &)> run = [taskID = m_taskID,
                                                            request](const HostClient &client) {
        return client.runAutomation(taskID, request);
    };
    std::function<QCoro::Task<>()> accepted = [this] {
        m_note = L("已开始运行，结果会出现在运行记录和收件箱里。");
        m_runRequest = newRequestID();
        m_error.reset();
        emit changed();
        return load();
    };
    auto running = busyOperation(std::move(run), QStringLiteral("automations_run_now"), std::move(accepted));
    co_await std::move(running);
}

void AutomationDetailModel::remove()
{
    if (m_busy)
        return;
    removeTask();
}

QCoro::Task<> AutomationDetailModel::removeTask()
{
    // Copied: the list's reload may take this screen away.
    const auto dismiss = m_callbacks.dismiss;
    std::function<QCoro::Task<>(const HostClient &)> remove = [taskID = m_taskID](const HostClient &client) {
        return client.deleteAutomation(taskID);
    };
    // The list's reload runs as the accepted step, inside the busy period.
    auto removing =
        busyOperation(std::move(remove), QStringLiteral("automations_deleted"), m_callbacks.changed);
    const bool removed = co_await std::move(removing);
    if (removed && dismiss)
        dismiss();
}

QCoro::Task<bool>
AutomationDetailModel::busyOperation(std::function<QCoro::Task<>(const HostClient &)> request,
                                     QString ledgerKey, std::function<QCoro::Task<>()> accepted)
{
    QPointer<AutomationDetailModel> self(this);
    m_busy = true;
    emit changed();
    const HapticOperation feedback;
    try {
        const HostClient client = HostClient(m_host.pairing, m_workspace.relay());
        auto requesting = request(client);
        co_await std::move(requesting);
    } catch (...) {
        if (!self)
            co_return false;
        const auto error = std::current_exception();
        m_error = FriendlyError::message(error);
        feedback.fail(error);
        m_busy = false;
        emit changed();
        co_return false;
    }
    if (!self)
        co_return false;
    FeatureLedger::shared().increment(ledgerKey);
    feedback.finish(HapticKind::selection);
    // m_busy stays true through the accepted step, such as run-now's reload, so run-now and delete
    // stay refused until that step is done.
    if (accepted) {
        auto following = accepted();
        co_await std::move(following);
    }
    if (!self)
        co_return false;
    m_busy = false;
    emit changed();
    co_return true;
}

void AutomationDetailModel::open(const AutomationRun &run)
{
    // Runs without a session id, or with an empty one, have no conversation to open.
    if (!run.sessionId || run.sessionId->isEmpty())
        return;
    Haptics::play(HapticKind::selection);
    openTask(run);
}

QCoro::Task<> AutomationDetailModel::openTask(AutomationRun run)
{
    // The call may outlive this screen; it works on copies.
    const ScheduledTask current = task();
    const auto close = m_callbacks.close;
    co_await m_workspace.openHandedOffSession(run.sessionId, current.accountId, current.cwd, current.title,
                                              m_host);
    // After the conversation opens, the whole sheet closes.
    if (close)
        close();
}

void AutomationDetailModel::editorDone()
{
    editorDoneTask();
}

QCoro::Task<> AutomationDetailModel::editorDoneTask()
{
    QPointer<AutomationDetailModel> self(this);
    co_await load();
    if (!self)
        co_return;
    // The callback is copied before it is awaited, because the list's reload may take this screen
    // away.
    const auto changedCallback = m_callbacks.changed;
    if (changedCallback)
        co_await changedCallback();
}

void AutomationDetailModel::startPolling()
{
    if (m_polling)
        return;
    m_polling = true;
    // A fresh generation ends any loop left from an earlier start, so only one loop keeps polling.
    pollLoop(QPointer(this), ++m_generation);
}

void AutomationDetailModel::stopPolling()
{
    if (!m_polling)
        return;
    m_polling = false;
    // Bumping the generation ends the loop at its next check and drops the results of any load
    // still in flight.
    ++m_generation;
}

QCoro::Task<> AutomationDetailModel::pollLoop(QPointer<AutomationDetailModel> self, int generation)
{
    while (self && self->m_generation == generation) {
        co_await self->load();
        if (!self || self->m_generation != generation)
            co_return;
        co_await Clock::shared().sleep(pollSeconds);
    }
}
