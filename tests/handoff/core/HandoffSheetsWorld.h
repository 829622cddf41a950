#pragma once

// What the tests of the handoff, export and import sheets share: the
// stand-in host with the accounts "demo" and "demo-b", those accounts as
// the window knows them, and a real conversation of "demo" to hand over.
#include "Await.h"
#include "StandInHost.h"
#include "host-client/HostClientJobs.h"
#include "model/Account.h"
#include "model/Conversation.h"

#include <QJsonObject>
#include <QTest>
#include <QUuid>
#include <optional>

namespace handoffworld {
inline Account account(const QString &id, const QString &label)
{
    Account a;
    a.id = id;
    a.label = label;
    a.engine = QStringLiteral("claude");
    a.signedIn = true;
    return a;
}

inline StandInHost::Options twoAccountHost()
{
    StandInHost::Options options;
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_ACCOUNTS"), QStringLiteral("demo,demo-b"));
    return options;
}

// Starts a conversation of "demo" in `cwd` through a prompt job; none when
// the host gives it no session in time.
inline std::optional<QString> startConversation(StandInHost &host, const QString &cwd)
{
    const HostClient client(host.pairing());
    const QJsonObject body{{"kind", "prompt"},
                           {"accountId", "demo"},
                           {"prompt", "hello"},
                           {"cwd", cwd},
                           {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    const HostClient::Sent sent = await(client.sendInline(body));
    if (!sent.job)
        return std::nullopt;
    std::optional<QString> session;
    if (!QTest::qWaitFor([&] { return (session = await(client.job(sent.job->id)).sessionId).has_value(); },
                         20000))
        return std::nullopt;
    return session;
}

// Sets the host's test settings of its handoffs; false when it refused.
inline bool testSettings(StandInHost &host, const QJsonObject &values)
{
    QJsonObject body = values;
    body.insert("action", "testSettings");
    return host.call("POST", "union-talk", body).value("ok").toBool();
}
} // namespace handoffworld
