#pragma once

#include "model/Account.h"
#include "model/AvatarPreset.h"
#include "model/ModelSelection.h"
#include "model/Pairing.h"
#include "model/SavedHost.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class LocalHostWorkspace;
class RelayTransport;

// What the account views and their state read of the window's host and its
// accounts, and ask of them. The composition root fills it; each member
// holds its source weakly, so a view may outlive it: the reads then answer
// nothing, the writes do nothing, a refresh returns at once and a switch of
// host fails as cancelled.
struct AccountOperations
{
    // The selected saved host and its current account.
    std::function<std::optional<SavedHost>()> selected;
    std::function<std::optional<Account>()> account;
    // The selected host's CLI accounts and API services.
    std::function<QList<Account>()> cliAccounts;
    std::function<QList<Account>()> apiServices;
    // The model remembered for the current account.
    std::function<std::optional<ModelSelection>()> modelSelection;
    // The avatar chosen for an account of the host with `pairing`.
    std::function<std::optional<AvatarPreset>(const Account &, const Pairing &)> avatar;
    // The saved hosts in order, and how each is reached in the user's words.
    std::function<QList<SavedHost>()> savedHosts;
    std::function<QString(const SavedHost &)> connectionTitle;
    // What connecting this computer's own host makes a saved host of; null
    // once gone.
    std::function<LocalHostWorkspace *()> localHost;

    // Makes the account current on `host`; throws with a user text.
    std::function<void(const QString &accountId, const SavedHost &host)> selectAccount;
    std::function<void(const ModelSelection &)> rememberModel;
    std::function<void(AvatarPreset, const Account &, const Pairing &)> saveAvatar;
    // Reads the selected host again; throws with a user text.
    std::function<QCoro::Task<>()> refreshInfo;
    // Makes `host` the selected one; throws with a user text.
    std::function<QCoro::Task<>(SavedHost)> select;
    // The relay transport a relayed host is reached through.
    std::shared_ptr<RelayTransport> relay;
};
