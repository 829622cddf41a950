#pragma once

#include "model/Account.h"
#include "model/Automation.h"
#include "model/SavedHost.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>
#include <qcoro/qcorotask.h>

class Workspace;

// The automations of one host as the list shows them: loads them, keeps a
// switch that is still in flight as the user set it, and reloads every 5
// seconds while the list is shown.
class AutomationListModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutomationListModel)
public:
    static constexpr double pollSeconds = 5;
    static inline const QString experimentalKey = QStringLiteral("automations.experimentalEngines");

    // The host's accounts and relay transport come from `workspace`, which
    // outlives the model.
    AutomationListModel(Workspace &workspace, SavedHost host, QObject *parent = nullptr);
    ~AutomationListModel() override;

    const SavedHost &host() const { return m_host; }
    const QList<ScheduledTask> &tasks() const { return m_tasks; }
    const QList<AutomationAccount> &hostAccounts() const { return m_hostAccounts; }
    const std::optional<QString> &hostTimeZone() const { return m_hostTimeZone; }
    bool loaded() const { return m_loaded; }
    const QString &search() const { return m_search; }
    void setSearch(const QString &search);
    const std::optional<QString> &error() const { return m_error; }
    const QSet<QString> &toggling() const { return m_toggling; }
    QList<ScheduledTask> shown() const;
    QList<Account> accounts() const;
    static bool experimental();
    static void setExperimental(bool on);
    int finishedLoads() const { return m_finishedLoads; }

    QCoro::Task<> load();
    void toggle(const QString &id, bool enabled);
    // An editor ended: reload, and count a creation.
    void editorDone(bool created);
    // The reload loop: the first load at once, each later one 5 seconds
    // after the previous one finished, until stopped.
    void startPolling();
    void stopPolling();
    bool polling() const { return m_polling; }

signals:
    void changed();
    void loadFinished();

private:
    static QCoro::Task<> pollLoop(QPointer<AutomationListModel> self, int generation);
    QCoro::Task<> runToggle(QString id, bool enabled);

    Workspace &m_workspace;
    SavedHost m_host;
    QList<ScheduledTask> m_tasks;
    QList<AutomationAccount> m_hostAccounts;
    std::optional<QString> m_hostTimeZone;
    bool m_loaded = false;
    QString m_search;
    std::optional<QString> m_error;
    QSet<QString> m_toggling;
    int m_generation = 0;
    bool m_polling = false;
    int m_finishedLoads = 0;
};
