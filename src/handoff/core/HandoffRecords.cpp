/*
 * Decodes the host's handoff replies into records and renders the export bundle back to JSON text.
 * Strict decoders read each member through the reader's required and optional accessors, while
 * source sessions and empty projects use lenient readers that turn a missing or mistyped member
 * into a default. Free helpers decide whether a conversation looks long, build participant labels
 * and folder names, and choose the haptic that ends a handoff from its submit reply.
 */
#include "handoff/core/HandoffRecords.h"

#include "model/Account.h"
#include "model/EngineStyle.h"
#include "outbox/HapticOperation.h"
#include "platform/JsonReader.h"
#include "text/Localization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <limits>

namespace {
// A lenient member: missing, null or of another type reads as nothing.
std::optional<QString> lenientText(const JsonReader &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    // A string is taken as is, an empty one included; a number or boolean under the key reads as
    // nothing.
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// A number out of the 64-bit range, or with a fraction, reads as nothing as
// well: it is checked by the strict reader's rule before any conversion.
std::optional<qint64> lenientInteger(const JsonReader &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    // Only JSON numbers reach the strict decoder; a string such as "12" reads as nothing.
    if (!v.isDouble())
        return std::nullopt;
    // decodeJsonInteger throws DecodingError for a value such as 1.5 or one past the 64-bit range,
    // and the catch turns that into an absent member.
    try {
        return decodeJsonInteger(v, QLatin1String(key), std::numeric_limits<qint64>::min(),
                                 std::numeric_limits<qint64>::max());
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

// Serialises with the keys sorted at every level (QJsonObject keeps them
// sorted), indented, and every "/" escaped as the bundle format has it.
QString sortedEscaped(const QJsonObject &object)
{
    QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    // Indented output ends with a newline, which is dropped so the text ends at the closing brace.
    if (text.endsWith(u'\n'))
        text.chop(1);
    // "/" appears only inside string values in this document: escape each.
    text.replace(u'/', QStringLiteral("\\/"));
    return text;
}
} // namespace

QString HandoffCandidateAccount::engineDisplayName() const
{
    return AgentNames::product(engine);
}

std::optional<QString> HandoffCandidateAccount::localizedBadge() const
{
    if (!recommendationBadge)
        return std::nullopt;
    const QString &badge = *recommendationBadge;
    // For a badge starting with the fire mark, the first space-separated piece that is a whole
    // integer becomes the minutes of the reset text: "🔥 45 min" yields 45; a piece too large for
    // qlonglong fails ok and the search moves on.
    if (badge.startsWith(QStringLiteral("🔥"))) {
        for (const QString &piece : badge.split(u' ', Qt::SkipEmptyParts)) {
            bool ok = false;
            // A whole base-10 integer with an optional sign, nothing else.
            static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
            if (!whole.match(piece).hasMatch())
                continue;
            const qlonglong n = piece.toLongLong(&ok);
            if (ok)
                return L("🔥 {0} 分钟后重置 · 优先消耗", n);
        }
    }
    // Any other badge, or a fire badge with no usable number, is localised as a whole text.
    return L(LocalizedText(badge));
}

HandoffCandidateAccount HandoffCandidateAccount::fromJson(const JsonReader &json)
{
    HandoffCandidateAccount a;
    // Identity, engine, sign-in state, recommendation flag and score are read strictly; email,
    // plan, usage percentages, reset times and badge may be absent.
    a.accountId = json.required<QString>("accountId");
    a.label = json.required<QString>("label");
    a.engine = json.required<QString>("engine");
    a.signedIn = json.required<bool>("signedIn");
    a.email = json.optional<QString>("email");
    a.plan = json.optional<QString>("plan");
    a.fiveHourUsedPercent = json.optional<qint64>("fiveHourUsedPercent");
    a.fiveHourResetsAt = json.optional<QString>("fiveHourResetsAt");
    a.sevenDayUsedPercent = json.optional<qint64>("sevenDayUsedPercent");
    a.sevenDayResetsAt = json.optional<QString>("sevenDayResetsAt");
    a.recommendationBadge = json.optional<QString>("recommendationBadge");
    a.recommended = json.required<bool>("recommended");
    a.score = json.required<qint64>("score");
    return a;
}

HandoffCheckpointSource HandoffCheckpointSource::fromJson(const JsonReader &json)
{
    HandoffCheckpointSource s;
    s.accountId = json.required<QString>("accountId");
    s.accountLabel = json.required<QString>("accountLabel");
    s.engine = json.required<QString>("engine");
    s.sessionId = json.required<QString>("sessionId");
    s.title = json.required<QString>("title");
    s.cwd = json.optional<QString>("cwd");
    s.gitBranch = json.optional<QString>("gitBranch");
    return s;
}

HandoffCheckpointPayload HandoffCheckpointPayload::fromJson(const JsonReader &json)
{
    HandoffCheckpointPayload p;
    p.version = json.required<QString>("version");
    p.createdAt = json.required<QString>("createdAt");
    // source is decoded as a nested HandoffCheckpointSource, so its own required members must be
    // present too.
    p.source = json.required<HandoffCheckpointSource>("source");
    p.handoffMarkdown = json.required<QString>("handoffMarkdown");
    return p;
}

HandoffPreparation HandoffPreparation::fromJson(const JsonReader &json)
{
    HandoffPreparation p;
    p.prepId = json.required<QString>("prepId");
    p.stage = json.required<QString>("stage");
    p.sourceAccountId = json.required<QString>("sourceAccountId");
    p.sourceSessionId = json.required<QString>("sourceSessionId");
    p.targetAccountId = json.optional<QString>("targetAccountId");
    p.checkpoint = json.required<HandoffCheckpointPayload>("checkpoint");
    p.nextInstruction = json.optional<QString>("nextInstruction");
    return p;
}

HandoffPrepareResponse HandoffPrepareResponse::fromJson(const JsonReader &json)
{
    // Both the preparation and the candidate list are required.
    return HandoffPrepareResponse{json.required<HandoffPreparation>("preparation"),
                                json.required<QList<HandoffCandidateAccount>>("candidates")};
}

HandoffFailure HandoffFailure::fromJson(const JsonReader &json)
{
    return HandoffFailure{json.required<QString>("code"), json.required<QString>("message"),
                             json.optional<QString>("detail")};
}

std::optional<QString> HandoffSubmitResponse::targetSession() const
{
    // An explicit targetSessionId wins over the job's session id; with neither, the target session
    // is unknown.
    if (targetSessionId)
        return targetSessionId;
    if (job)
        return job->sessionId;
    return std::nullopt;
}

HandoffSubmitResponse HandoffSubmitResponse::fromJson(const JsonReader &json)
{
    HandoffSubmitResponse r;
    r.prepId = json.optional<QString>("prepId");
    r.state = json.optional<QString>("state");
    r.failure = json.optional<HandoffFailure>("failure");
    r.longConversation = json.optional<bool>("longConversation");
    r.job = json.optional<Job>("job");
    // targetAccountId is the only required member of a submit reply.
    r.targetAccountId = json.required<QString>("targetAccountId");
    r.targetSessionId = json.optional<QString>("targetSessionId");
    r.cwd = json.optional<QString>("cwd");
    r.emptyProject = json.optional<bool>("emptyProject");
    r.idempotentReplay = json.optional<bool>("idempotentReplay");
    return r;
}

HandoffError::HandoffError(HandoffFailure failure)
    : UserError(failure.message), m_failure(std::move(failure))
{}

RunFailure HandoffError::card(const QString &agent) const
{
    // card pairs the host's code and message with the agent name the caller passes in.
    return RunFailure(m_failure.code, m_failure.message, agent);
}

HandoffSourceSession HandoffSourceSession::fromJson(const JsonReader &json)
{
    HandoffSourceSession s;
    // A session without an id gets a fresh upper-case UUID without braces, so the same record
    // decoded twice gets two different ids.
    s.id = lenientText(json, "id").value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    s.accountId = lenientText(json, "accountId").value_or(QStringLiteral("default"));
    s.engine = lenientText(json, "engine").value_or(QStringLiteral("claude"));
    // Defaults chain: the label falls back to the engine, which itself falls back to "claude".
    s.accountLabel = lenientText(json, "accountLabel").value_or(s.engine);
    s.title = lenientText(json, "title").value_or(L("新对话"));
    s.preview = lenientText(json, "preview");
    s.cwd = lenientText(json, "cwd");
    s.projectKey = lenientText(json, "projectKey").value_or(QString());
    // An empty projectKey, missing or sent empty, is derived: cwd "/work/app/" gives "app", and
    // with no cwd or an empty one the engine is used.
    if (s.projectKey.isEmpty())
        s.projectKey = s.cwd && !s.cwd->isEmpty() ? handoffFolderName(*s.cwd) : s.engine;
    s.updatedAt = lenientText(json, "updatedAt");
    // userTurns stays absent for non-numbers, fractions and values beyond 64 bits.
    s.userTurns = lenientInteger(json, "userTurns");
    return s;
}

HandoffEmptyProject HandoffEmptyProject::fromJson(const JsonReader &json)
{
    HandoffEmptyProject p;
    p.accountId = lenientText(json, "accountId").value_or(QStringLiteral("default"));
    p.engine = lenientText(json, "engine").value_or(QStringLiteral("claude"));
    p.accountLabel = lenientText(json, "accountLabel").value_or(p.engine);
    p.cwd = lenientText(json, "cwd").value_or(QString());
    // With no title the folder name of cwd is used, which is empty when cwd is missing as well.
    p.title = lenientText(json, "title").value_or(handoffFolderName(p.cwd));
    // A missing id becomes account and cwd joined by a colon, e.g. "default:/work/app".
    p.id = lenientText(json, "id").value_or(p.accountId + u':' + p.cwd);
    return p;
}

HandoffSourcesResponse HandoffSourcesResponse::fromJson(const JsonReader &json)
{
    HandoffSourcesResponse r;
    // All three lists are optional, so a reply may carry any of them or none.
    r.candidates = json.optional<QList<HandoffCandidateAccount>>("candidates");
    r.sessions = json.optional<QList<HandoffSourceSession>>("sessions");
    r.emptyProjects = json.optional<QList<HandoffEmptyProject>>("emptyProjects");
    return r;
}

QString HandoffExportBundleResponse::rawJSONString() const
{
    // Absent cwd and gitBranch are written as JSON null rather than left out.
    auto orNull = [](const std::optional<QString> &value) {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    const HandoffCheckpointSource &source = checkpoint.source;
    const QJsonObject bundle{
        {QStringLiteral("checkpoint"),
         QJsonObject{
             {QStringLiteral("createdAt"), checkpoint.createdAt},
             {QStringLiteral("handoffMarkdown"), handoffMarkdown},
             {QStringLiteral("source"),
              QJsonObject{
                  {QStringLiteral("accountId"), source.accountId},
                  {QStringLiteral("accountLabel"), source.accountLabel},
                  {QStringLiteral("cwd"), orNull(source.cwd)},
                  {QStringLiteral("engine"), source.engine},
                  {QStringLiteral("gitBranch"), orNull(source.gitBranch)},
                  {QStringLiteral("sessionId"), source.sessionId},
                  {QStringLiteral("title"), source.title},
              }},
             {QStringLiteral("version"), checkpoint.version},
         }},
        {QStringLiteral("exportedAt"), exportedAt},
        {QStringLiteral("turnsCount"), turnsCount},
        {QStringLiteral("version"), version},
    };
    const QString text = sortedEscaped(bundle);
    // The Markdown is returned instead only when serialisation produced no text.
    return text.isEmpty() ? handoffMarkdown : text;
}

HandoffExportBundleResponse HandoffExportBundleResponse::fromJson(const JsonReader &json)
{
    HandoffExportBundleResponse r;
    r.version = json.required<QString>("version");
    r.exportedAt = json.required<QString>("exportedAt");
    r.checkpoint = json.required<HandoffCheckpointPayload>("checkpoint");
    r.handoffMarkdown = json.required<QString>("handoffMarkdown");
    r.transcriptMarkdown = json.required<QString>("transcriptMarkdown");
    // turnsCount must be a whole number within the strict reader's range.
    r.turnsCount = json.required<qint64>("turnsCount");
    return r;
}

HandoffImportInspection HandoffImportInspection::fromJson(const JsonReader &json)
{
    HandoffImportInspection r;
    r.valid = json.required<bool>("valid");
    r.format = json.required<QString>("format");
    r.title = json.required<QString>("title");
    r.sourceEngine = json.required<QString>("sourceEngine");
    r.sourceAccountLabel = json.required<QString>("sourceAccountLabel");
    r.cwd = json.optional<QString>("cwd");
    r.gitBranch = json.optional<QString>("gitBranch");
    r.handoffMarkdown = json.required<QString>("handoffMarkdown");
    r.suggestedNextInstruction = json.optional<QString>("suggestedNextInstruction");
    return r;
}

HandoffInspectImportResponse HandoffInspectImportResponse::fromJson(const JsonReader &json)
{
    return HandoffInspectImportResponse{json.required<HandoffImportInspection>("inspected"),
                                      json.required<QList<HandoffCandidateAccount>>("candidates")};
}

HandoffToggleModeResponse HandoffToggleModeResponse::fromJson(const JsonReader &json)
{
    // The reply's logicalConversation member is decoded as the handoff chain.
    return HandoffToggleModeResponse{json.required<Transcript::HandoffChain>("logicalConversation")};
}

bool handoffLooksLong(std::optional<qint64> userTurns)
{
    // Exactly 20 user turns counts as long, 19 does not, and an unknown count never does.
    return userTurns && *userTurns >= 20;
}

QString handoffParticipant(const QString &label, const QString &engine)
{
    const QString name = EngineStyle(engine).name;
    // The engine name is appended only when the label lacks it, ignoring case: label "Work" with
    // engine name "Engine" gives "Work (Engine)", while "my engine" stays as it is.
    if (label.contains(name, Qt::CaseInsensitive))
        return label;
    return label + QStringLiteral(" (") + name + u')';
}

QString handoffFolderName(const QString &path)
{
    // Empty and root paths come back unchanged.
    if (path.isEmpty() || path == u"/")
        return path;
    QString trimmed = path;
    // Trailing slashes are stripped while more than one character remains: "/a/b//" becomes
    // "/a/b", and "//" becomes "/", which is returned as the root.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed == u"/")
        return trimmed;
    // The text after the last slash is the folder; a path without any slash is returned whole,
    // since lastIndexOf gives -1.
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

void handoffReady(const HapticOperation &operation, const HandoffSubmitResponse &reply, const SavedHost &host)
{
    const std::optional<QString> target = reply.targetSession();
    // A starting or failed state always ends with attention, even when a target session is named.
    if (reply.state && (*reply.state == u"starting" || *reply.state == u"failed")) {
        operation.finish(HapticKind::attention);
        return;
    }
    // The reply counts as landed when it names a non-empty target session or marks an empty
    // project.
    if ((target && !target->isEmpty()) || reply.emptyProject.value_or(false)) {
        // Without a job there is nothing further to follow, so the operation ends in success.
        if (!reply.job) {
            operation.finish(HapticKind::success);
            return;
        }
        // With a job and a target session, a success haptic keyed by host context, account,
        // session and job id plays first; an empty project with no target session skips it.
        if (target)
            Haptics::play(HapticKind::success, QStringLiteral("thread:") + host.contextID() + u':' +
                                                   reply.targetAccountId + u':' + *target +
                                                   QStringLiteral(":job:") + reply.job->id);
        // The operation then finishes with error if the job failed, else with success.
        operation.finish(reply.job->failed() ? HapticKind::error : HapticKind::success);
        return;
    }
    // A reply with neither a target session nor an empty project ends with attention.
    operation.finish(HapticKind::attention);
}
