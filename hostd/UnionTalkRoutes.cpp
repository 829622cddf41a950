#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <memory>

// union-talk: the one-step (seamless) handoff of a conversation to another
// account, the settle poll of a started handoff, the union-mode switch and
// the export of a conversation. A handoff starts in "starting", reports
// "starting" to the first two polls and then names the new conversation; a
// handoff to the switched-off account "demo-off" fails when it settles.

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

struct Relay
{
    QString prepId;
    QString targetAccountId;
    QString targetSessionId;
    QString cwd;
    bool fails = false;
    int startingPolls = 2;
    bool longConversation = false;
};

struct Relays
{
    QMutex mutex;
    QHash<QString, Relay> byPrep;
    QHash<QString, QString> prepByRequest; // account + "\n" + request id
};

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

QJsonObject relayReply(const Relay &relay, const QString &state)
{
    QJsonObject out{{s("prepId"), relay.prepId},
                    {s("state"), state},
                    {s("targetAccountId"), relay.targetAccountId},
                    {s("longConversation"), relay.longConversation}};
    if (state == u"failed") {
        out.insert(s("failure"), QJsonObject{{s("code"), s("auth_required")},
                                             {s("message"), s("目标账号已停用，无法接手")}});
    } else if (state != u"starting") {
        out.insert(s("targetSessionId"), relay.targetSessionId);
        if (!relay.cwd.isEmpty())
            out.insert(s("cwd"), relay.cwd);
    }
    return out;
}

HostResponse seamless(HostState &state, Relays &relays, const QJsonObject &body)
{
    const QString source = body.value(s("sourceAccountId")).toString();
    const QString sourceSession = body.value(s("sourceSessionId")).toString();
    const QString target = body.value(s("targetAccountId")).toString();
    const QString requestId = body.value(s("requestId")).toString();
    if (target != u"demo" && target != u"demo-off")
        return HostResponse::error(404, s("没有这个账号"));
    QMutexLocker relayLock(&relays.mutex);
    const QString requestKey = source + u'\n' + requestId;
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
    const QString cwd =
        body.contains(s("cwd")) ? body.value(s("cwd")).toString() : from->record.value(s("cwd")).toString();
    const QString title = from->record.value(s("title")).toString();
    const bool longConversation = from->record.value(s("userTurns")).toInteger() >= 20;
    QJsonObject chain = chainOf(*from, source, sourceSession);
    const QString id = state.createConversationLocked(target, cwd, title);
    // The new conversation continues the chain with a segment of its own and
    // opens with the brief the handoff carried.
    const QJsonObject next = segment(target, id);
    QJsonArray segments = chain.value(s("segments")).toArray();
    segments.append(next);
    chain.insert(s("segments"), segments);
    chain.insert(s("activeSegmentId"), next.value(s("segmentId")));
    const QString brief = s("接力自会话「") + title + s("」。");
    const QString instruction = body.value(s("nextInstruction")).toString();
    const QJsonObject banner{{s("segmentId"), next.value(s("segmentId"))},
                             {s("fromAccountId"), source},
                             {s("fromAccountLabel"), source == u"demo" ? s("Demo") : source},
                             {s("fromEngine"), s("claude")},
                             {s("fromSessionId"), sourceSession},
                             {s("toAccountId"), target},
                             {s("toAccountLabel"), target == u"demo" ? s("Demo") : target},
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
    if (HostState::Conversation *to = state.conversationLocked(target, id)) {
        to->record.insert(s("unionChain"), chain);
        to->revision += 1;
    }
    state.saveConversationLocked(target, id);
    state.changed().wakeAll();

    Relay relay;
    relay.prepId = HostState::newId();
    relay.targetAccountId = target;
    relay.targetSessionId = id;
    relay.cwd = cwd;
    relay.fails = target == u"demo-off";
    relay.longConversation = longConversation;
    relays.byPrep.insert(relay.prepId, relay);
    if (!requestId.isEmpty())
        relays.prepByRequest.insert(requestKey, relay.prepId);
    return HostResponse::json(relayReply(relay, s("starting")));
}

HostResponse poll(Relays &relays, const QString &prepId)
{
    QMutexLocker lock(&relays.mutex);
    auto it = relays.byPrep.find(prepId);
    if (it == relays.byPrep.end())
        return HostResponse::error(404, s("没有这次接力"));
    if (it->startingPolls > 0) {
        --it->startingPolls;
        return HostResponse::json(relayReply(*it, s("starting")));
    }
    return HostResponse::json(relayReply(*it, it->fails ? s("failed") : s("ready")));
}

HostResponse toggleUnionMode(HostState &state, const QJsonObject &body)
{
    const QString account = body.value(s("accountId")).toString();
    const QString session = body.value(s("sessionId")).toString();
    if (!body.value(s("enabled")).isBool())
        return HostResponse::error(400, s("请求不完整"));
    QMutexLocker lock(&state.mutex());
    HostState::Conversation *conversation = state.conversationLocked(account, session);
    if (!conversation)
        return HostResponse::error(404, s("会话不存在"));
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
    auto relays = std::make_shared<Relays>();
    server.route("POST", s("union-talk"), [&state, relays](const HostRequest &request, const QStringList &) {
        const std::optional<QJsonObject> body = request.jsonBody();
        if (!body)
            return HostResponse::error(400, s("请求不是 JSON"));
        const QString action = body->value(s("action")).toString();
        if (action == u"seamless")
            return seamless(state, *relays, *body);
        if (action == u"toggleUnionMode")
            return toggleUnionMode(state, *body);
        return HostResponse::error(400, s("不支持的操作"));
    });
    server.route("GET", s("union-talk"), [&state, relays](const HostRequest &request, const QStringList &) {
        const QString action = request.param(s("action")).value_or(QString());
        if (action == u"relay")
            return poll(*relays, request.param(s("prepId")).value_or(QString()));
        if (action == u"export")
            return exportBundle(state, request);
        return HostResponse::error(400, s("不支持的操作"));
    });
}
