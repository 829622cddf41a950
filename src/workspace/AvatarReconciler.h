#pragma once

#include "model/Account.h"
#include "model/Pairing.h"

#include <qcoro/qcorotask.h>

// What brings an account's avatar in step with its host each time the
// workspace reads the host's information again. The accounts' avatars sit
// above the workspace, so the workspace knows them only through this.
class AvatarReconciler
{
public:
    virtual ~AvatarReconciler() = default;
    // Brings the avatar of `account` on the host with `pairing` in step;
    // throws when the host refuses.
    virtual QCoro::Task<> reconcile(Account account, Pairing pairing) = 0;
};
