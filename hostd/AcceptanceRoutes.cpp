/*
 * Answers GET acceptance for one finished round of a conversation. The request names the round by
 * job id, or asks for the newest one with latest=1, and roundOf picks the matching prompt job from
 * the host state. The reply is the acceptance card of that round, or the diff of a single file
 * when a file parameter is given; DemoEngine builds both.
 */
#include "DemoEngine.h"
#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QJsonArray>

namespace {
bool isPrompt(const QJsonObject &job)
{
    // A job with no kind, or an empty one, counts as a prompt.
    const QString kind = job.value(QStringLiteral("kind")).toString();
    return kind.isEmpty() || kind == u"prompt";
}

// The round asked for: the named job of the conversation, or its newest
// prompt job for latest=1.
std::optional<QJsonObject> roundOf(HostState &state, const QString &account, const QString &session,
                                   const std::optional<QString> &job)
{
    const QJsonArray jobs = state.jobsOf(account, session);
    // Walks from the end of the job list, so the newest match wins: with jobs p1, t2 (kind tool)
    // and p3, latest gives p3 and job=t2 gives nothing, because non-prompt jobs are never
    // returned.
    for (qsizetype i = jobs.size() - 1; i >= 0; --i) {
        const QJsonObject record = jobs.at(i).toObject();
        if (!isPrompt(record))
            continue;
        if (!job || record.value(QStringLiteral("id")).toString() == *job)
            return record;
    }
    return std::nullopt;
}
} // namespace

void registerAcceptanceRoutes(HostServer &server, HostState &state)
{
    server.route("GET", QStringLiteral("acceptance"),
                 [&state](const HostRequest &request, const QStringList &) {
                     const QString account = request.param(QStringLiteral("account")).value_or(QString());
                     const QString session = request.param(QStringLiteral("session")).value_or(QString());
                     const std::optional<QString> job = request.param(QStringLiteral("job"));
                     if (account.isEmpty() || session.isEmpty())
                         return HostResponse::error(400, QStringLiteral("缺少账号或会话"));
                     // A job id takes precedence, so latest only matters when job is absent; any
                     // value of latest other than 1 is refused.
                     if (!job && request.param(QStringLiteral("latest")) != u"1")
                         return HostResponse::error(400, QStringLiteral("缺少回合"));
                     if (!state.conversation(account, session))
                         return HostResponse::error(404, QStringLiteral("会话不存在"));
                     const std::optional<QJsonObject> round = roundOf(state, account, session, job);
                     if (!round)
                         return HostResponse::error(404, QStringLiteral("这条会话还没有可验收的回合"));
                     // A round still marked running gets 409 before any card or diff is built.
                     if (round->value(QStringLiteral("status")).toString() == u"running")
                         return HostResponse::error(409, QStringLiteral("这一轮还在运行"));
                     if (const auto file = request.param(QStringLiteral("file"))) {
                         const auto diff = DemoEngine::acceptanceDiff(*round, *file);
                         if (!diff)
                             return HostResponse::error(404, QStringLiteral("这一轮没有改动这个文件"));
                         return HostResponse::json(QJsonObject{{QStringLiteral("diff"), *diff}});
                     }
                     return HostResponse::json(
                         QJsonObject{{QStringLiteral("card"), DemoEngine::acceptanceCard(*round)}});
                 });
}
