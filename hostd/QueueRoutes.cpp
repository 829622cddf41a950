/*
 * Serves a conversation's queue of waiting messages: DELETE queue drops one item, and POST queue
 * either resumes a paused queue or sends one item now. Every route takes the state's lock and
 * looks up the conversation. A change to the queue is saved, and every answer comes from
 * queueReplyLocked, which pairs the public queue with the record of any running job. send-now
 * depends on whether a round is running. With none, the item moves to the front and the queue
 * advances. With one, the item either stops the round and goes next, or is interjected into it as
 * a user turn.
 */
#include "DemoEngine.h"
#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QJsonArray>

namespace {
// The caller holds the state's lock. The job key appears only while a job runs for the session.
QJsonObject queueReplyLocked(HostState &state, const QString &account, const QString &session)
{
    QJsonObject out{{QStringLiteral("queue"), state.publicQueueLocked(account, session)}};
    if (const auto running = state.runningJobLocked(account, session))
        out.insert(QStringLiteral("job"), state.jobLocked(*running)->record);
    return out;
}

// A linear search by id that gives -1 when no item has that id.
qsizetype indexOf(const QJsonArray &queue, const QString &id)
{
    for (qsizetype i = 0; i < queue.size(); ++i)
        if (queue.at(i).toObject().value(QStringLiteral("id")).toString() == id)
            return i;
    return -1;
}

HostResponse sendNow(HostState &state, const QJsonObject &body)
{
    const QString account = body.value(QStringLiteral("accountId")).toString();
    const QString session = body.value(QStringLiteral("sessionId")).toString();
    HostState::Conversation *conversation = state.conversationLocked(account, session);
    if (!conversation)
        return HostResponse::error(404, QStringLiteral("会话不存在"));
    const qsizetype index = indexOf(conversation->queue, body.value(QStringLiteral("id")).toString());
    if (index < 0)
        return HostResponse::error(404, QStringLiteral("排队消息不存在"));
    const auto running = state.runningJobLocked(account, session);
    const QString expected = body.value(QStringLiteral("expectedJobId")).toString();
    // expectedJobId is compared only when a job runs and the id is given. A mismatch answers 200
    // with notSteerable and leaves the queue untouched.
    if (running && !expected.isEmpty() && expected != *running) {
        QJsonObject out = queueReplyLocked(state, account, session);
        out.insert(QStringLiteral("notSteerable"), true);
        out.insert(QStringLiteral("reason"), QStringLiteral("正在执行的已经不是这一轮"));
        return HostResponse::json(out);
    }
    QJsonObject item = conversation->queue.at(index).toObject();
    if (!running) {
        // Nothing runs: the message simply goes now.
        conversation->queue.removeAt(index);
        // The item is moved to the front and then marked sendNext in place, so it heads the queue
        // when advanceQueueLocked runs.
        conversation->queue.prepend(item);
        item.insert(QStringLiteral("sendNext"), true);
        conversation->queue.replace(0, item);
        state.saveConversationLocked(account, session);
        DemoEngine::advanceQueueLocked(state, account, session);
        return HostResponse::json(queueReplyLocked(state, account, session));
    }
    if (body.value(QStringLiteral("mode")).toString() == u"stop") {
        // The round stops; this message goes next, the rest wait paused.
        conversation->queue.removeAt(index);
        item.insert(QStringLiteral("sendNext"), true);
        conversation->queue.prepend(item);
        // Pausing keeps the remaining items waiting behind this one. The queue is not advanced
        // here: the stop is only requested through the job's flag and record.
        conversation->queuePaused = true;
        state.saveConversationLocked(account, session);
        HostState::Job *job = state.jobLocked(*running);
        job->stopAsked = true;
        state.updateJobLocked(*running, [](QJsonObject &record) { record.insert(QStringLiteral("stopRequested"), true); });
        return HostResponse::json(queueReplyLocked(state, account, session));
    }
    // Interject: the running round takes the message as it is.
    conversation->queue.removeAt(index);
    // The item's prompt becomes a user turn with a fresh id, flagged interjected. The queued
    // item's other fields are not carried over.
    state.appendTurnLocked(account, session,
                           QJsonObject{
                               {QStringLiteral("id"), HostState::newId()},
                               {QStringLiteral("role"), QStringLiteral("user")},
                               {QStringLiteral("text"), item.value(QStringLiteral("prompt")).toString()},
                               {QStringLiteral("tools"), QJsonArray()},
                               {QStringLiteral("interjected"), true},
                               {QStringLiteral("timestamp"), HostState::nowText()},
                           });
    return HostResponse::json(queueReplyLocked(state, account, session));
}
} // namespace

void registerQueueRoutes(HostServer &server, HostState &state)
{
    // Deleting an id that is not in the queue is not an error: nothing is saved and the current
    // queue is returned.
    server.route("DELETE", QStringLiteral("queue"), [&state](const HostRequest &request, const QStringList &) {
        const QString account = request.param(QStringLiteral("account")).value_or(QString());
        const QString session = request.param(QStringLiteral("session")).value_or(QString());
        QMutexLocker lock(&state.mutex());
        HostState::Conversation *conversation = state.conversationLocked(account, session);
        if (!conversation)
            return HostResponse::error(404, QStringLiteral("会话不存在"));
        const qsizetype index = indexOf(conversation->queue, request.param(QStringLiteral("id")).value_or(QString()));
        if (index >= 0) {
            conversation->queue.removeAt(index);
            state.saveConversationLocked(account, session);
        }
        return HostResponse::json(queueReplyLocked(state, account, session));
    });

    server.route("POST", QStringLiteral("queue"), [&state](const HostRequest &request, const QStringList &) {
        const auto body = request.jsonBody();
        // Only a body that fails to parse is a 400; missing fields read as empty strings.
        if (!body)
            return HostResponse::error(400, QStringLiteral("请求不是 JSON"));
        const QString action = body->value(QStringLiteral("action")).toString();
        const QString account = body->value(QStringLiteral("accountId")).toString();
        const QString session = body->value(QStringLiteral("sessionId")).toString();
        // The lock is taken before dispatch, so sendNow and its Locked callees run under it.
        QMutexLocker lock(&state.mutex());
        if (action == u"send-now")
            return sendNow(state, *body);
        // Any action other than send-now or resume is a 400.
        if (action != u"resume")
            return HostResponse::error(400, QStringLiteral("不支持的操作"));
        HostState::Conversation *conversation = state.conversationLocked(account, session);
        if (!conversation)
            return HostResponse::error(404, QStringLiteral("会话不存在"));
        // Unpauses even a queue that was not paused, saves, then asks DemoEngine to advance it.
        conversation->queuePaused = false;
        state.saveConversationLocked(account, session);
        DemoEngine::advanceQueueLocked(state, account, session);
        return HostResponse::json(queueReplyLocked(state, account, session));
    });
}
