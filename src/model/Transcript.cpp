#include "model/Transcript.h"

#include "model/detail/Members.h"

#include <memory>

using namespace members;

// --- Turn -------------------------------------------------------------------

Transcript::Turn::HandoffBanner Transcript::Turn::HandoffBanner::decode(const QJsonObject &json)
{
    HandoffBanner h;
    h.segmentId = string(json, "segmentId");
    h.fromAccountId = string(json, "fromAccountId");
    h.fromAccountLabel = string(json, "fromAccountLabel");
    h.fromEngine = string(json, "fromEngine");
    h.fromSessionId = string(json, "fromSessionId");
    h.toAccountId = string(json, "toAccountId");
    h.toAccountLabel = string(json, "toAccountLabel");
    h.toEngine = string(json, "toEngine");
    h.toSessionId = string(json, "toSessionId");
    h.timestamp = string(json, "timestamp");
    h.summary = string(json, "summary");
    h.handoffMarkdown = string(json, "handoffMarkdown");
    h.fromAgent = optionalString(json, "fromAgent");
    h.toAgent = optionalString(json, "toAgent");
    return h;
}

QJsonObject Transcript::Turn::HandoffBanner::toJson() const
{
    QJsonObject o{{QStringLiteral("segmentId"), segmentId},
                  {QStringLiteral("fromAccountId"), fromAccountId},
                  {QStringLiteral("fromAccountLabel"), fromAccountLabel},
                  {QStringLiteral("fromEngine"), fromEngine},
                  {QStringLiteral("fromSessionId"), fromSessionId},
                  {QStringLiteral("toAccountId"), toAccountId},
                  {QStringLiteral("toAccountLabel"), toAccountLabel},
                  {QStringLiteral("toEngine"), toEngine},
                  {QStringLiteral("toSessionId"), toSessionId},
                  {QStringLiteral("timestamp"), timestamp},
                  {QStringLiteral("summary"), summary},
                  {QStringLiteral("handoffMarkdown"), handoffMarkdown}};
    put(o, "fromAgent", fromAgent);
    put(o, "toAgent", toAgent);
    return o;
}

QString Transcript::Turn::stableID() const
{
    if (requestId)
        return QStringLiteral("request-") + requestId->toLower();
    return id;
}

Transcript::Turn Transcript::Turn::decode(const QJsonObject &json)
{
    Turn t;
    t.model = optionalString(json, "model");
    t.id = string(json, "id");
    t.role = string(json, "role");
    t.text = string(json, "text");
    t.tools = records(json, "tools", &TranscriptTool::decode);
    t.thinking = optionalString(json, "thinking");
    t.delivery = optionalString(json, "delivery");
    t.deliveryTarget = optionalString(json, "deliveryTarget");
    t.interjected = optionalBoolean(json, "interjected");
    t.timestamp = optionalString(json, "timestamp");
    t.endOfTurn = optionalBoolean(json, "endOfTurn");
    t.phase = optionalString(json, "phase");
    t.authorEngine = optionalString(json, "authorEngine");
    t.authorLabel = optionalString(json, "authorLabel");
    t.authorAgent = optionalString(json, "authorAgent");
    t.handoff = optionalRecord(json, "handoff", &HandoffBanner::decode);
    t.requestId = optionalString(json, "requestId");
    return t;
}

Transcript::Turn Transcript::Turn::fromJson(const JsonReader &json)
{
    return decodeUnderReader<Turn>(json);
}

QJsonObject Transcript::Turn::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("role"), role},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("tools"), arrayOf(tools)}};
    put(o, "model", model);
    put(o, "thinking", thinking);
    put(o, "delivery", delivery);
    put(o, "deliveryTarget", deliveryTarget);
    put(o, "interjected", interjected);
    put(o, "timestamp", timestamp);
    put(o, "endOfTurn", endOfTurn);
    put(o, "phase", phase);
    put(o, "authorEngine", authorEngine);
    put(o, "authorLabel", authorLabel);
    put(o, "authorAgent", authorAgent);
    putRecord(o, "handoff", handoff);
    put(o, "requestId", requestId);
    return o;
}

// --- Union chain, plan, delta -----------------------------------------------

Transcript::UnionSegment Transcript::UnionSegment::decode(const QJsonObject &json)
{
    UnionSegment s;
    s.segmentId = string(json, "segmentId");
    s.accountId = string(json, "accountId");
    s.accountLabel = string(json, "accountLabel");
    s.engine = string(json, "engine");
    s.nativeSessionId = string(json, "nativeSessionId");
    s.startedAt = string(json, "startedAt");
    s.handedOffAt = optionalString(json, "handedOffAt");
    s.handoffSummary = optionalString(json, "handoffSummary");
    s.agent = optionalString(json, "agent");
    return s;
}

QJsonObject Transcript::UnionSegment::toJson() const
{
    QJsonObject o{{QStringLiteral("segmentId"), segmentId},     {QStringLiteral("accountId"), accountId},
                  {QStringLiteral("accountLabel"), accountLabel}, {QStringLiteral("engine"), engine},
                  {QStringLiteral("nativeSessionId"), nativeSessionId}, {QStringLiteral("startedAt"), startedAt}};
    put(o, "handedOffAt", handedOffAt);
    put(o, "handoffSummary", handoffSummary);
    put(o, "agent", agent);
    return o;
}

Transcript::UnionChain Transcript::UnionChain::decode(const QJsonObject &json)
{
    UnionChain c;
    c.logicalId = string(json, "logicalId");
    c.unionMode = boolean(json, "unionMode");
    c.activeSegmentId = string(json, "activeSegmentId");
    c.segments = records(json, "segments", &UnionSegment::decode);
    return c;
}

Transcript::UnionChain Transcript::UnionChain::fromJson(const JsonReader &json)
{
    return decodeUnderReader<UnionChain>(json);
}

QJsonObject Transcript::UnionChain::toJson() const
{
    return QJsonObject{{QStringLiteral("logicalId"), logicalId},
                       {QStringLiteral("unionMode"), unionMode},
                       {QStringLiteral("activeSegmentId"), activeSegmentId},
                       {QStringLiteral("segments"), arrayOf(segments)}};
}

Transcript::Plan Transcript::Plan::decode(const QJsonObject &json)
{
    Plan p;
    p.items = records(json, "items", &TranscriptTool::TaskChange::decode);
    p.fromEarlierMessage = boolean(json, "fromEarlierMessage");
    p.closed = boolean(json, "closed");
    p.updatedAt = optionalString(json, "updatedAt");
    return p;
}

QJsonObject Transcript::Plan::toJson() const
{
    QJsonObject o{{QStringLiteral("items"), arrayOf(items)},
                  {QStringLiteral("fromEarlierMessage"), fromEarlierMessage},
                  {QStringLiteral("closed"), closed}};
    put(o, "updatedAt", updatedAt);
    return o;
}

Transcript::Delta Transcript::Delta::decode(const QJsonObject &json)
{
    return Delta{integer(json, "replaceFrom")};
}

QJsonObject Transcript::Delta::toJson() const
{
    return QJsonObject{{QStringLiteral("replaceFrom"), replaceFrom}};
}

// --- Transcript -------------------------------------------------------------

Transcript Transcript::decode(const QJsonObject &json)
{
    Transcript t;
    t.id = string(json, "id");
    t.title = string(json, "title");
    t.turns = records(json, "turns", &Turn::decode);
    t.truncated = boolean(json, "truncated");
    t.updatedAt = optionalString(json, "updatedAt");
    t.gitBranch = optionalString(json, "gitBranch");
    t.version = optionalString(json, "version");
    t.desktopSession = optionalBoolean(json, "desktopSession");
    t.desktopPermissionMode = optionalString(json, "desktopPermissionMode");
    t.inputTokens = optionalInteger(json, "inputTokens");
    t.outputTokens = optionalInteger(json, "outputTokens");
    t.taskPlan = optionalRecord(json, "taskPlan", &Plan::decode);
    t.unionChain = optionalRecord(json, "unionChain", &UnionChain::decode);
    t.delta = optionalRecord(json, "delta", &Delta::decode);
    return t;
}

Transcript Transcript::fromJson(const JsonReader &json)
{
    return decodeUnderReader<Transcript>(json);
}

QJsonObject Transcript::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("turns"), arrayOf(turns)},
                  {QStringLiteral("truncated"), truncated}};
    put(o, "updatedAt", updatedAt);
    put(o, "gitBranch", gitBranch);
    put(o, "version", version);
    put(o, "desktopSession", desktopSession);
    put(o, "desktopPermissionMode", desktopPermissionMode);
    put(o, "inputTokens", inputTokens);
    put(o, "outputTokens", outputTokens);
    putRecord(o, "taskPlan", taskPlan);
    putRecord(o, "unionChain", unionChain);
    putRecord(o, "delta", delta);
    return o;
}

// --- Delta merge ------------------------------------------------------------

std::optional<Transcript> Transcript::mergingDelta(const Transcript &base) const &
{
    return Transcript(*this).mergingDelta(base);
}

std::optional<Transcript> Transcript::mergingDelta(const Transcript &base) &&
{
    if (!delta)
        return std::move(*this);
    const qint64 from = delta->replaceFrom;
    if (from < 0 || from > base.turns.size())
        return std::nullopt;
    QList<Turn> merged;
    merged.reserve(from + turns.size());
    merged.append(base.turns.constBegin(), base.turns.constBegin() + from);
    merged.append(std::move(turns));
    turns = std::move(merged);
    delta.reset();
    return std::move(*this);
}
