/*
 * Both union-talk routes share one Relays record, created at registration and captured by each
 * handler, so a handoff started by a POST can be found by a later GET poll. Each POST action does
 * one of three things: it reads a conversation (prepare), writes to the host state under its mutex
 * (a handoff or the union-mode switch), or only consults the test settings (relayProject). Each
 * GET action polls a relay, exports a transcript or lists sources. A conversation's union chain
 * lives in its record under "unionChain"; chainOf builds one on demand, and it persists only where
 * a caller inserts it back and saves. Relay progress is kept only in memory, so after a restart a
 * poll no longer finds its relay.
 */
#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <memory>

// union-talk: the preparation of a handoff (a brief and the candidate
// accounts), the handoff itself in one step ("seamless") or with the brief
// ("submit"), the settle poll of a started handoff, the union-mode switch,
// the export of a conversation, the sources an import can continue (every
// account's conversations and empty projects) and the relay of an empty
// project. A handoff starts in "starting", reports "starting" to the first
// two polls and then names the new conversation; a handoff to the
// switched-off account "demo-off" fails when it settles. With the test hooks
// on, the action "testSettings" adds raw source elements, keeps new relays
// "starting" for ever or makes them fail with a chosen code.

namespace {
// Turns a UTF-8 literal into a QString; every key and message in this file goes through it,
// including the non-ASCII texts.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// One started handoff as the poll sees it, keyed by prepId in Relays::byPrep. The failure and
// startsForever values are copied from the test settings when the relay is made, so later setting
// changes leave existing relays as they are.
struct Relay
{
    QString prepId;
    QString targetAccountId;
    QString targetSessionId;
    QString cwd;
    bool fails = false;
    bool startsForever = false;
    QJsonObject failure;
    // Counts down once per poll and does not move when startsForever is set. The reply that starts
    // the handoff does not consume it.
    int startingPolls = 2;
    bool longConversation = false;
};

// What tests asked of the next relays and sources.
struct RelaySettings
{
    QJsonArray extraSessions; // raw elements appended to the sources' conversations
    QJsonArray emptyProjects; // raw elements of the sources' empty projects
    bool startingForever = false;
    QJsonObject failure; // {"code", "message"}: every new relay fails with it
};

// Shared by both route handlers. The mutex guards all three members, and no code here ever removes
// an entry from either hash.
struct Relays
{
    QMutex mutex;
    QHash<QString, Relay> byPrep;
    // The key uses the source account, not the target, so reusing a request id from the same
    // source returns the earlier handoff even if the target differs.
    QHash<QString, QString> prepByRequest; // account + "\n" + request id
    RelaySettings settings;
};

// The accounts the host offers (as its bootstrap does) and the switched-off
// one, which can be chosen but fails every relay.
QStringList relayAccounts()
{
    QStringList ids;
    // Blank and repeated entries are dropped, keeping the first occurrence: "a, b,,a" gives a then
    // b.
    for (const QString &listed : qEnvironmentVariable("VIRUREVOR_HOST_ACCOUNTS").split(u',')) {
        const QString id = listed.trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    // With the variable unset or holding only separators, "demo" is the single offered account.
    if (ids.isEmpty())
        ids.append(QStringLiteral("demo"));
    return ids;
}

// Any account other than these two is labelled with its own id.
QString relayLabel(const QString &account)
{
    if (account == u"demo")
        return QStringLiteral("Demo");
    if (account == u"demo-off")
        return QStringLiteral("Demo (off)");
    return account;
}

// The candidates of a handoff from `source`: every offered account with its
// usage, a badge and a score, the source itself last in rank, and the
// switched-off account signed in but never recommended.
QJsonArray candidates(const QString &source)
{
    QJsonArray out;
    // Rank counts only the accounts other than the source, so the best other account always gets
    // rank 0.
    int rank = 0;
    for (const QString &id : relayAccounts()) {
        // Example with accounts "demo,b" and source "demo": demo gets 64/41 percent, score 40, no
        // badge and is not recommended; b (rank 0) gets 12/3 percent, score 90 and the first
        // badge. With an empty source, every account counts as another, and all are recommended.
        const bool own = id == source;
        QJsonObject c{{s("accountId"), id},
                      {s("label"), relayLabel(id)},
                      {s("engine"), s("claude")},
                      {s("signedIn"), true},
                      {s("plan"), s("demo")},
                      {s("fiveHourUsedPercent"), own ? 64 : 12 + rank},
                      {s("sevenDayUsedPercent"), own ? 41 : 3 + rank},
                      {s("recommended"), !own},
                      {s("score"), own ? 40 : 90 - rank}};
        // Only the first non-source account gets the reset badge; later ones get the plain badge.
        if (!own)
            c.insert(s("recommendationBadge"), rank == 0 ? s("🔥 42 分钟后重置 · 优先消耗") : s("✓ 可接力"));
        out.append(c);
        if (!own)
            ++rank;
    }
    // Appended after the offered accounts with the lowest score, 5, and without usage fields or a
    // badge.
    out.append(QJsonObject{{s("accountId"), s("demo-off")},
                           {s("label"), relayLabel(s("demo-off"))},
                           {s("engine"), s("claude")},
                           {s("signedIn"), true},
                           {s("recommended"), false},
                           {s("score"), 5}});
    return out;
}

// The turn count is whatever the caller passes; prepare passes the size of the whole turn list,
// not the user turns.
QString briefOf(const QString &title, const QString &session, const QString &cwd, qint64 turns)
{
    QString brief = s("# 接力简报\n\n会话「") + title + s("」，共 ") + QString::number(turns) +
                    s(" 条。\n\n- 来源会话: `") + session + u'`';
    if (!cwd.isEmpty())
        brief += s("\n- 工作目录: `") + cwd + u'`';
    return brief;
}

// Each call makes a fresh segment id and start time. Only "demo" gets a readable label here,
// unlike relayLabel, which also handles "demo-off".
QJsonObject segment(const QString &account, const QString &session)
{
    return QJsonObject{{s("segmentId"), HostState::newId()},
                       {s("accountId"), account},
                       {s("accountLabel"), account == u"demo" ? s("Demo") : account},
                       {s("engine"), s("claude")},
                       {s("nativeSessionId"), session},
                       {s("startedAt"), HostState::nowText()}};
}

// The conversation's chain as the host keeps it, made on first use.
QJsonObject chainOf(HostState::Conversation &conversation, const QString &account, const QString &session)
{
    // Returns a copy. When the record has no chain, a new logical id and first segment are made
    // each call, and nothing is stored until the caller inserts the chain into a record.
    QJsonObject chain = conversation.record.value(s("unionChain")).toObject();
    if (chain.isEmpty()) {
        const QJsonObject first = segment(account, session);
        chain = QJsonObject{{s("logicalId"), HostState::newId()},
                            {s("unionMode"), false},
                            {s("activeSegmentId"), first.value(s("segmentId"))},
                            {s("segments"), QJsonArray{first}}};
    }
    return chain;
}

// A "starting" reply withholds the target session; "ready" adds it and a non-empty cwd; "failed"
// adds the relay's failure.
QJsonObject relayReply(const Relay &relay, const QString &state)
{
    QJsonObject out{{s("prepId"), relay.prepId},
                    {s("state"), state},
                    {s("targetAccountId"), relay.targetAccountId},
                    {s("longConversation"), relay.longConversation}};
    // A relay that fails only because its target is "demo-off" carries an empty failure, so the
    // default auth_required failure is filled in here.
    if (state == u"failed") {
        out.insert(s("failure"), !relay.failure.isEmpty()
                                     ? relay.failure
                                     : QJsonObject{{s("code"), s("auth_required")},
                                                   {s("message"), s("目标账号已停用，无法接手")}});
    } else if (state != u"starting") {
        out.insert(s("targetSessionId"), relay.targetSessionId);
        if (!relay.cwd.isEmpty())
            out.insert(s("cwd"), relay.cwd);
    }
    return out;
}

// Starts a handoff of `body`'s source to its target: a new conversation of
// the target that opens with the baton and the brief, in "starting" until
// the polls settle it. A repeated request id gets the earlier handoff.
HostResponse startRelay(HostState &state, Relays &relays, const QJsonObject &body, const QString &briefText,
                        const QString &instruction)
{
    // Missing fields read as empty strings; an empty request id turns off the replay check and is
    // never recorded.
    const QString source = body.value(s("sourceAccountId")).toString();
    const QString sourceSession = body.value(s("sourceSessionId")).toString();
    const QString target = body.value(s("targetAccountId")).toString();
    const QString requestId = body.value(s("requestId")).toString();
    // The target is checked before any lock is taken, so an unknown target is refused even for a
    // request id seen before.
    if (!relayAccounts().contains(target) && target != u"demo-off")
        return HostResponse::error(404, s("没有这个账号"));
    // This is the only place in the file that holds both locks, the relays lock first and then the
    // state lock. Any new code that needs both should take them in the same order.
    QMutexLocker relayLock(&relays.mutex);
    const QString requestKey = source + u'\n' + requestId;
    // A replay always reports "starting" whatever the relay has reached. It does not consume a
    // poll and does not look up the source conversation again.
    if (!requestId.isEmpty() && relays.prepByRequest.contains(requestKey)) {
        QJsonObject again =
            relayReply(relays.byPrep.value(relays.prepByRequest.value(requestKey)), s("starting"));
        again.insert(s("idempotentReplay"), true);
        return HostResponse::json(again);
    }
    QMutexLocker lock(&state.mutex());
    HostState::Conversation *from = state.conversationLocked(source, sourceSession);
    if (!from)
        return HostResponse::error(404, s("会话不存在"));
    // A "cwd" key in the body wins even when its value is empty; only an absent key falls back to
    // the source's folder.
    const QString cwd =
        body.contains(s("cwd")) ? body.value(s("cwd")).toString() : from->record.value(s("cwd")).toString();
    const QString title = from->record.value(s("title")).toString();
    // Based on the record's userTurns counter: 20 or more is long, 19 is not, and a missing
    // counter reads as 0.
    const bool longConversation = from->record.value(s("userTurns")).toInteger() >= 20;
    // The chain comes from the source, but only the target conversation gets it back. A source
    // without a chain keeps none, and the logical id made here lives only on the target.
    QJsonObject chain = chainOf(*from, source, sourceSession);
    // The target conversation and its opening turn are created even when the relay is set to fail,
    // because failure only shows when a poll settles.
    const QString id = state.createConversationLocked(target, cwd, title);
    // The new conversation continues the chain with a segment of its own and
    // opens with the brief the handoff carried.
    const QJsonObject next = segment(target, id);
    QJsonArray segments = chain.value(s("segments")).toArray();
    segments.append(next);
    chain.insert(s("segments"), segments);
    chain.insert(s("activeSegmentId"), next.value(s("segmentId")));
    // The "seamless" action and a "submit" with an empty brief both fall back to a one-line brief
    // that names the source title.
    const QString brief = briefText.isEmpty() ? s("接力自会话「") + title + s("」。") : briefText;
    const QJsonObject banner{{s("segmentId"), next.value(s("segmentId"))},
                             {s("fromAccountId"), source},
                             {s("fromAccountLabel"), relayLabel(source)},
                             {s("fromEngine"), s("claude")},
                             {s("fromSessionId"), sourceSession},
                             {s("toAccountId"), target},
                             {s("toAccountLabel"), relayLabel(target)},
                             {s("toEngine"), s("claude")},
                             {s("toSessionId"), id},
                             {s("timestamp"), HostState::nowText()},
                             {s("summary"), brief},
                             {s("handoffMarkdown"), brief}};
    state.appendTurnLocked(
        target, id,
        QJsonObject{{s("id"), HostState::newId()},
                    {s("role"), s("user")},
                    {s("tools"), QJsonArray()},
                    {s("text"), instruction.isEmpty() ? s("请接着上一段对话继续。") : instruction},
                    {s("timestamp"), HostState::nowText()},
                    {s("handoff"), banner}});
    // The chain is attached after the opening turn is appended, and the revision bump lets readers
    // notice the record change before it is saved.
    if (HostState::Conversation *to = state.conversationLocked(target, id)) {
        to->record.insert(s("unionChain"), chain);
        to->revision += 1;
    }
    // The conversation is saved while the state lock is still held, and waiters on the change
    // condition are woken only after that.
    state.saveConversationLocked(target, id);
    state.changed().wakeAll();

    Relay relay;
    relay.prepId = HostState::newId();
    relay.targetAccountId = target;
    relay.targetSessionId = id;
    relay.cwd = cwd;
    // A relay fails at settle time if its target is "demo-off" or the tests set a failure when it
    // was made.
    relay.fails = target == u"demo-off" || !relays.settings.failure.isEmpty();
    relay.failure = relays.settings.failure;
    relay.startsForever = relays.settings.startingForever;
    relay.longConversation = longConversation;
    relays.byPrep.insert(relay.prepId, relay);
    if (!requestId.isEmpty())
        relays.prepByRequest.insert(requestKey, relay.prepId);
    // The relay is recorded before the reply, so a poll that arrives right after this answer finds
    // it.
    return HostResponse::json(relayReply(relay, s("starting")));
}

HostResponse seamless(HostState &state, Relays &relays, const QJsonObject &body)
{
    // Passes no brief, so the handoff always uses the default brief, with the body's next
    // instruction as the opening user text.
    return startRelay(state, relays, body, QString(), body.value(s("nextInstruction")).toString());
}

// The handoff with the brief the user saw (and may have edited).
HostResponse submit(HostState &state, Relays &relays, const QJsonObject &body)
{
    // Only the types are checked: an empty brief string passes and then gets the default brief in
    // startRelay.
    if (!body.value(s("handoffMarkdown")).isString() || !body.value(s("targetAccountId")).isString())
        return HostResponse::error(400, s("请求不完整"));
    return startRelay(state, relays, body, body.value(s("handoffMarkdown")).toString(),
                      body.value(s("prompt")).toString());
}

HostResponse prepare(HostState &state, const QJsonObject &body)
{
    const QString source = body.value(s("sourceAccountId")).toString();
    const QString session = body.value(s("sourceSessionId")).toString();
    // The lookup is read-only and takes no lock here; the source record is not changed, and no
    // chain is made or stored.
    const auto conversation = state.conversation(source, session);
    if (!conversation)
        return HostResponse::error(404, s("会话不存在"));
    const QString title = conversation->record.value(s("title")).toString();
    const QString cwd = conversation->record.value(s("cwd")).toString();
    const QString brief = briefOf(title, session, cwd, conversation->turns.size());
    QJsonObject origin{{s("accountId"), source},
                       {s("accountLabel"), relayLabel(source)},
                       {s("engine"), s("claude")},
                       {s("sessionId"), session},
                       {s("title"), title}};
    if (!cwd.isEmpty())
        origin.insert(s("cwd"), cwd);
    // This prepId is not entered in Relays, so polling it gives 404; a later submit or seamless
    // gets its own prepId.
    QJsonObject preparation{{s("prepId"), HostState::newId()},
                            {s("stage"), s("prepared")},
                            {s("sourceAccountId"), source},
                            {s("sourceSessionId"), session},
                            {s("checkpoint"), QJsonObject{{s("version"), s("1")},
                                                          {s("createdAt"), HostState::nowText()},
                                                          {s("source"), origin},
                                                          {s("handoffMarkdown"), brief}}}};
    const QString instruction = body.value(s("nextInstruction")).toString();
    if (!instruction.isEmpty())
        preparation.insert(s("nextInstruction"), instruction);
    return HostResponse::json(
        QJsonObject{{s("preparation"), preparation}, {s("candidates"), candidates(source)}});
}

// Every account's conversations and the empty projects tests added.
HostResponse sources(HostState &state, Relays &relays, const HostRequest &request)
{
    // With no accountId, candidates() treats every account as another account and recommends each
    // one.
    const QString asking = request.param(s("accountId")).value_or(QString());
    QJsonArray sessions;
    for (const QString &account : relayAccounts())
        for (const QJsonValue &value : state.sessions(account)) {
            QJsonObject record = value.toObject();
            record.insert(s("accountId"), account);
            record.insert(s("accountLabel"), relayLabel(account));
            record.insert(s("engine"), s("claude"));
            sessions.append(record);
        }
    // The conversations are gathered before this lock is taken. The test elements are appended as
    // given, without the account, label and engine fields that real records get.
    QMutexLocker lock(&relays.mutex);
    for (const QJsonValue &extra : relays.settings.extraSessions)
        sessions.append(extra);
    return HostResponse::json(QJsonObject{{s("candidates"), candidates(asking)},
                                          {s("sessions"), sessions},
                                          {s("emptyProjects"), relays.settings.emptyProjects}});
}

// Starts the target in a project folder that has no conversation yet.
HostResponse relayProject(Relays &relays, const QJsonObject &body)
{
    const QString target = body.value(s("targetAccountId")).toString();
    const QString cwd = body.value(s("cwd")).toString();
    // The target is checked before the folder, so a request with both wrong reports the missing
    // account.
    if (!relayAccounts().contains(target) && target != u"demo-off")
        return HostResponse::error(404, s("没有这个账号"));
    if (cwd.isEmpty())
        return HostResponse::error(400, s("请求不完整"));
    // The relays lock only guards the read of the test settings; nothing is recorded, so there is
    // nothing to poll later.
    QMutexLocker lock(&relays.mutex);
    if (target == u"demo-off" || !relays.settings.failure.isEmpty()) {
        const QJsonObject failure =
            !relays.settings.failure.isEmpty()
                ? relays.settings.failure
                : QJsonObject{{s("code"), s("auth_required")}, {s("message"), s("目标账号已停用，无法接手")}};
        return HostResponse::error(409, failure.value(s("message")).toString());
    }
    // Succeeds at once with no "starting" phase, and the folder is echoed back without being
    // checked.
    return HostResponse::json(QJsonObject{{s("state"), s("ready")},
                                          {s("targetAccountId"), target},
                                          {s("cwd"), cwd},
                                          {s("emptyProject"), true}});
}

HostResponse testSettings(Relays &relays, const QJsonObject &body)
{
    QMutexLocker lock(&relays.mutex);
    RelaySettings &settings = relays.settings;
    // Only keys present in the body change anything. A value of the wrong type becomes an empty
    // array or object, and an empty failure object turns the forced failure off.
    if (body.contains(s("extraSessions")))
        settings.extraSessions = body.value(s("extraSessions")).toArray();
    if (body.contains(s("emptyProjects")))
        settings.emptyProjects = body.value(s("emptyProjects")).toArray();
    if (body.contains(s("startingForever")))
        settings.startingForever = body.value(s("startingForever")).toBool();
    if (body.contains(s("failure")))
        settings.failure = body.value(s("failure")).toObject();
    return HostResponse::json(QJsonObject{{s("ok"), true}});
}

HostResponse poll(Relays &relays, const QString &prepId)
{
    QMutexLocker lock(&relays.mutex);
    auto it = relays.byPrep.find(prepId);
    if (it == relays.byPrep.end())
        return HostResponse::error(404, s("没有这次接力"));
    // With startingPolls at 2, the first poll leaves 1 and the second leaves 0, both reporting
    // "starting"; the third and every later poll settle to "failed" or "ready".
    if (it->startsForever || it->startingPolls > 0) {
        if (!it->startsForever)
            --it->startingPolls;
        return HostResponse::json(relayReply(*it, s("starting")));
    }
    return HostResponse::json(relayReply(*it, it->fails ? s("failed") : s("ready")));
}

HostResponse toggleUnionMode(HostState &state, const QJsonObject &body)
{
    const QString account = body.value(s("accountId")).toString();
    const QString session = body.value(s("sessionId")).toString();
    // Only the type of "enabled" is checked here; account and session are looked up under the
    // state lock.
    if (!body.value(s("enabled")).isBool())
        return HostResponse::error(400, s("请求不完整"));
    QMutexLocker lock(&state.mutex());
    HostState::Conversation *conversation = state.conversationLocked(account, session);
    if (!conversation)
        return HostResponse::error(404, s("会话不存在"));
    // Unlike prepare, this stores the chain (built on first use) and saves it, so the logical id
    // returned here stays the same on later toggles.
    QJsonObject chain = chainOf(*conversation, account, session);
    chain.insert(s("unionMode"), body.value(s("enabled")).toBool());
    conversation->record.insert(s("unionChain"), chain);
    conversation->revision += 1;
    state.saveConversationLocked(account, session);
    state.changed().wakeAll();
    return HostResponse::json(QJsonObject{{s("logicalConversation"), chain}});
}

HostResponse exportBundle(HostState &state, const HostRequest &request)
{
    const QString account = request.param(s("accountId")).value_or(QString());
    const QString session = request.param(s("sessionId")).value_or(QString());
    const auto conversation = state.conversation(account, session);
    if (!conversation)
        return HostResponse::error(404, s("会话不存在"));
    // The turn with this id is included: for turns t1, t2, t3 and upToTurnId t2, the transcript
    // holds two turns and the count is 2. An unknown id exports every turn.
    const QString upTo = request.param(s("upToTurnId")).value_or(QString());
    QString transcript;
    qint64 count = 0;
    for (const QJsonValue &value : conversation->turns) {
        const QJsonObject turn = value.toObject();
        transcript += (turn.value(s("role")).toString() == u"user" ? s("## 我\n\n") : s("## 助手\n\n")) +
                      turn.value(s("text")).toString() + s("\n\n");
        ++count;
        if (!upTo.isEmpty() && turn.value(s("id")).toString() == upTo)
            break;
    }
    const QString title = conversation->record.value(s("title")).toString();
    // Built inline with the exported count, so unlike briefOf it has no source-session or folder
    // lines.
    const QString brief =
        s("# 接力简报\n\n会话「") + title + s("」，共 ") + QString::number(count) + s(" 条。");
    QJsonObject source{{s("accountId"), account},
                       {s("accountLabel"), account == u"demo" ? s("Demo") : account},
                       {s("engine"), s("claude")},
                       {s("sessionId"), session},
                       {s("title"), title}};
    const QString cwd = conversation->record.value(s("cwd")).toString();
    if (!cwd.isEmpty())
        source.insert(s("cwd"), cwd);
    return HostResponse::json(QJsonObject{
        {s("version"), s("1")},
        {s("exportedAt"), HostState::nowText()},
        {s("checkpoint"), QJsonObject{{s("version"), s("1")},
                                      {s("createdAt"), HostState::nowText()},
                                      {s("source"), source},
                                      {s("handoffMarkdown"), brief}}},
        {s("handoffMarkdown"), brief},
        {s("transcriptMarkdown"), transcript},
        {s("turnsCount"), count},
    });
}
} // namespace

void registerUnionTalkRoutes(HostServer &server, HostState &state)
{
    // Each handler captures the shared pointer by value, so the relays live as long as the routes.
    // The state is captured by reference and must outlive the server.
    auto relays = std::make_shared<Relays>();
    // Read once here, so changing the config after registration does not switch the test action on
    // or off.
    const bool hooks = server.config().testHooks;
    server.route("POST", s("union-talk"),
                 [&state, relays, hooks](const HostRequest &request, const QStringList &) {
                     // A body that is not a JSON object is refused before the action is read.
                     const std::optional<QJsonObject> body = request.jsonBody();
                     if (!body)
                         return HostResponse::error(400, s("请求不是 JSON"));
                     const QString action = body->value(s("action")).toString();
                     if (action == u"seamless")
                         return seamless(state, *relays, *body);
                     if (action == u"submit")
                         return submit(state, *relays, *body);
                     if (action == u"prepare")
                         return prepare(state, *body);
                     if (action == u"relayProject")
                         return relayProject(*relays, *body);
                     // With hooks off, "testSettings" falls through to the unsupported-action
                     // error, just like an unknown action.
                     if (action == u"testSettings" && hooks)
                         return testSettings(*relays, *body);
                     if (action == u"toggleUnionMode")
                         return toggleUnionMode(state, *body);
                     return HostResponse::error(400, s("不支持的操作"));
                 });
    // GET actions come from query parameters. A missing prepId polls an empty key and gets the
    // no-relay 404.
    server.route("GET", s("union-talk"), [&state, relays](const HostRequest &request, const QStringList &) {
        const QString action = request.param(s("action")).value_or(QString());
        if (action == u"relay")
            return poll(*relays, request.param(s("prepId")).value_or(QString()));
        if (action == u"export")
            return exportBundle(state, request);
        if (action == u"sources")
            return sources(state, *relays, request);
        return HostResponse::error(400, s("不支持的操作"));
    });
}
