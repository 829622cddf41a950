#pragma once

#include "model/Pairing.h"
#include "model/SavedHost.h"

#include <QList>
#include <optional>
#include <qcoro/qcorotask.h>

// What the local host service needs of the application's workspace: whether
// it has been restored, its saved hosts and selection, and the three
// operations that make this computer's host a saved, selected and synced
// host. The workspace model implements it; RemoteConnection never keeps a
// copy of the host book.
class LocalHostWorkspace
{
public:
    virtual ~LocalHostWorkspace() = default;

    // False until the workspace has been restored, then true for good.
    virtual bool ready() const = 0;
    // The selected saved host, if any.
    virtual std::optional<SavedHost> selected() const = 0;
    // The saved hosts of the host book, in order.
    virtual QList<SavedHost> savedHosts() const = 0;

    // Bootstraps the saved host and makes it the selected one; throws with a
    // user text.
    virtual QCoro::Task<> select(SavedHost host) = 0;
    // Adds a saved host for the pairing under the alias and selects it; with
    // `editing`, that entry is replaced (same address, new token). Throws
    // with a user text.
    virtual QCoro::Task<> pair(Pairing pairing, QString alias, std::optional<SavedHost> editing) = 0;
    // Refreshes the session lists of the selected host; never throws. With
    // `authoritative` false it joins a sync already running.
    virtual QCoro::Task<> sync(bool authoritative) = 0;
};
