#pragma once

#include "model/AccountUsage.h"
#include "model/SavedHost.h"

#include <QObject>
#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>

class Workspace;

namespace usagerules {
class RecentUsage;
}

// The state of the plan and usage sheet for one host: the last reply shown,
// the error line and whether a read is under way. While active it reads the
// current account's usage at once and then every 60 seconds on the shared
// clock; a reply counts only while the host is still selected and the
// account it was asked for is still the current one.
class UsageLoader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UsageLoader)
public:
    // `recent` keeps the last reply of each account (the application's, so
    // that a reopened sheet shows it while it reads again).
    UsageLoader(Workspace &workspace, usagerules::RecentUsage &recent, SavedHost host,
                std::optional<QString> initialPlan, QObject *parent = nullptr);
    ~UsageLoader() override;

    const SavedHost &host() const { return m_host; }
    const std::optional<AccountUsage> &usage() const { return m_usage; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    QString plan() const;
    // The engine named by the status rows: the current account's, else "CLI".
    QString engineName() const;

    // Starts the periodic reads while the window is active; leaving the
    // active state ends them and drops a reply still on its way.
    void setActive(bool active);
    bool active() const { return m_active; }
    // One read now (the refresh button); not tied to the periodic reads.
    void refreshNow();

signals:
    void changed();

private:
    static QCoro::Task<> loop(QPointer<UsageLoader> self, quint64 generation);
    // `generation`: the loop that asked, none for the button.
    static QCoro::Task<> refresh(QPointer<UsageLoader> self, std::optional<quint64> generation);
    void setLoading(bool loading);

    Workspace &m_workspace;
    usagerules::RecentUsage &m_recent;
    SavedHost m_host;
    std::optional<QString> m_initialPlan;
    std::optional<AccountUsage> m_usage;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_active = false;
    quint64 m_generation = 0;
};
