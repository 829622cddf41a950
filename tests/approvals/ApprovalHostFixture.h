#pragma once

#include "StandInHost.h"
#include "platform/UserPresence.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QTest>

// A presence check that answers as the test says and counts the asks.
class ScriptedPresence final : public UserPresence
{
public:
    bool canAsk = true;
    bool confirms = true;
    int asked = 0;
    bool available() const override { return canAsk; }
    QCoro::Task<bool> confirm(QString) override
    {
        ++asked;
        co_return confirms;
    }
};

// Installs a presence for the test's lifetime.
struct PresenceScope
{
    ScriptedPresence presence;
    UserPresence *previous = UserPresence::setShared(&presence);
    ~PresenceScope() { UserPresence::setShared(previous); }
};

// Starts a demo prompt on the stand-in host and returns its job record.
inline QJsonObject startDemo(StandInHost &host, const QString &prompt)
{
    return host.call("POST", "jobs", {{"kind", "prompt"}, {"accountId", "demo"}, {"prompt", prompt}})
        .value("job")
        .toObject();
}

inline QJsonArray approvalsOf(StandInHost &host, const QString &job)
{
    return host.call("GET", "jobs/" + job).value("job").toObject().value("approvals").toArray();
}

// Waits until the job raised `count` requests and returns the last one.
inline QJsonObject waitForApproval(StandInHost &host, const QString &job, int count = 1)
{
    // Each look is a request to the host, which runs the job meanwhile.
    QJsonArray approvals;
    const QDeadlineTimer deadline(20000);
    while (approvals.size() < count && !deadline.hasExpired())
        approvals = approvalsOf(host, job);
    return approvals.size() >= count ? approvals.at(count - 1).toObject() : QJsonObject();
}
