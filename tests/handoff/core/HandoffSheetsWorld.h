#pragma once

// What the tests of the handoff, export and import sheets share: the
// stand-in host with the accounts "demo" and "demo-b", those accounts as
// the window knows them, and a real conversation of "demo" to hand over.
#include "Await.h"
#include "StandInHost.h"
#include "handoff/core/HandoffSheetEnvironment.h"
#include "handoff/core/HandoffSheetRules.h"
#include "host-client/HostClientJobs.h"
#include "model/Account.h"
#include "model/Conversation.h"

#include <QJsonObject>
#include <QTest>
#include <QUuid>
#include <functional>
#include <optional>

namespace handoffworld {
// The window around a sheet as each test sets it: what it reads and what it
// does on opening a result. Unset, a read answers nothing and the mode is
// the default one.
class Environment final : public HandoffSheetEnvironment
{
public:
    using HandoffSheetEnvironment::HandoffSheetEnvironment;

    std::function<QList<Account>()> listAccounts;
    std::function<std::optional<Account>()> currentAccount;
    std::function<QString(const QString &accountId)> rememberedMode;
    std::function<QCoro::Task<>(std::optional<QString> session, QString account, std::optional<QString> cwd,
                                std::optional<QString> title)>
        opened;
    std::function<QList<Conversation>()> localSessions;
    std::function<QList<LibraryProject>()> localProjects;
    std::function<std::optional<QString>()> requestedSession;

    QList<Account> accounts() const override { return listAccounts ? listAccounts() : QList<Account>(); }
    std::optional<Account> account() const override
    {
        return currentAccount ? currentAccount() : std::nullopt;
    }
    QString permissionModeFor(const QString &accountId) const override
    {
        return rememberedMode ? rememberedMode(accountId)
                              : HandoffSheetEnvironment::permissionModeFor(accountId);
    }
    QCoro::Task<> open(std::optional<QString> session, QString account, std::optional<QString> cwd,
                       std::optional<QString> title) override
    {
        if (!opened)
            return []() -> QCoro::Task<> { co_return; }();
        return opened(std::move(session), std::move(account), std::move(cwd), std::move(title));
    }
    QList<Conversation> sessions() const override
    {
        return localSessions ? localSessions() : QList<Conversation>();
    }
    QList<LibraryProject> projects() const override
    {
        return localProjects ? localProjects() : QList<LibraryProject>();
    }
    std::optional<QString> requestedSessionID() const override
    {
        return requestedSession ? requestedSession() : std::nullopt;
    }
};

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
