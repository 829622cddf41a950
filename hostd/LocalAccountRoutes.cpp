/*
 * Keeps this computer's CLI accounts in process memory and serves the routes that change them:
 * POST accounts appends an account, PATCH accounts/<id> records an on/off override, and a
 * test-only route reshapes the host's capabilities and ends login jobs. The job routes call
 * startLoginLocked and loginJobsLocked while holding the state's lock. Each login job then runs on
 * its own thread in runLocalLogin, waking on the state's change signal until it is stopped, ended
 * or its deadline passes. decorateBootstrap merges the added accounts and overrides into a
 * bootstrap reply. One static LocalAccountStore is shared by all of these, and its mutex is never
 * held while waiting for the state's lock.
 */
#include "LocalAccountRoutes.h"

#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace {
// How a login job ends: by itself after a short while, signed in (what a
// first run sees), or only when a test says so or it is stopped.
enum class LocalLoginMode
{
    // The job ends signed in once its deadline in runLocalLogin passes.
    automatic,
    // The job gets no deadline at all.
    held
};

// Everything kept here. Its mutex is always taken last: never wait for the
// state's lock while holding it.
struct LocalAccountStore
{
    QMutex mutex;
    QList<QJsonObject> added;      // accounts created through POST accounts
    // An entry overrides whatever the bootstrap reply said. The id need not belong to a known
    // account, since PATCH stores any captured id.
    QHash<QString, bool> disabled; // switched off (true) or on (false) here
    QSet<QString> signedIn;        // accounts a login job signed in
    // Ids are only appended, never removed. loginJobsLocked skips ids whose job the state no
    // longer has.
    QStringList loginJobs;         // ids of every login job, oldest first
    // A job reads this when it starts, so a change affects only jobs started later.
    LocalLoginMode mode = LocalLoginMode::automatic;
    // When false, decorateBootstrap removes accountGateway from the reply.
    bool gateway = true;
    // Only a true value adds loginBrowserSelection; false leaves the reply as it was.
    bool browserSelection = true;
    bool refuseChanges = false; // PATCH accounts/<id> answers {"ok": false}
    QStringList tools;          // engines whose CLI is found besides "claude"
};

// A function-local static, created on first use and shared by every route and job thread.
LocalAccountStore &localAccountStore()
{
    static LocalAccountStore store;
    return store;
}

// The length in ms of one demo step. It is the environment value when that parses as an integer of
// at least 0, else 15; a negative or non-numeric value falls back to 15.
int localLoginStepMs()
{
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("VIRUREVOR_DEMO_STEP_MS", &ok);
    return ok && fromEnv >= 0 ? fromEnv : 15;
}

// The page the CLI of `engine` would print: its vendor's sign-in page,
// answering to a listener on this computer's loopback address.
QString localSignInPage(const QString &engine, const QString &jobId)
{
    // The engine picks both the authorize page and the loopback redirect port; any engine but
    // codex gets claude's page.
    const bool codex = engine == u"codex";
    QUrl page(codex ? QStringLiteral("https://auth.openai.com/oauth/authorize")
                    : QStringLiteral("https://claude.ai/oauth/authorize"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), QStringLiteral("virurevor-demo"));
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("redirect_uri"),
                       QString::fromLatin1(QUrl::toPercentEncoding(
                           codex ? QStringLiteral("http://localhost:1455/auth/callback")
                                 : QStringLiteral("http://localhost:54545/callback"))));
    // state carries the job id, so the page names the job it belongs to.
    query.addQueryItem(QStringLiteral("state"), jobId);
    page.setQuery(query);
    return page.toString(QUrl::FullyEncoded);
}

// Looks only in accounts added through POST accounts. Any other account gives nullopt, and
// startLoginLocked then uses claude's page. Takes the store lock, so a caller may hold the state's
// lock but must not hold this one.
std::optional<QString> localAccountEngine(const QString &accountId)
{
    LocalAccountStore &store = localAccountStore();
    QMutexLocker lock(&store.mutex);
    for (const QJsonObject &account : std::as_const(store.added))
        if (account.value(QStringLiteral("id")).toString() == accountId)
            return account.value(QStringLiteral("engine")).toString();
    return std::nullopt;
}

// Ends a running login job. Caller holds the state's lock.
void endLocalLoginLocked(HostState &state, const QString &jobId, const QString &outcome)
{
    // Returning on a missing or no-longer-running job makes a second end, such as a test's finish
    // after a stop, a no-op.
    HostState::Job *job = state.jobLocked(jobId);
    if (!job || job->record.value(QStringLiteral("status")).toString() != u"running")
        return;
    // Read before the update, because the signed-in set is keyed by account, not by job.
    const QString account = job->record.value(QStringLiteral("accountId")).toString();
    state.updateJobLocked(jobId, [&outcome](QJsonObject &record) {
        record.insert(QStringLiteral("endedAt"), HostState::nowText());
        // Any outcome other than stopped or failed records a clean exit with the "Signed in." log
        // line. Only the exact outcome signedIn adds the account to the signed-in set below.
        if (outcome == u"stopped") {
            record.insert(QStringLiteral("status"), QStringLiteral("stopped"));
        } else if (outcome == u"failed") {
            record.insert(QStringLiteral("status"), QStringLiteral("error"));
            record.insert(QStringLiteral("exitCode"), 1);
            record.insert(QStringLiteral("error"), QStringLiteral("浏览器里的授权被拒绝了。"));
        } else {
            record.insert(QStringLiteral("status"), QStringLiteral("exited"));
            record.insert(QStringLiteral("exitCode"), 0);
            record.insert(QStringLiteral("log"),
                          record.value(QStringLiteral("log")).toString() + QStringLiteral("Signed in.\n"));
        }
    });
    // The store lock is taken while the state's lock is held, which the ordering rule allows.
    if (outcome == u"signedIn") {
        LocalAccountStore &store = localAccountStore();
        QMutexLocker lock(&store.mutex);
        store.signedIn.insert(account);
    }
}

// Follows one login job until it is stopped, ended by a test or, in the
// automatic mode, until it signs in by itself after 40 demo steps.
void runLocalLogin(HostState *statePtr, QString jobId, LocalLoginMode mode)
{
    HostState &state = *statePtr;
    // Held for the whole loop except while wait() releases it, so each check sees a consistent job
    // record.
    QMutexLocker lock(&state.mutex());
    // The deadline is 40 steps and at least 200 ms. The default 15 ms step gives 600 ms; a step of
    // 0 gives 200 ms.
    const QDeadlineTimer until = mode == LocalLoginMode::automatic
                                     ? QDeadlineTimer(qMax(200, localLoginStepMs() * 40))
                                     : QDeadlineTimer(QDeadlineTimer::Forever);
    for (;;) {
        HostState::Job *job = state.jobLocked(jobId);
        // A host that stops leaves the job as recorded, running.
        if (!job || job->record.value(QStringLiteral("status")).toString() != u"running" ||
            state.stoppingLocked())
            return;
        if (job->stopAsked) {
            endLocalLoginLocked(state, jobId, QStringLiteral("stopped"));
            return;
        }
        // Checked after stopAsked, so a stop that lands at the deadline still wins.
        if (until.hasExpired()) {
            endLocalLoginLocked(state, jobId, QStringLiteral("signedIn"));
            return;
        }
        // Woken by any state change or by the deadline, then re-checks everything from the top.
        state.changed().wait(&state.mutex(), until);
    }
}

// New accounts start enabled and signed out, and their configDir is derived from the id.
QJsonObject localAddedAccount(const QString &id, const QString &label, const QString &engine)
{
    return QJsonObject{
        {QStringLiteral("id"), id},         {QStringLiteral("label"), label},
        {QStringLiteral("engine"), engine}, {QStringLiteral("configDir"), QStringLiteral("~/.demo/") + id},
        {QStringLiteral("demo"), false},    {QStringLiteral("signedIn"), false},
    };
}

// The engines POST accounts accepts; any other value, including an empty one, is a 400.
const QStringList &localEngines()
{
    static const QStringList engines{QStringLiteral("claude"),      QStringLiteral("codex"),
                                     QStringLiteral("antigravity"), QStringLiteral("cursor"),
                                     QStringLiteral("copilot"),     QStringLiteral("deepseek"),
                                     QStringLiteral("grok")};
    return engines;
}
} // namespace

namespace localaccounts {
// Works on a copy of the reply's accounts with the added ones appended after them, then writes the
// filtered list back. An override of false removes a disabled flag the reply carried, while
// signedIn is only ever set to true. With includeDisabled false, accounts still disabled after the
// overrides are dropped.
void decorateBootstrap(QJsonObject &reply, bool includeDisabled)
{
    LocalAccountStore &store = localAccountStore();
    QMutexLocker lock(&store.mutex);
    QJsonArray accounts = reply.value(QStringLiteral("accounts")).toArray();
    for (const QJsonObject &account : std::as_const(store.added))
        accounts.append(account);
    QJsonArray shown;
    for (const QJsonValue &value : std::as_const(accounts)) {
        QJsonObject account = value.toObject();
        const QString id = account.value(QStringLiteral("id")).toString();
        if (store.disabled.contains(id)) {
            if (store.disabled.value(id))
                account.insert(QStringLiteral("disabled"), true);
            else
                account.remove(QStringLiteral("disabled"));
        }
        if (store.signedIn.contains(id))
            account.insert(QStringLiteral("signedIn"), true);
        if (!includeDisabled && account.value(QStringLiteral("disabled")).toBool())
            continue;
        shown.append(account);
    }
    reply.insert(QStringLiteral("accounts"), shown);
    if (store.gateway)
        reply.insert(QStringLiteral("accountGateway"), true);
    else
        reply.remove(QStringLiteral("accountGateway"));
    if (store.browserSelection)
        reply.insert(QStringLiteral("loginBrowserSelection"), true);
    // Each listed engine other than claude becomes a top-level key of the reply. For example,
    // tools ["codex"] adds codex: {path: /usr/local/bin/codex, version: demo}.
    for (const QString &engine : std::as_const(store.tools))
        if (engine != u"claude")
            reply.insert(engine,
                         QJsonObject{{QStringLiteral("path"), QStringLiteral("/usr/local/bin/") + engine},
                                     {QStringLiteral("version"), QStringLiteral("demo")}});
}

QString startLoginLocked(HostState &state, const QJsonObject &body)
{
    const QString accountId = body.value(QStringLiteral("accountId")).toString();
    QJsonObject record{
        {QStringLiteral("accountId"), accountId},
        {QStringLiteral("kind"), QStringLiteral("login")},
        {QStringLiteral("status"), QStringLiteral("running")},
        {QStringLiteral("log"), QStringLiteral("Waiting for the sign-in in the browser.\n")},
    };
    // The job is created first so that its id can go into the sign-in page's state.
    const QString id = state.createJobLocked(record, body);
    const QString page =
        localSignInPage(localAccountEngine(accountId).value_or(QStringLiteral("claude")), id);
    state.updateJobLocked(
        id, [&page](QJsonObject &job) { job.insert(QStringLiteral("urls"), QJsonArray{page}); });
    LocalLoginMode mode;
    {
        LocalAccountStore &store = localAccountStore();
        QMutexLocker lock(&store.mutex);
        // The job is registered and the mode read under one store lock, so the job runs under the
        // mode in force when it starts.
        store.loginJobs.append(id);
        mode = store.mode;
    }
    // id and mode are captured by value. The thread takes the state's lock itself in
    // runLocalLogin.
    state.startJobThreadLocked([&state, id, mode] { runLocalLogin(&state, id, mode); });
    return id;
}

QJsonArray loginJobsLocked(HostState &state)
{
    // The ids are copied out so the store lock is released before the state is read.
    QStringList ids;
    {
        LocalAccountStore &store = localAccountStore();
        QMutexLocker lock(&store.mutex);
        ids = store.loginJobs;
    }
    QJsonArray jobs;
    for (const QString &id : std::as_const(ids))
        if (const HostState::Job *job = state.jobLocked(id))
            jobs.append(job->record);
    return jobs;
}
} // namespace localaccounts

// This computer's CLI accounts and their sign-in jobs: POST accounts adds
// one, PATCH accounts/<id> switches one off or on; the login jobs are
// started and listed through the job routes (localaccounts::).
void registerLocalAccountRoutes(HostServer &server, HostState &state)
{
    // Labels are not checked against existing ones: two POSTs with the same label add two accounts
    // with different ids.
    server.route("POST", QStringLiteral("accounts"), [](const HostRequest &request, const QStringList &) {
        const QJsonObject body = request.jsonBody().value_or(QJsonObject());
        const QString label = body.value(QStringLiteral("label")).toString().trimmed();
        const QString engine = body.value(QStringLiteral("engine")).toString();
        if (label.isEmpty())
            return HostResponse::error(400, QStringLiteral("账号缺少备注名"));
        if (!localEngines().contains(engine))
            return HostResponse::error(400, QStringLiteral("不支持的 CLI 类型"));
        // The id is the engine, a dash and the first 8 characters of a fresh id, for example
        // codex- followed by 8 characters.
        const QJsonObject account =
            localAddedAccount(engine + QStringLiteral("-") + HostState::newId().left(8), label, engine);
        LocalAccountStore &store = localAccountStore();
        QMutexLocker lock(&store.mutex);
        store.added.append(account);
        return HostResponse::json(QJsonObject{{QStringLiteral("account"), account}});
    });

    // Any id is accepted, even one no account has. The override shows only when decorateBootstrap
    // meets an account with that id.
    server.route("PATCH", QStringLiteral("accounts/:id"),
                 [](const HostRequest &request, const QStringList &captures) {
                     const QJsonObject body = request.jsonBody().value_or(QJsonObject());
                     // A missing or non-boolean disabled is a 400; false is valid and re-enables
                     // the account.
                     if (!body.value(QStringLiteral("disabled")).isBool())
                         return HostResponse::error(400, QStringLiteral("缺少 disabled"));
                     LocalAccountStore &store = localAccountStore();
                     QMutexLocker lock(&store.mutex);
                     // A refusal answers 200 with ok false and records nothing.
                     if (store.refuseChanges)
                         return HostResponse::json(
                             QJsonObject{{QStringLiteral("ok"), false},
                                         {QStringLiteral("error"), QStringLiteral("这个账号现在不能更改")}});
                     store.disabled.insert(captures.at(0), body.value(QStringLiteral("disabled")).toBool());
                     return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
                 });

    // Without test hooks the test route is never registered.
    if (!server.config().testHooks)
        return;
    // Test-only: POST "local-accounts/test" with any of
    //  "login": "automatic" | "held"   how new login jobs end;
    //  "finish": "signedIn" | "failed" | "stopped"   ends every running login job so;
    //  "gateway", "browserSelection", "refuseChanges": Bool;
    //  "tools": engines whose CLI is found besides Claude's.
    server.route("POST", QStringLiteral("local-accounts/test"),
                 [&state](const HostRequest &request, const QStringList &) {
                     const QJsonObject body = request.jsonBody().value_or(QJsonObject());
                     LocalAccountStore &store = localAccountStore();
                     {
                         QMutexLocker lock(&store.mutex);
                         // Any value but held, including a non-string, selects automatic.
                         if (body.contains(QStringLiteral("login")))
                             store.mode = body.value(QStringLiteral("login")).toString() == u"held"
                                              ? LocalLoginMode::held
                                              : LocalLoginMode::automatic;
                         // A key that is absent or not a boolean leaves its setting unchanged.
                         if (body.value(QStringLiteral("gateway")).isBool())
                             store.gateway = body.value(QStringLiteral("gateway")).toBool();
                         if (body.value(QStringLiteral("browserSelection")).isBool())
                             store.browserSelection = body.value(QStringLiteral("browserSelection")).toBool();
                         if (body.value(QStringLiteral("refuseChanges")).isBool())
                             store.refuseChanges = body.value(QStringLiteral("refuseChanges")).toBool();
                         // A present array replaces the whole list, and an empty array clears it.
                         if (body.value(QStringLiteral("tools")).isArray()) {
                             store.tools.clear();
                             for (const QJsonValue &tool : body.value(QStringLiteral("tools")).toArray())
                                 store.tools.append(tool.toString());
                         }
                     }
                     // Handled after the store lock is released, so the state's lock is never
                     // awaited while holding it.
                     const QString finish = body.value(QStringLiteral("finish")).toString();
                     if (!finish.isEmpty()) {
                         QMutexLocker lock(&state.mutex());
                         // Ends each listed login job that is still running; endLocalLoginLocked
                         // passes over those already ended. Each job's id is read from the id
                         // field of its record.
                         for (const QJsonValue &job : localaccounts::loginJobsLocked(state))
                             endLocalLoginLocked(state, job.toObject().value(QStringLiteral("id")).toString(),
                                                 finish);
                     }
                     return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
                 });
}
