#pragma once

#include "model/Account.h"
#include "model/HostInfo.h"
#include "model/SavedHost.h"
#include "workspace/ProjectGroup.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class RelayTransport;

// What the automations sheet and its state read of the window's host and
// ask of it. The composition root fills it; each member holds its source
// weakly, so the sheet may outlive it: the reads then answer nothing and
// opening a run's conversation does nothing.
struct AutomationOperations
{
    // The selected host's accounts: all of them, its CLI accounts and its
    // API services.
    std::function<QList<Account>()> accounts;
    std::function<QList<Account>()> cliAccounts;
    std::function<QList<Account>()> apiServices;
    // The current account of the selected host.
    std::function<std::optional<Account>()> account;
    // What the selected host last told about itself.
    std::function<std::optional<HostInfo>()> info;
    // The projects of the selected host, for the recent folders.
    std::function<QList<ProjectGroup>()> projects;
    // Opens the conversation a run started on `host`, as one handed over
    // from elsewhere.
    std::function<QCoro::Task<>(std::optional<QString> sessionID, QString accountID,
                                std::optional<QString> cwd, std::optional<QString> title, SavedHost host)>
        openRun;
    // The relay transport a relayed host is reached through.
    std::shared_ptr<RelayTransport> relay;
};
