#pragma once

#include "model/Automation.h"
#include "model/SavedHost.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class HostClient;
class Workspace;

// One automation's screen: the task as the host last reported it, its runs
// newest first, run-now (one request identifier until the host accepts it)
// and delete, and the opening of a run's conversation. Reloads every 5
// seconds while shown.
class AutomationDetailModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutomationDetailModel)
public:
    static constexpr double pollSeconds = 5;

    struct Callbacks
    {
        // The list reloads itself; awaited after an edit and a delete.
        std::function<QCoro::Task<>()> changed;
        // Closes the whole automations sheet.
        std::function<void()> close;
        // The screen leaves the stack (after a delete).
        std::function<void()> dismiss;
    };

    // The model reaches the host through `workspace`'s relay transport and
    // opens a run's conversation there; the workspace outlives it.
    AutomationDetailModel(Workspace &workspace, SavedHost host, ScheduledTask initial, Callbacks callbacks,
                          QObject *parent = nullptr);
    ~AutomationDetailModel() override;

    const SavedHost &host() const { return m_host; }
    const QString &taskID() const { return m_taskID; }
    // The task found by the last load, else the list's copy.
    const ScheduledTask &task() const { return m_task ? *m_task : m_initial; }
    const QList<AutomationRun> &runs() const { return m_runs; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &note() const { return m_note; }
    bool busy() const { return m_busy; }
    const QString &runRequest() const { return m_runRequest; }
    bool canRunNow() const { return !m_busy && !task().isRunning(); }
    int finishedLoads() const { return m_finishedLoads; }

    QCoro::Task<> load();
    void runNow();
    void remove();
    void open(const AutomationRun &run);
    // The editor of this task ended, saved or cancelled: reload this screen,
    // then the list.
    void editorDone();
    void startPolling();
    void stopPolling();

    static QString newRequestID();

signals:
    void changed();
    void loadFinished();

private:
    static QCoro::Task<> pollLoop(QPointer<AutomationDetailModel> self, int generation);
    QCoro::Task<> runNowTask();
    QCoro::Task<> removeTask();
    // One operation that waits for the host: the screen is busy from the
    // start until `request` is answered and `accepted` is through; a refusal
    // becomes the screen's error and the operation's failure feedback. True
    // when the host accepted and the screen is still there.
    QCoro::Task<bool> busyOperation(std::function<QCoro::Task<>(const HostClient &)> request,
                                    QString ledgerKey, std::function<QCoro::Task<>()> accepted);
    QCoro::Task<> openTask(AutomationRun run);
    QCoro::Task<> editorDoneTask();

    Workspace &m_workspace;
    SavedHost m_host;
    QString m_taskID;
    ScheduledTask m_initial;
    Callbacks m_callbacks;
    std::optional<ScheduledTask> m_task;
    QList<AutomationRun> m_runs;
    std::optional<QString> m_error;
    std::optional<QString> m_note;
    bool m_busy = false;
    QString m_runRequest = newRequestID();
    int m_generation = 0;
    bool m_polling = false;
    int m_finishedLoads = 0;
};
