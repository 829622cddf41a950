#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class HostState;

// This computer's CLI accounts as the stand-in host manages them: the
// accounts added through POST accounts, which accounts are switched off and
// which have been signed in, and the login jobs that sign them in.
namespace localaccounts {
// Adds the accounts added here to a bootstrap reply, applies what was
// switched off or signed in, and names the host's account capabilities.
void decorateBootstrap(QJsonObject &reply, bool includeDisabled);
// Starts a login job for body["accountId"] (and its "browser", when given).
// Its `urls` hold a sign-in page whose redirect_uri points at a loopback
// address. Caller holds the state's lock.
QString startLoginLocked(HostState &state, const QJsonObject &body);
// The login jobs of every account, oldest first. Caller holds the lock.
QJsonArray loginJobsLocked(HostState &state);
} // namespace localaccounts
