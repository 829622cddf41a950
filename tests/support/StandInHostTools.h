#pragma once

// What tests ask of a stand-in host beside its own calls: the jobs that
// carry a prompt (the host-side count of deliveries), a device token it
// hands out, and the options that start it again at another port.
#include "StandInHost.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>

namespace standinhost {
// How many jobs of the host's demo account have a prompt that `matches`.
template <class Match> int jobsWhosePrompt(StandInHost &host, Match matches)
{
    int count = 0;
    const QJsonArray jobs =
        host.call("GET", QStringLiteral("jobs?account=demo")).value(QStringLiteral("jobs")).toArray();
    for (const QJsonValue &job : jobs)
        if (matches(job.toObject()
                        .value(QStringLiteral("retry"))
                        .toObject()
                        .value(QStringLiteral("prompt"))
                        .toString()))
            ++count;
    return count;
}

// How many jobs on the host carry this prompt: the host-side count of
// deliveries.
inline int jobsWithPrompt(StandInHost &host, const QString &text)
{
    return jobsWhosePrompt(host, [&text](const QString &prompt) { return prompt == text; });
}

// How many jobs on the host have a prompt that holds `part`.
inline int jobsWithPromptHolding(StandInHost &host, const QString &part)
{
    return jobsWhosePrompt(host, [&part](const QString &prompt) { return prompt.contains(part); });
}

// A device token the host hands out for its own token.
inline QString deviceToken(const StandInHost &host)
{
    return httpJson("POST",
                    QUrl(host.address().toString() + QStringLiteral("/api/pair?action=exchange&name=test")),
                    "{}", host.token())
        .value(QStringLiteral("token"))
        .toString();
}

// A free loopback port other than `taken`.
inline quint16 otherPort(int taken)
{
    for (;;) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0) && probe.serverPort() != taken)
            return probe.serverPort();
    }
}

// The host's data folder and token at a free port other than its own: the
// same host, moved, once started with these.
inline StandInHost::Options atAnotherPort(const StandInHost &host)
{
    StandInHost::Options options;
    options.token = host.token();
    options.dataDir = host.dataDir();
    options.extraEnvironment.insert(QStringLiteral("PORT"), QString::number(otherPort(host.port())));
    return options;
}
} // namespace standinhost
