/*
 * Registers the HTTP routes for jobs: starting login and prompt jobs, listing them, long-polling
 * one job by revision, asking it to stop, acknowledging or reopening it, answering its approval
 * requests and streaming its events as newline-delimited JSON. Job records are read and changed
 * through HostState's *Locked calls while its mutex is held, and waits go through its changed()
 * condition, which releases the mutex while idle. Prompts go through postPrompt, which either
 * interjects into a running round, queues behind it or starts a job, and keeps a receipt per
 * requestId so a repeated post gets the same answer. Approval answers pass checkAuth and
 * needsSignature before the approval record or the audit changes.
 */
#include <QDateTime>
#include "DemoEngine.h"
#include "EditorSessions.h"
#include "EventStreamControl.h"
#include "HostApprovals.h"
#include "HostServer.h"
#include "HostState.h"
#include "LocalAccountRoutes.h"
#include "Routes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <thread>

namespace {
// How long a wait with "after" is held before it answers null.
int pollWaitMs()
{
    // The variable is used only when it parses as an integer and is not negative. "-5" or "abc"
    // gives 8000 ms, while "0" makes a wait check the revision once and then answer null.
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("VIRUREVOR_HOST_POLL_MS", &ok);
    return ok && fromEnv >= 0 ? fromEnv : 8000;
}

// The body is the JSON literal null. The long poll sends it both when nothing newer came in time
// and when the job is gone.
HostResponse nullReply()
{
    HostResponse response;
    response.body = "null";
    return response;
}

// Every single-job answer wraps the record under "job", so clients read the same shape from each
// route.
QJsonObject jobReply(const QJsonObject &job)
{
    return QJsonObject{{QStringLiteral("job"), job}};
}

// The reply to a posted prompt as the receipt of its request describes it.
// Caller holds the lock.
QJsonObject sentFromReceiptLocked(HostState &state, const QString &account, const QJsonObject &receipt)
{
    // postPrompt builds a receipt in one of three shapes: "job" with a new job id, "interjected"
    // with the running job's id, or "queued" with an item id plus "session". The job record is
    // read again on every call, so a repeated request sees the job as it stands now. If that job
    // no longer exists, "job" is left out.
    QJsonObject sent;
    if (receipt.contains(QStringLiteral("job"))) {
        if (HostState::Job *job = state.jobLocked(receipt.value(QStringLiteral("job")).toString()))
            sent.insert(QStringLiteral("job"), job->record);
    } else if (receipt.contains(QStringLiteral("interjected"))) {
        if (HostState::Job *job = state.jobLocked(receipt.value(QStringLiteral("interjected")).toString()))
            sent.insert(QStringLiteral("job"), job->record);
        // The flag is set even when the running job has since gone and no "job" was added.
        sent.insert(QStringLiteral("interjected"), true);
    } else if (receipt.contains(QStringLiteral("queued"))) {
        // Only the queued item's id is echoed. The queue itself is read fresh for that session, so
        // it may already have moved on.
        sent.insert(QStringLiteral("queued"), QJsonObject{{QStringLiteral("id"), receipt.value(QStringLiteral("queued"))}});
        sent.insert(QStringLiteral("queue"),
                    state.publicQueueLocked(account, receipt.value(QStringLiteral("session")).toString()));
    }
    return sent;
}

bool isAttachmentId(const QString &id)
{
    // Lowercase hex in 8-4-4-4-12 groups only; uppercase or braced forms fail. The expression is
    // static, so it is compiled once.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(id).hasMatch();
}

HostResponse postPrompt(HostState &state, const QJsonObject &body)
{
    // An account and a string prompt are required. A prompt of "" is accepted, but a missing or
    // numeric prompt is not.
    const QString account = body.value(QStringLiteral("accountId")).toString();
    if (account.isEmpty() || !body.value(QStringLiteral("prompt")).isString())
        return HostResponse::error(400, QStringLiteral("任务缺少账号或内容"));
    const QString requestId = body.value(QStringLiteral("requestId")).toString();
    // Each attachment entry must be in the id form and fully uploaded. A non-string entry becomes
    // an empty string and fails the pattern. This check runs before the mutex is taken.
    for (const QJsonValue &value : body.value(QStringLiteral("attachments")).toArray()) {
        const QString id = value.toString();
        if (!isAttachmentId(id) || !state.attachmentComplete(account, id))
            return HostResponse::error(400, QStringLiteral("附件尚未上传完整"));
    }
    // From here the mutex is held until the reply is built. The receipt lookup and the job
    // creation therefore cannot interleave, and two posts with the same requestId cannot both
    // start work.
    QMutexLocker lock(&state.mutex());
    // A request id already seen answers from its receipt and creates nothing.
    if (!requestId.isEmpty())
        if (auto receipt = state.receiptLocked(account, requestId))
            return HostResponse::json(sentFromReceiptLocked(state, account, *receipt));

    // No session means a new conversation. A named session that does not exist is a 404 rather
    // than a new one.
    const QString session = body.value(QStringLiteral("sessionId")).toString();
    QJsonObject receipt;
    if (!session.isEmpty()) {
        HostState::Conversation *conversation = state.conversationLocked(account, session);
        if (!conversation)
            return HostResponse::error(404, QStringLiteral("会话不存在"));
        // Only when a round is running in this session does the prompt interject or queue;
        // otherwise it falls through and starts a job.
        if (const auto running = state.runningJobLocked(account, session)) {
            // An interjection adds a user turn to the transcript at once, marked interjected. The
            // running job is neither restarted nor replaced, and the receipt points at it.
            if (body.value(QStringLiteral("delivery")).toString() == u"interject") {
                QJsonObject turn{
                    {QStringLiteral("id"), HostState::newId()},
                    {QStringLiteral("role"), QStringLiteral("user")},
                    {QStringLiteral("text"), body.value(QStringLiteral("prompt")).toString()},
                    {QStringLiteral("tools"), QJsonArray()},
                    {QStringLiteral("interjected"), true},
                    {QStringLiteral("timestamp"), HostState::nowText()},
                };
                if (!requestId.isEmpty())
                    turn.insert(QStringLiteral("requestId"), requestId);
                // The turn carries the requestId when one was given, so the transcript links back
                // to the request.
                state.appendTurnLocked(account, session, turn);
                receipt = QJsonObject{{QStringLiteral("interjected"), *running}};
            } else {
                // Sent while a round runs: it waits behind that round.
                const QString itemId = HostState::newId();
                // The queued item keeps the whole request body alongside the prompt and its
                // attachments.
                conversation->queue.append(QJsonObject{
                    {QStringLiteral("id"), itemId},
                    {QStringLiteral("prompt"), body.value(QStringLiteral("prompt")).toString()},
                    {QStringLiteral("display"), body.value(QStringLiteral("prompt")).toString()},
                    {QStringLiteral("state"), QStringLiteral("queued")},
                    {QStringLiteral("queuedAt"), HostState::nowText()},
                    {QStringLiteral("attachments"), body.value(QStringLiteral("attachments")).toArray()},
                    {QStringLiteral("body"), body},
                });
                // The conversation is saved right away so the queued item is on disk before the
                // reply.
                state.saveConversationLocked(account, session);
                receipt = QJsonObject{{QStringLiteral("queued"), itemId}, {QStringLiteral("session"), session}};
            }
        }
    }
    // An empty receipt means no session, or a session with no running round, so a new job starts.
    if (receipt.isEmpty()) {
        QJsonObject started = body;
        // A new conversation without a working folder gets the host's home folder. A job in an
        // existing session keeps whatever the body says.
        if (session.isEmpty() && started.value(QStringLiteral("cwd")).toString().isEmpty())
            started.insert(QStringLiteral("cwd"), state.homeDir());
        receipt = QJsonObject{{QStringLiteral("job"), DemoEngine::startPromptLocked(state, started)}};
    }
    // A receipt is kept only when a requestId was sent. Without one, each resend starts or queues
    // again.
    if (!requestId.isEmpty())
        state.addReceiptLocked(account, requestId, receipt);
    return HostResponse::json(sentFromReceiptLocked(state, account, receipt));
}

// One answer in the approval record; `result` names a refusal.
void recordAnswer(HostState &state, const QJsonObject &approval, const QJsonObject &body, const QString &result)
{
    // An approval that carries questions is logged as an "answer"; any other is logged as an
    // "approval".
    const bool questions = !approval.value(QStringLiteral("questions")).toArray().isEmpty();
    // "surface" defaults to "app". "content" is the command when it is a string, and otherwise the
    // preview.
    QJsonObject entry{
        {QStringLiteral("event"), questions ? QStringLiteral("answer") : QStringLiteral("approval")},
        {QStringLiteral("decision"), body.value(QStringLiteral("decision")).toString()},
        {QStringLiteral("surface"), body.value(QStringLiteral("surface")).toString(QStringLiteral("app"))},
        {QStringLiteral("tool"), approval.value(QStringLiteral("tool")).toString()},
        {QStringLiteral("content"), approval.value(QStringLiteral("command"))
                                        .toString(approval.value(QStringLiteral("preview")).toString())},
        {QStringLiteral("session"), body.value(QStringLiteral("sessionId")).toString()},
    };
    if (approval.value(QStringLiteral("risk")).isString())
        entry.insert(QStringLiteral("risk"), approval.value(QStringLiteral("risk")));
    // An empty result means the answer took effect, so only refusals carry "result".
    if (!result.isEmpty())
        entry.insert(QStringLiteral("result"), result);
    // authEntry is told whether the signed answer was accepted, which is when no refusal result is
    // given.
    if (body.value(QStringLiteral("auth")).isObject())
        entry.insert(QStringLiteral("auth"), ApprovalAudit::authEntry(result.isEmpty()));
    ApprovalAudit::append(state, entry);
}

// A signed allow is taken only with a signature of this device's registered
// key over the host's own six lines, fresh and used once.
std::optional<HostResponse> checkAuth(HostState &state, const QByteArray &token, const QString &jobId,
                                      const QJsonObject &approval, const QJsonObject &body)
{
    // A body without "auth" passes here. Whether it needed one is decided later by needsSignature.
    if (!body.contains(QStringLiteral("auth")))
        return std::nullopt;
    // A signature counts only on a decision of exactly "allow" with an object for "auth". A deny
    // that carries auth, or an auth that is not an object, is treated as bad without verifying.
    const DeviceKeys::Verdict verdict =
        body.value(QStringLiteral("decision")).toString() == u"allow" && body.value(QStringLiteral("auth")).isObject()
            ? DeviceKeys::verify(state, token, jobId, approval, body.value(QStringLiteral("auth")).toObject())
            : DeviceKeys::Verdict::bad;
    // A verified signature lets the answer go on to the status check and the record change.
    if (verdict == DeviceKeys::Verdict::verified)
        return std::nullopt;
    // Stale and replayed signatures share one message asking for a new approval; every other
    // verdict is reported as a failed check.
    const bool stale = verdict == DeviceKeys::Verdict::stale || verdict == DeviceKeys::Verdict::replayed;
    // The refusal is written to the audit before the 403, so refused attempts leave a record.
    recordAnswer(state, approval, body, stale ? QStringLiteral("refused_stale") : QStringLiteral("refused_auth"));
    return HostResponse::error(403, stale ? QStringLiteral("本人确认已失效，请重新批准")
                                          : QStringLiteral("本人确认没有通过，这次批准没有生效"));
}

// Whether an answer needs the device's signature to take effect: every answer
// but a denial allows the request (see answerApproval), so an allow of a
// high-risk request in any other words needs one too. Requests with questions
// are answered rather than approved, and devices never sign those. The
// bootstrap always advertises a phone ceiling, so every device is expected to
// sign.
bool needsSignature(const QJsonObject &approval, const QJsonObject &body)
{
    // Example: a high-risk request with no questions needs a signature for "allow" and also for an
    // empty decision, since neither starts with "deny" and answerApproval would mark both allowed.
    // A "deny..." decision, a non-high risk or any questions gives false.
    return !body.value(QStringLiteral("decision")).toString().startsWith(u"deny") &&
           approval.value(QStringLiteral("risk")).toString() == u"high" &&
           approval.value(QStringLiteral("questions")).toArray().isEmpty();
}

HostResponse answerApproval(HostState &state, const QString &jobId, const QJsonObject &body, const QByteArray &token)
{
    // The whole answer runs under the mutex, so two answers to one request cannot both find it
    // pending.
    QMutexLocker lock(&state.mutex());
    HostState::Job *job = state.jobLocked(jobId);
    if (!job)
        return HostResponse::error(404, QStringLiteral("任务不存在"));
    // Here "requestId" names the approval inside the job, not a prompt receipt.
    const QString approvalId = body.value(QStringLiteral("requestId")).toString();
    // The approvals array is copied, changed locally, and written back as a whole through
    // updateJobLocked.
    QJsonArray approvals = job->record.value(QStringLiteral("approvals")).toArray();
    for (qsizetype i = 0; i < approvals.size(); ++i) {
        QJsonObject approval = approvals.at(i).toObject();
        if (approval.value(QStringLiteral("id")).toString() != approvalId)
            continue;
        // The signature is checked before the pending status, so a bad signature on an already
        // settled request gets 403 rather than 409.
        if (const auto refused = checkAuth(state, token, jobId, approval, body))
            return *refused;
        if (approval.value(QStringLiteral("status")).toString() != u"pending")
            return HostResponse::error(409, QStringLiteral("这个请求已经处理过了"));
        // An "auth" that is present was verified above; an unsigned high-risk
        // allow is refused and leaves the job, the request and the record as
        // they were, so the request still waits for a signed answer.
        if (needsSignature(approval, body) && !body.contains(QStringLiteral("auth")))
            return HostResponse::error(403, QStringLiteral("高风险操作需要本人确认，这次批准没有生效"));
        // Any decision starting with "deny" denies; every other text allows, which is why
        // needsSignature tests the same prefix.
        const QString decision = body.value(QStringLiteral("decision")).toString();
        // The accepted answer is audited before the record changes.
        recordAnswer(state, approval, body, {});
        approval.insert(QStringLiteral("status"),
                        decision.startsWith(u"deny") ? QStringLiteral("denied") : QStringLiteral("allowed"));
        // Answers to questions, a scope and a deny reason are kept only when they have the
        // expected JSON types; other types are silently dropped.
        if (body.value(QStringLiteral("answers")).isObject())
            approval.insert(QStringLiteral("answers"), body.value(QStringLiteral("answers")));
        if (body.value(QStringLiteral("scope")).isString())
            approval.insert(QStringLiteral("scope"), body.value(QStringLiteral("scope")));
        if (decision.startsWith(u"deny") && body.value(QStringLiteral("reason")).isString())
            approval.insert(QStringLiteral("denyReason"), body.value(QStringLiteral("reason")));
        // The changed approval replaces the old one at the same index, so the order of approvals
        // is kept.
        approvals.replace(i, approval);
        state.updateJobLocked(jobId, [&approvals](QJsonObject &record) {
            record.insert(QStringLiteral("approvals"), approvals);
        });
        // The record is fetched again after the update, so the reply shows what updateJobLocked
        // stored.
        return HostResponse::json(jobReply(state.jobLocked(jobId)->record));
    }
    // Reached when no approval has the given id, including when the job has no "approvals" at all.
    return HostResponse::error(404, QStringLiteral("没有这个请求"));
}

// Lines of a job's event stream: first a "job" snapshot of where the job
// stands, then every event from then on, pings while nothing happens, and
// the end of the stream once the job has ended.
void streamEvents(HostState &state, const QString &jobId, const std::optional<QString> &replyId,
                  const std::optional<QString> &offsetText, const std::function<bool(const QByteArray &)> &write)
{
    // The snapshot and the event cursor are taken under one lock. An event can therefore neither
    // fall between them nor appear in both.
    QMutexLocker lock(&state.mutex());
    HostState::Job *job = state.jobLocked(jobId);
    if (!job)
        return;
    QJsonObject snapshot = job->record;
    QJsonObject first{{QStringLiteral("type"), QStringLiteral("job")}};
    QString rest;
    const QJsonObject live = snapshot.value(QStringLiteral("liveReply")).toObject();
    bool ok = false;
    // A missing or non-numeric offset leaves ok false and is reported to noteOpened as -1.
    const qsizetype offset = offsetText.value_or(QString()).toLongLong(&ok);
    EventStreamControl::noteOpened(replyId.value_or(QString()), ok ? offset : -1);
    // The generation is read once at open. Any later bump ends this stream on its next pass.
    const quint64 closeGeneration = EventStreamControl::closeGeneration();
    // Resuming needs the same live reply id and an offset within its text. Example: text "hello"
    // and offset 2 give a snapshot without "liveReply" followed by a reply line appending "llo".
    // Offset 5 sends no reply line, and offset 6 falls back to the full snapshot.
    if (replyId && ok && live.value(QStringLiteral("id")).toString() == *replyId && offset >= 0 &&
        offset <= live.value(QStringLiteral("text")).toString().size()) {
        // The reader holds the reply up to `offset`: continue from there.
        snapshot.remove(QStringLiteral("liveReply"));
        first.insert(QStringLiteral("resumeReply"), QJsonObject{{QStringLiteral("id"), *replyId}, {QStringLiteral("offset"), offset}});
        rest = live.value(QStringLiteral("text")).toString().mid(offset);
    }
    first.insert(QStringLiteral("job"), snapshot);
    // The cursor starts at the current event count, because earlier events are already reflected
    // in the snapshot.
    qsizetype cursor = job->events.size();
    QList<QByteArray> pending{QJsonDocument(first).toJson(QJsonDocument::Compact) + '\n'};
    if (!rest.isEmpty())
        pending.append(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("reply")},
                                                 {QStringLiteral("id"), *replyId},
                                                 {QStringLiteral("append"), rest}})
                           .toJson(QJsonDocument::Compact) +
                       '\n');
    for (;;) {
        job = state.jobLocked(jobId);
        // A host that stops ends its streams, the job still running as far
        // as they could tell.
        if (state.stoppingLocked())
            return;
        // Whether the job ended is read before draining, so events written up to the end still go
        // out before the stream closes. A job that vanished also counts as ended.
        const bool ended = !job || job->record.value(QStringLiteral("status")).toString() != u"running";
        if (job) {
            while (cursor < job->events.size())
                pending.append(job->events.at(cursor++));
        }
        // The mutex is released while writing, so a slow reader does not hold up other routes.
        lock.unlock();
        // Tests may cut every open stream, or keep them silent for a while.
        if (EventStreamControl::closeGeneration() != closeGeneration)
            return;
        // While silent, nothing is written and pending lines keep piling up. The loop checks again
        // every 50 ms.
        if (EventStreamControl::silent()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            lock.relock();
            continue;
        }
        QByteArray chunk;
        for (const QByteArray &line : std::as_const(pending))
            chunk += line;
        pending.clear();
        // A failed write means the reader is gone, and the stream stops.
        if (!chunk.isEmpty() && !write(chunk))
            return;
        if (ended)
            return;
        // After relocking, the loop waits only when no new events arrived. After 10 s without a
        // change it queues a ping, so idle readers still receive a line.
        lock.relock();
        job = state.jobLocked(jobId);
        if (job && cursor == job->events.size() &&
            !state.changed().wait(&state.mutex(), QDeadlineTimer(10000)))
            pending.append(QByteArrayLiteral("{\"type\":\"ping\"}\n"));
    }
}
} // namespace

void registerJobRoutes(HostServer &server, HostState &state)
{
    // The body's "kind" picks a login job or a prompt; any other kind is rejected.
    server.route("POST", QStringLiteral("jobs"), [&state](const HostRequest &request, const QStringList &) {
        const auto body = request.jsonBody();
        if (!body)
            return HostResponse::error(400, QStringLiteral("请求不是 JSON"));
        const QString kind = body->value(QStringLiteral("kind")).toString();
        if (kind == u"login") {
            if (body->value(QStringLiteral("accountId")).toString().isEmpty())
                return HostResponse::error(400, QStringLiteral("任务缺少账号"));
            // The login job is started and read back under one lock, so its record exists for the
            // reply.
            QMutexLocker lock(&state.mutex());
            const QString id = localaccounts::startLoginLocked(state, *body);
            return HostResponse::json(jobReply(state.jobLocked(id)->record));
        }
        if (kind != u"prompt")
            return HostResponse::error(400, QStringLiteral("不支持的任务类型"));
        return postPrompt(state, *body);
    });

    // attention=1 takes precedence over every other parameter.
    server.route("GET", QStringLiteral("jobs"), [&state](const HostRequest &request, const QStringList &) {
        if (request.param(QStringLiteral("attention")) == QStringLiteral("1"))
            return HostResponse::json(QJsonObject{{QStringLiteral("jobs"), state.jobsNeedingAttention()}});
        const QString account = request.param(QStringLiteral("account")).value_or(QString());
        // A login listing needs no account and returns only login jobs.
        if (account.isEmpty() && request.param(QStringLiteral("kind")) == u"login") {
            QMutexLocker lock(&state.mutex());
            return HostResponse::json(QJsonObject{{QStringLiteral("jobs"), localaccounts::loginJobsLocked(state)}});
        }
        // Without an account and anything else: every job, which the local
        // host service's update reads to wait until none runs.
        if (account.isEmpty() && request.param(QStringLiteral("session")) == std::nullopt &&
            request.param(QStringLiteral("request")) == std::nullopt)
            return HostResponse::json(QJsonObject{{QStringLiteral("jobs"), state.allJobs()}});
        // Any other combination without an account, such as a session or request alone, is
        // refused.
        if (account.isEmpty())
            return HostResponse::error(400, QStringLiteral("缺少账号"));
        // A receipt query always answers "supported": true. A known receipt adds the job or queued
        // item and receipt.state "accepted", without the interjected flag, and an unknown one
        // returns only "supported".
        if (const auto requestId = request.param(QStringLiteral("request"))) {
            QMutexLocker lock(&state.mutex());
            QJsonObject out{{QStringLiteral("supported"), true}};
            if (const auto receipt = state.receiptLocked(account, *requestId)) {
                out = sentFromReceiptLocked(state, account, *receipt);
                out.remove(QStringLiteral("interjected"));
                out.insert(QStringLiteral("supported"), true);
                out.insert(QStringLiteral("receipt"), QJsonObject{{QStringLiteral("state"), QStringLiteral("accepted")}});
            }
            return HostResponse::json(out);
        }
        // jobsOf's order is reversed only for a session listing; a whole-account listing keeps it.
        const auto session = request.param(QStringLiteral("session"));
        QJsonArray jobs = state.jobsOf(account, session);
        if (session) {
            // A conversation's activity lists its newest job first: the
            // screen takes the first as the one it reports on.
            QJsonArray newestFirst;
            for (qsizetype i = jobs.size() - 1; i >= 0; --i)
                newestFirst.append(jobs.at(i));
            jobs = newestFirst;
        }
        QJsonObject out{{QStringLiteral("jobs"), jobs}};
        // The queue and the editor state are added only for a session listing, read under the
        // mutex.
        if (session) {
            QMutexLocker lock(&state.mutex());
            out.insert(QStringLiteral("queue"), state.publicQueueLocked(account, *session));
            if (const auto editor = EditorSessions::of(account, *session))
                out.insert(QStringLiteral("editor"), *editor);
        }
        return HostResponse::json(out);
    });

    server.route("GET", QStringLiteral("jobs/:id"), [&state](const HostRequest &request, const QStringList &captures) {
        const QString id = captures.at(0);
        QMutexLocker lock(&state.mutex());
        if (!state.jobLocked(id))
            return HostResponse::error(404, QStringLiteral("任务不存在"));
        const auto afterText = request.param(QStringLiteral("after"));
        if (!afterText)
            return HostResponse::json(jobReply(state.jobLocked(id)->record));
        // A non-numeric "after" becomes 0, so any job with a revision above 0 answers at once.
        // Example: after=7 waits while the revision is 7 and answers when it reaches 8.
        const qint64 after = afterText->toLongLong();
        QDeadlineTimer deadline(pollWaitMs());
        for (;;) {
            HostState::Job *job = state.jobLocked(id);
            if (!job)
                return nullReply();
            if (job->record.value(QStringLiteral("revision")).toInteger() > after)
                return HostResponse::json(jobReply(job->record));
            if (deadline.hasExpired() || state.stoppingLocked())
                return nullReply();
            // The wait releases the mutex until a change or the deadline. The loop re-checks after
            // every wake, whatever woke it.
            state.changed().wait(&state.mutex(), deadline);
        }
    });

    server.route("DELETE", QStringLiteral("jobs/:id"), [&state](const HostRequest &, const QStringList &captures) {
        const QString id = captures.at(0);
        QMutexLocker lock(&state.mutex());
        HostState::Job *job = state.jobLocked(id);
        if (!job)
            return HostResponse::error(404, QStringLiteral("任务不存在"));
        // Only a running job is marked, and only once; repeated deletes and deletes of ended jobs
        // return the record unchanged.
        if (job->record.value(QStringLiteral("status")).toString() == u"running" && !job->stopAsked) {
            job->stopAsked = true;
            state.updateJobLocked(id, [](QJsonObject &record) { record.insert(QStringLiteral("stopRequested"), true); });
        }
        return HostResponse::json(jobReply(state.jobLocked(id)->record));
    });

    server.route("PATCH", QStringLiteral("jobs/:id"), [&state](const HostRequest &request, const QStringList &captures) {
        const QString id = captures.at(0);
        const auto body = request.jsonBody();
        // A missing or non-JSON body yields an empty action and a 400, before the mutex is taken.
        const QString action = body ? body->value(QStringLiteral("action")).toString() : QString();
        if (action != u"reopen" && action != u"acknowledge")
            return HostResponse::error(400, QStringLiteral("不支持的操作"));
        QMutexLocker lock(&state.mutex());
        HostState::Job *job = state.jobLocked(id);
        if (!job)
            return HostResponse::error(404, QStringLiteral("任务不存在"));
        // Acknowledging sets reconciledAt only once, so repeats keep the first time.
        if (action == u"acknowledge") {
            // The user has checked the round the host could not confirm;
            // it never runs again by itself.
            if (!job->record.contains(QStringLiteral("reconciledAt")))
                state.updateJobLocked(id, [](QJsonObject &record) {
                    record.insert(QStringLiteral("reconciledAt"),
                                  QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
                });
            return HostResponse::json(jobReply(state.jobLocked(id)->record));
        }
        // Reopen appends its line on every call, whatever the job's kind or status.
        state.updateJobLocked(id, [](QJsonObject &record) {
            record.insert(QStringLiteral("log"),
                          record.value(QStringLiteral("log")).toString() + QStringLiteral("Sign-in page opened again.\n"));
        });
        return HostResponse::json(jobReply(state.jobLocked(id)->record));
    });

    server.route("POST", QStringLiteral("jobs/:id"), [&state](const HostRequest &request, const QStringList &captures) {
        const auto body = request.jsonBody();
        if (!body)
            return HostResponse::error(400, QStringLiteral("请求不是 JSON"));
        // A missing token header is passed as empty bytes, which matters only to signed answers.
        return answerApproval(state, captures.at(0), *body, request.header("x-vantoro-token").value_or(QByteArray()));
    });

    server.route("GET", QStringLiteral("jobs/:id/events"), [&state](const HostRequest &request,
                                                                    const QStringList &captures) {
        const QString id = captures.at(0);
        // The job is checked without holding the mutex, so it can vanish before the stream starts;
        // streamEvents then returns without writing a line. missing() makes this route answer 404
        // whatever the job.
        if (!state.job(id) || EventStreamControl::missing())
            return HostResponse::error(404, QStringLiteral("任务不存在"));
        HostResponse response;
        response.contentType = "application/x-ndjson";
        const auto replyId = request.param(QStringLiteral("replyId"));
        const auto offset = request.param(QStringLiteral("offset"));
        // The stream captures the state by reference and the rest by value, so the state must
        // outlive every open stream.
        response.stream = [&state, id, replyId, offset](const std::function<bool(const QByteArray &)> &write) {
            streamEvents(state, id, replyId, offset, write);
        };
        return response;
    });
}
