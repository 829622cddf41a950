#pragma once

// A conversation of a stand-in host's demo account whose working folder is
// `cwd`, for tests that need the host to know a conversation and its folder
// (files are read and served within it).
#include "Await.h"
#include "StandInHost.h"
#include "host-client/HostClient.h"
#include "model/Conversation.h"
#include "model/Job.h"

#include <QJsonObject>
#include <QTest>
#include <optional>

inline void demoConversationIn(StandInHost &host, const QString &cwd, Conversation &conversation)
{
    const QJsonObject sent = host.call("POST", QStringLiteral("jobs"),
                                       QJsonObject{{QStringLiteral("kind"), QStringLiteral("prompt")},
                                                   {QStringLiteral("accountId"), host.demoAccount()},
                                                   {QStringLiteral("prompt"), QStringLiteral("hello")},
                                                   {QStringLiteral("cwd"), cwd}});
    const QString jobId = sent.value(QStringLiteral("job")).toObject().value(QStringLiteral("id")).toString();
    const HostClient client(host.pairing());
    std::optional<QString> session;
    QTRY_VERIFY_WITH_TIMEOUT((session = await(client.job(jobId)).sessionId).has_value(), 30000);
    conversation.id = *session;
    conversation.accountId = host.demoAccount();
    conversation.cwd = cwd;
}
