/*
 * Runs the demo engine's jobs: a prompt job that records turns, raises approvals, streams a reply
 * and ends with a status; a sign-in job that only waits; and a queue that starts a conversation's
 * next prompt. startPromptLocked and startLoginLocked create the job record and hand runPrompt or
 * runLogin to a job thread. Those functions hold the HostState mutex and wait through pauseLocked
 * or the changed() condition, checking for a stop request and host shutdown after each wait. Every
 * ending goes through finishLocked, which calls advanceQueueLocked, so a finished prompt can chain
 * into the next queued one.
 */
#include "DemoEngine.h"
#include "DemoApprovals.h"

#include "HostState.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <chrono>

namespace {
// The value is read once and cached in a function-local static. An unset, non-numeric or negative
// VIRUREVOR_DEMO_STEP_MS gives the default of 15 ms, while 0 is accepted.
int stepMs()
{
    static const int value = [] {
        bool ok = false;
        const int fromEnv = qEnvironmentVariableIntValue("VIRUREVOR_DEMO_STEP_MS", &ok);
        return ok && fromEnv >= 0 ? fromEnv : 15;
    }();
    return value;
}

// Lets `steps` steps of the engine pass with the lock released meanwhile;
// false when the host stops first. The caller holds the lock.
bool pauseLocked(HostState &state, int steps = 1)
{
    // With the default of 15 ms per step, pauseLocked(state, 10) asks for 150 ms.
    return state.pauseLocked(std::chrono::milliseconds(stepMs() * steps));
}

QString firstLine(const QString &text)
{
    const QString line = text.section(u'\n', 0, 0).trimmed();
    // Takes only the first line, trimmed and cut to 60 UTF-16 code units. A blank first line shows
    // as (empty) in the reply heading.
    return line.isEmpty() ? QStringLiteral("(empty)") : line.left(60);
}

// Pieces of a few characters, never splitting a surrogate pair, so that
// every "reply" event carries whole characters.
QStringList pieces(const QString &text, int size)
{
    QStringList out;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = qMin(text.size(), start + size);
        // A piece whose last unit is a high surrogate takes one more unit. For example, with size
        // 12 and a surrogate pair at units 11 and 12, the piece spans 13 units. The end < size
        // test keeps this from reaching past the text.
        if (end < text.size() && text.at(end - 1).isHighSurrogate())
            ++end;
        out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

bool stopAsked(HostState &state, const QString &jobId)
{
    // A job that no longer exists counts as stopped, so callers end their work instead of touching
    // a missing record.
    HostState::Job *job = state.jobLocked(jobId);
    return !job || job->stopAsked;
}

// Ends a job that is still running. Caller holds the lock.
void finishLocked(HostState &state, const QString &jobId, const std::function<void(QJsonObject &)> &change)
{
    HostState::Job *job = state.jobLocked(jobId);
    // Only a job still marked running is changed, so an ending already recorded is never
    // overwritten.
    if (!job || job->record.value(QStringLiteral("status")).toString() != u"running")
        return;
    // liveReply is dropped and endedAt is stamped before the caller's change runs, so that change
    // can still override either one.
    state.updateJobLocked(jobId, [&change](QJsonObject &record) {
        record.remove(QStringLiteral("liveReply"));
        record.insert(QStringLiteral("endedAt"), HostState::nowText());
        change(record);
    });
    const QString account = job->record.value(QStringLiteral("accountId")).toString();
    const QString session = job->record.value(QStringLiteral("sessionId")).toString();
    // Ending a job that belongs to a conversation gives that conversation's queue a chance to
    // start its next message.
    if (!session.isEmpty())
        DemoEngine::advanceQueueLocked(state, account, session);
}

// Ends a job whose stop was asked. When the host itself is stopping the job
// is left as recorded: running, which the next start reads as uncertain.
// Caller holds the lock.
void endStoppedLocked(HostState &state, const QString &jobId)
{
    if (state.stoppingLocked())
        return;
    finishLocked(state, jobId,
                 [](QJsonObject &r) { r.insert(QStringLiteral("status"), QStringLiteral("stopped")); });
}

void recordAgentTurn(HostState &state, const QString &account, const QString &session, const QString &text,
                     const QString &requestId, const QJsonArray &tools)
{
    QJsonObject turn{
        {QStringLiteral("id"), HostState::newId()},
        {QStringLiteral("role"), QStringLiteral("assistant")},
        {QStringLiteral("text"), text},
        {QStringLiteral("tools"), tools},
        {QStringLiteral("model"), QStringLiteral("demo")},
        {QStringLiteral("timestamp"), HostState::nowText()},
        {QStringLiteral("endOfTurn"), true},
    };
    // The request id is attached only when one was given, so the reply shares it with the user
    // turn of the same request.
    if (!requestId.isEmpty())
        turn.insert(QStringLiteral("requestId"), requestId);
    state.appendTurnLocked(account, session, turn);
}

// The checklist a host keeps with a conversation and sends with its
// transcript: written after the prompt and left open, so it is the current
// plan until a later prompt moves past it.
void keepChecklistLocked(HostState &state, const QString &account, const QString &session)
{
    HostState::Conversation *conversation = state.conversationLocked(account, session);
    if (!conversation)
        return;
    // Builds one checklist item. blockedBy is written only when non-empty, so only item 3 carries
    // it, naming item 2.
    const auto task = [](const QString &id, const QString &title, const QString &status,
                         const QString &activeForm, const QStringList &blockedBy = {}) {
        QJsonObject item{{QStringLiteral("id"), id},
                         {QStringLiteral("title"), title},
                         {QStringLiteral("status"), status},
                         {QStringLiteral("activeForm"), activeForm}};
        if (!blockedBy.isEmpty())
            item.insert(QStringLiteral("blockedBy"), QJsonArray::fromStringList(blockedBy));
        return item;
    };
    // The plan is fixed: one completed, one in-progress and one pending item. It replaces any
    // earlier taskPlan on this conversation and is then saved.
    conversation->record.insert(
        QStringLiteral("taskPlan"),
        QJsonObject{
            {QStringLiteral("items"),
             QJsonArray{task(QStringLiteral("1"), QStringLiteral("Read the build scripts"), QStringLiteral("completed"),
                             QStringLiteral("Reading the build scripts")),
                        task(QStringLiteral("2"), QStringLiteral("Merge the repeated steps"),
                             QStringLiteral("in_progress"), QStringLiteral("Merging the repeated steps")),
                        task(QStringLiteral("3"), QStringLiteral("Run the tests"), QStringLiteral("pending"),
                             QStringLiteral("Running the tests"), {QStringLiteral("2")})}},
            {QStringLiteral("fromEarlierMessage"), false},
            {QStringLiteral("closed"), false},
            {QStringLiteral("updatedAt"), HostState::nowText()},
        });
    state.saveConversationLocked(account, session);
}

// Raises one request and waits until it is answered or the job is stopped.
// Returns the answered request, or none when stopped or when the host
// stops. Caller holds the lock.
std::optional<QJsonObject> askLocked(HostState &state, const QString &jobId, QJsonObject approval)
{
    const QString approvalId = approval.value(QStringLiteral("id")).toString();
    // The request is appended to the job's approvals before the wait begins. An answer is
    // recognised later by the same id with a status other than pending.
    state.updateJobLocked(jobId, [&approval](QJsonObject &record) {
        QJsonArray approvals = record.value(QStringLiteral("approvals")).toArray();
        approvals.append(approval);
        record.insert(QStringLiteral("approvals"), approvals);
    });
    for (;;) {
        HostState::Job *job = state.jobLocked(jobId);
        // These checks run on every pass, before the scan, so a stop wins over an answer that
        // arrives at the same time.
        if (!job || job->stopAsked || state.stoppingLocked())
            return std::nullopt;
        for (const QJsonValue &value : job->record.value(QStringLiteral("approvals")).toArray()) {
            const QJsonObject held = value.toObject();
            if (held.value(QStringLiteral("id")).toString() == approvalId &&
                held.value(QStringLiteral("status")).toString() != u"pending")
                return held;
        }
        // Wakes on a state change or after at most 1000 ms; the job and its approvals are then
        // looked up again on the next pass.
        state.changed().wait(&state.mutex(), QDeadlineTimer(1000));
    }
}

void runPrompt(HostState *statePtr, QString jobId)
{
    HostState &state = *statePtr;
    QMutexLocker lock(&state.mutex());
    // Two steps pass before any work is done. If the host stops meanwhile, the job is left as
    // recorded.
    if (!pauseLocked(state, 2))
        return;
    HostState::Job *job = state.jobLocked(jobId);
    if (!job)
        return;
    const QJsonObject body = job->body;
    const QString account = body.value(QStringLiteral("accountId")).toString();
    const QString prompt = body.value(QStringLiteral("prompt")).toString();
    const QString requestId = body.value(QStringLiteral("requestId")).toString();
    QString session = job->record.value(QStringLiteral("sessionId")).toString();
    // A job without a session starts a new conversation. Its title is the trimmed prompt cut to 80
    // characters, or a fixed title when the prompt is blank.
    if (session.isEmpty()) {
        const QString title = prompt.trimmed().isEmpty() ? QStringLiteral("新对话") : prompt.trimmed().left(80);
        session = state.createConversationLocked(account, body.value(QStringLiteral("cwd")).toString(), title);
    }
    QJsonObject userTurn{
        {QStringLiteral("id"), HostState::newId()},
        {QStringLiteral("role"), QStringLiteral("user")},
        {QStringLiteral("text"), prompt},
        {QStringLiteral("tools"), QJsonArray()},
        {QStringLiteral("timestamp"), HostState::nowText()},
    };
    if (!requestId.isEmpty())
        userTurn.insert(QStringLiteral("requestId"), requestId);
    // The user turn is recorded first, before any approval or reply. The session id is then
    // written back to the job so that later steps and finishLocked find the conversation.
    state.appendTurnLocked(account, session, userTurn);
    state.updateJobLocked(jobId, [&session](QJsonObject &record) {
        record.insert(QStringLiteral("sessionId"), session);
        record.insert(QStringLiteral("steerable"), true);
    });
    if (prompt.contains(u"[[demo:checklist]]"))
        keepChecklistLocked(state, account, session);

    QString preface;
    // Marker steps run in a fixed order: checklist, the single approval, the single question, then
    // the richer requests. Any awaited request that comes back with none ends the job as stopped.
    if (prompt.contains(u"[[demo:approval]]")) {
        const auto answered = askLocked(
            state, jobId,
            QJsonObject{
                {QStringLiteral("id"), QStringLiteral("approval-") + HostState::newId().left(8)},
                {QStringLiteral("tool"), QStringLiteral("Bash")},
                {QStringLiteral("title"), QStringLiteral("运行命令")},
                {QStringLiteral("preview"), QStringLiteral("rm -rf build")},
                {QStringLiteral("status"), QStringLiteral("pending")},
                {QStringLiteral("command"), QStringLiteral("rm -rf build")},
                {QStringLiteral("risk"), QStringLiteral("high")},
                {QStringLiteral("warnings"), QJsonArray{QStringLiteral("recursiveDelete")}},
                {QStringLiteral("requestedAt"), HostState::nowText()},
            });
        if (!answered) {
            endStoppedLocked(state, jobId);
            return;
        }
        // Any status other than allowed reads as a denial.
        preface = answered->value(QStringLiteral("status")).toString() == u"allowed"
                      ? QStringLiteral("The command was allowed and ran.\n\n")
                      : QStringLiteral("The command was denied; nothing ran.\n\n");
    }
    if (prompt.contains(u"[[demo:question]]")) {
        const QString question = QStringLiteral("Which language should the example use?");
        const auto answered = askLocked(
            state, jobId,
            QJsonObject{
                {QStringLiteral("id"), QStringLiteral("question-") + HostState::newId().left(8)},
                {QStringLiteral("tool"), QStringLiteral("AskUserQuestion")},
                {QStringLiteral("title"), QStringLiteral("问题")},
                {QStringLiteral("preview"), question},
                {QStringLiteral("status"), QStringLiteral("pending")},
                {QStringLiteral("requestedAt"), HostState::nowText()},
                {QStringLiteral("questions"),
                 QJsonArray{QJsonObject{
                     {QStringLiteral("question"), question},
                     {QStringLiteral("header"), QStringLiteral("Language")},
                     {QStringLiteral("multiSelect"), false},
                     {QStringLiteral("options"),
                  QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("C++")},
                                         {QStringLiteral("description"), QStringLiteral("The example in C++.")}},
                             QJsonObject{{QStringLiteral("label"), QStringLiteral("Rust")},
                                         {QStringLiteral("description"), QStringLiteral("The example in Rust.")}}}},
                 }}},
            });
        if (!answered) {
            endStoppedLocked(state, jobId);
            return;
        }
        // Answers are keyed by the question text. A missing or non-string answer gives (none).
        const QString answer =
            answered->value(QStringLiteral("answers")).toObject().value(question).toString(QStringLiteral("(none)"));
        preface = QStringLiteral("You chose: ") + answer + QStringLiteral("\n\n");
    }
    // Each request is raised only after the previous one is answered, and each answer appends one
    // line to the preface.
    for (const QJsonObject &request : DemoApprovals::forPrompt(prompt, body.value(QStringLiteral("cwd")).toString())) {
        const auto answered = askLocked(state, jobId, request);
        if (!answered) {
            endStoppedLocked(state, jobId);
            return;
        }
        preface += DemoApprovals::outcome(*answered);
    }

    const bool fail = prompt.contains(u"[[demo:fail]]");
    const bool runLong = prompt.contains(u"[[demo:long]]");
    const QString replyId = HostState::newId();
    const QString reply = preface + DemoEngine::replyFor(prompt);
    QString written;
    // Pieces hold at most 12 units, or 13 around a surrogate pair. The reply from replyFor alone
    // is far longer than 36 units, so a failing run always reaches piece index 3.
    const QStringList parts = pieces(reply, 12);
    QDeadlineTimer longLimit(std::chrono::minutes(10));
    // The loop sends every piece. With [[demo:long]] it then keeps adding numbered progress lines
    // until ten minutes pass; for example, with 40 pieces, index 40 becomes step 1.
    for (qsizetype i = 0;; ++i) {
        QString piece;
        if (i < parts.size()) {
            piece = parts.at(i);
        } else if (runLong && !longLimit.hasExpired()) {
            piece = QStringLiteral("\n- still working, step %1").arg(i - parts.size() + 1);
        } else {
            break;
        }
        // A failing run ends before sending its fourth piece. Three pieces have been streamed, no
        // agent turn is recorded, and the job ends as error with exit code 1.
        if (fail && i == 3) {
            finishLocked(state, jobId, [](QJsonObject &r) {
                r.insert(QStringLiteral("status"), QStringLiteral("error"));
                r.insert(QStringLiteral("error"), QStringLiteral("The demo engine failed as the prompt asked."));
                r.insert(QStringLiteral("errorCode"), QStringLiteral("network"));
                r.insert(QStringLiteral("exitCode"), 1);
            });
            return;
        }
        // Extra long-run lines wait 10 steps each, 150 ms by default. A false return means the
        // host is stopping, and the job is left as recorded.
        if (!pauseLocked(state, runLong && i >= parts.size() ? 10 : 1))
            return;
        // On a stop, the text streamed so far is kept as an agent turn without tools, unless
        // nothing was streamed yet.
        if (stopAsked(state, jobId)) {
            if (!written.isEmpty())
                recordAgentTurn(state, account, session, written, requestId, {});
            endStoppedLocked(state, jobId);
            return;
        }
        written += piece;
        state.appendReplyLocked(jobId, replyId, piece);
        // Logs one activity event midway through the pieces, e.g. at index 20 of 40.
        if (i == parts.size() / 2)
            state.logEventLocked(jobId, QJsonObject{{QStringLiteral("type"), QStringLiteral("activity")}});
    }
    // A normal ending records the full streamed text with one fixed, finished tool call, then
    // marks the job exited with code 0.
    const QJsonArray tools{QJsonObject{
        {QStringLiteral("id"), QStringLiteral("tool-") + replyId.left(8)},
        {QStringLiteral("name"), QStringLiteral("Bash")},
        {QStringLiteral("preview"), QStringLiteral("ls")},
        {QStringLiteral("result"), QStringLiteral("README.md\nsrc\n")},
        {QStringLiteral("state"), QStringLiteral("done")},
    }};
    recordAgentTurn(state, account, session, written, requestId, tools);
    finishLocked(state, jobId, [](QJsonObject &r) {
        r.insert(QStringLiteral("status"), QStringLiteral("exited"));
        r.insert(QStringLiteral("exitCode"), 0);
    });
}

void runLogin(HostState *statePtr, QString jobId)
{
    HostState &state = *statePtr;
    QMutexLocker lock(&state.mutex());
    // The sign-in lasts 40 steps but never less than 200 ms: 600 ms by default, and 200 ms when
    // the step is 0.
    QDeadlineTimer until(qMax(200, stepMs() * 40));
    while (!until.hasExpired()) {
        if (state.stoppingLocked())
            return;
        if (stopAsked(state, jobId)) {
            endStoppedLocked(state, jobId);
            return;
        }
        // Waking on each state change lets a stop request end the wait early instead of at the
        // deadline.
        state.changed().wait(&state.mutex(), until);
    }
    // If the host is stopping during the final wait, the job is left unfinished.
    if (state.stoppingLocked())
        return;
    finishLocked(state, jobId, [](QJsonObject &r) {
        r.insert(QStringLiteral("status"), QStringLiteral("exited"));
        r.insert(QStringLiteral("exitCode"), 0);
        r.insert(QStringLiteral("log"), QStringLiteral("Signed in (demo).\n"));
    });
}
} // namespace

namespace DemoEngine {
QString replyFor(const QString &prompt)
{
    const QString topic = firstLine(prompt);
    // %1 appears twice, once in the heading and once inside the echo line. %2 is the prompt length
    // in UTF-16 code units, e.g. 5 for hello.
    return QStringLiteral("## Reply to: %1\n\n"
                          "The demo engine read your prompt (%2 characters) and answers in small pieces.\n\n"
                          "- It names the conversation\n"
                          "- It streams this reply\n"
                          "- It records one tool call\n\n"
                          "```sh\n"
                          "echo \"%1\"\n"
                          "```\n\n"
                          "| step | state |\n"
                          "|---|---|\n"
                          "| read | done |\n"
                          "| reply | done |\n\n"
                          "Done.")
        .arg(topic)
        .arg(prompt.size());
}

QString startPromptLocked(HostState &state, const QJsonObject &body)
{
    // retry keeps the original prompt and attachments with the record. requestId and sessionId are
    // copied only when they are strings.
    QJsonObject record{
        {QStringLiteral("accountId"), body.value(QStringLiteral("accountId"))},
        {QStringLiteral("kind"), QStringLiteral("prompt")},
        {QStringLiteral("status"), QStringLiteral("running")},
        {QStringLiteral("log"), QString()},
        {QStringLiteral("retry"),
         QJsonObject{{QStringLiteral("prompt"), body.value(QStringLiteral("prompt")).toString()},
                     {QStringLiteral("attachments"), body.value(QStringLiteral("attachments")).toArray()}}},
    };
    if (body.value(QStringLiteral("requestId")).isString())
        record.insert(QStringLiteral("requestId"), body.value(QStringLiteral("requestId")));
    if (body.value(QStringLiteral("sessionId")).isString())
        record.insert(QStringLiteral("sessionId"), body.value(QStringLiteral("sessionId")));
    const QString id = state.createJobLocked(record, body);
    // The thread runs runPrompt with the new id. The lambda holds a reference to state, so state
    // must outlive the job thread.
    state.startJobThreadLocked([&state, id] { runPrompt(&state, id); });
    return id;
}

QString startLoginLocked(HostState &state, const QJsonObject &body)
{
    QJsonObject record{
        {QStringLiteral("accountId"), body.value(QStringLiteral("accountId"))},
        {QStringLiteral("kind"), QStringLiteral("login")},
        {QStringLiteral("status"), QStringLiteral("running")},
        {QStringLiteral("log"), QStringLiteral("Waiting for the sign-in in the browser.\n")},
        {QStringLiteral("urls"), QJsonArray{QStringLiteral("https://example.invalid/sign-in")}},
    };
    const QString id = state.createJobLocked(record, body);
    state.startJobThreadLocked([&state, id] { runLogin(&state, id); });
    return id;
}

void advanceQueueLocked(HostState &state, const QString &account, const QString &session)
{
    HostState::Conversation *conversation = state.conversationLocked(account, session);
    // No queued item starts while runningJobLocked reports a job for this conversation, nor when
    // the conversation is missing or its queue is empty.
    if (!conversation || conversation->queue.isEmpty() || state.runningJobLocked(account, session))
        return;
    QJsonObject next;
    qsizetype index = -1;
    for (qsizetype i = 0; i < conversation->queue.size(); ++i) {
        const QJsonObject item = conversation->queue.at(i).toObject();
        // When the queue is not paused, the first item is taken. When it is paused, only the first
        // item marked sendNext is taken, and nothing starts if no item is marked.
        if (!conversation->queuePaused || item.value(QStringLiteral("sendNext")).toBool()) {
            next = item;
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    // The item leaves the queue and the conversation is saved before the prompt starts, so the
    // same item is not picked again.
    conversation->queue.removeAt(index);
    state.saveConversationLocked(account, session);
    QJsonObject body = next.value(QStringLiteral("body")).toObject();
    // Setting the session id makes the queued prompt continue this conversation rather than start
    // a new one.
    body.insert(QStringLiteral("sessionId"), session);
    startPromptLocked(state, body);
}
} // namespace DemoEngine
