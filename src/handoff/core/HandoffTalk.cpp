/*
 * Client calls for the handoff feature, all sent to the single host path "union-talk", with an
 * action field or query item naming the operation. prepare, seamless, submit, handoffProject,
 * inspectImport and toggleChainMode POST JSON bodies, while exportBundle and handoffSources use
 * GET with query items. settle takes a submit reply and polls the relay action until its state
 * leaves "starting", turning a final failure or timeout into a HandoffError. Most calls record a
 * diagnostic breadcrumb and bump a feature counter before awaiting the request, so a request that
 * fails is still counted.
 */
#include "handoff/core/HandoffTalk.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "diagnostics/FeatureLedger.h"
#include "platform/CancelToken.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"
#include "text/Localization.h"

#include <QUuid>

namespace {
// One path serves every operation; only the action differs.
const QStringList path{QStringLiteral("union-talk")};

void breadcrumb(const QString &event)
{
    DiagnosticBreadcrumbs::shared().record(QStringLiteral("union"), event, {}, QStringLiteral("union"));
}

void count(const QString &event)
{
    FeatureLedger::shared().increment(event, 1);
}

// An empty id becomes a fresh upper-case UUID without braces, so each call without an id sends a
// different one. A non-empty id is passed through unchanged.
QString requestIdOrNew(const QString &requestId)
{
    return requestId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : requestId;
}

// Absent and empty values are both omitted.
void insertWhenFilled(QJsonObject &body, const char *key, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        body.insert(QLatin1String(key), *value);
}

// Any set value is inserted, even an empty string.
void insertWhenPresent(QJsonObject &body, const char *key, const std::optional<QString> &value)
{
    if (value)
        body.insert(QLatin1String(key), *value);
}

// A null token never reports cancellation.
bool cancelled(const std::shared_ptr<CancelToken> &cancel)
{
    return cancel && cancel->cancelled();
}
} // namespace

namespace HandoffTalk {

// The breadcrumb and counter are recorded before the request is awaited, so a prepare that fails
// is still counted. An empty instruction or turn id is left out of the body.
QCoro::Task<HandoffPrepareResponse> prepare(HostClient client, QString sourceAccountId, QString sourceSessionId,
                                          std::optional<QString> nextInstruction,
                                          std::optional<QString> upToTurnId)
{
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("prepare")},
                     {QStringLiteral("sourceAccountId"), sourceAccountId},
                     {QStringLiteral("sourceSessionId"), sourceSessionId}};
    insertWhenFilled(body, "nextInstruction", nextInstruction);
    insertWhenFilled(body, "upToTurnId", upToTurnId);
    breadcrumb(QStringLiteral("union_handoff_prepared"));
    count(QStringLiteral("union_handoff_prepared"));
    co_return co_await client.fetch<HandoffPrepareResponse>(path, QStringLiteral("POST"), {}, body);
}

// Builds the body without any network call. Empty upToTurnId, instruction and cwd are dropped
// here, unlike submit, which sends its optional values whenever they are set.
QJsonObject seamlessBody(const QString &sourceAccountId, const QString &sourceSessionId,
                         const QString &targetAccountId, const std::optional<QString> &upToTurnId,
                         const std::optional<QString> &nextInstruction, const std::optional<QString> &cwd,
                         const QString &permissionMode, const QString &requestId)
{
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("seamless")},
                     {QStringLiteral("sourceAccountId"), sourceAccountId},
                     {QStringLiteral("sourceSessionId"), sourceSessionId},
                     {QStringLiteral("targetAccountId"), targetAccountId},
                     {QStringLiteral("permissionMode"), permissionMode},
                     {QStringLiteral("requestId"), requestIdOrNew(requestId)}};
    insertWhenFilled(body, "upToTurnId", upToTurnId);
    insertWhenFilled(body, "nextInstruction", nextInstruction);
    insertWhenFilled(body, "cwd", cwd);
    return body;
}

QCoro::Task<HandoffSubmitResponse> seamless(HostClient client, QString sourceAccountId, QString sourceSessionId,
                                          QString targetAccountId, std::optional<QString> upToTurnId,
                                          std::optional<QString> nextInstruction, std::optional<QString> cwd,
                                          QString permissionMode, QString requestId)
{
    const QJsonObject body = seamlessBody(sourceAccountId, sourceSessionId, targetAccountId, upToTurnId,
                                          nextInstruction, cwd, permissionMode, requestId);
    breadcrumb(QStringLiteral("union_handoff_submitted"));
    count(QStringLiteral("union_handoff_sent"));
    co_return co_await client.fetch<HandoffSubmitResponse>(path, QStringLiteral("POST"), {}, body);
}

// prepId, source ids and cwd go in whenever set, even empty. A selection is added as its own JSON
// object.
QCoro::Task<HandoffSubmitResponse> submit(HostClient client, std::optional<QString> prepId,
                                        std::optional<QString> sourceAccountId,
                                        std::optional<QString> sourceSessionId, QString targetAccountId,
                                        QString handoffMarkdown, QString prompt, std::optional<QString> cwd,
                                        QString permissionMode, std::optional<ModelSelection> selection,
                                        QString requestId)
{
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("submit")},
                     {QStringLiteral("targetAccountId"), targetAccountId},
                     {QStringLiteral("handoffMarkdown"), handoffMarkdown},
                     {QStringLiteral("prompt"), prompt},
                     {QStringLiteral("permissionMode"), permissionMode},
                     {QStringLiteral("requestId"), requestIdOrNew(requestId)}};
    insertWhenPresent(body, "prepId", prepId);
    insertWhenPresent(body, "sourceAccountId", sourceAccountId);
    insertWhenPresent(body, "sourceSessionId", sourceSessionId);
    insertWhenPresent(body, "cwd", cwd);
    if (selection)
        body.insert(QStringLiteral("selection"), selection->toJson());
    breadcrumb(QStringLiteral("union_handoff_submitted"));
    count(QStringLiteral("union_handoff_sent"));
    co_return co_await client.fetch<HandoffSubmitResponse>(path, QStringLiteral("POST"), {}, body);
}

// The loop runs only while state is "starting" and a prepId exists, so a reply that is already
// settled, or lacks a prepId, returns or throws at once. Each round sleeps first, then checks
// cancellation and the deadline measured from entry, then asks the relay action for the current
// reply.
QCoro::Task<HandoffSubmitResponse> settle(HostClient client, HandoffSubmitResponse reply,
                                        std::shared_ptr<CancelToken> cancel)
{
    HandoffSubmitResponse current = std::move(reply);
    int failures = 0;
    const double started = Clock::shared().uptime();
    while (current.state && *current.state == u"starting" && current.prepId) {
        co_await Clock::shared().sleep(settleInterval);
        if (cancelled(cancel))
            throw CancellationError();
        // A handoff the host keeps "starting" for minutes will not settle
        // while anyone watches: stop asking instead of polling for ever.
        if (Clock::shared().uptime() - started >= settleDeadline - 0.001)
            throw HandoffError(HandoffFailure{
                QStringLiteral("timeout"), L("接力等待超时，对方 CLI 可能仍在接手，请稍后在会话列表里查看"),
                std::nullopt});
        HostClient::Options options;
        options.query = {{QStringLiteral("action"), QStringLiteral("relay")},
                         {QStringLiteral("prepId"), *current.prepId}};
        options.cancel = cancel;
        std::exception_ptr failure;
        try {
            const HostReply answer = co_await client.request(path, options);
            current = HostClient::decodeReply<HandoffSubmitResponse>(answer.body);
            // A good poll resets the failure run, and continue re-tests the loop condition against
            // the new reply.
            failures = 0;
            continue;
        } catch (...) {
            failure = std::current_exception();
        }
        // Cancellation wins over the captured error, so a cancelled wait surfaces as
        // CancellationError rather than the transport failure.
        if (cancelled(cancel))
            throw CancellationError();
        // Only consecutive failures count. With a limit of 3, failures go 0 to 1 to 2, and the
        // third failure in a row sees 2 and rethrows it.
        if (failures == settleFailureLimit - 1)
            std::rethrow_exception(failure);
        ++failures;
    }
    // Only a final "failed" state throws. Any other state is returned as is, and a missing failure
    // record becomes an "unknown" HandoffFailure.
    if (current.state && *current.state == u"failed") {
        count(QStringLiteral("union_relay_failed"));
        throw HandoffError(current.failure.value_or(
            HandoffFailure{QStringLiteral("unknown"), L("任务未正常结束"), std::nullopt}));
    }
    co_return current;
}

QCoro::Task<HandoffExportBundleResponse> exportBundle(HostClient client, QString accountId, QString sessionId,
                                                    std::optional<QString> upToTurnId)
{
    Query query{{QStringLiteral("action"), QStringLiteral("export")},
                {QStringLiteral("accountId"), accountId},
                {QStringLiteral("sessionId"), sessionId}};
    // upToTurnId is added only when non-empty, so an empty one exports the whole conversation
    // query without it.
    if (upToTurnId && !upToTurnId->isEmpty())
        query.append({QStringLiteral("upToTurnId"), *upToTurnId});
    breadcrumb(QStringLiteral("union_exported"));
    count(QStringLiteral("union_exported"));
    co_return co_await client.fetch<HandoffExportBundleResponse>(path, QStringLiteral("GET"), query);
}

// The raw text is sent unchanged, and neither a breadcrumb nor a counter is recorded.
QCoro::Task<HandoffInspectImportResponse> inspectImport(HostClient client, QString rawContent)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("inspectImport")},
                           {QStringLiteral("rawContent"), rawContent}};
    co_return co_await client.fetch<HandoffInspectImportResponse>(path, QStringLiteral("POST"), {}, body);
}

QCoro::Task<HandoffSourcesResponse> handoffSources(HostClient client, std::optional<QString> accountId)
{
    Query query{{QStringLiteral("action"), QStringLiteral("sources")}};
    // Without a non-empty account id, the query carries only the action.
    if (accountId && !accountId->isEmpty())
        query.append({QStringLiteral("accountId"), *accountId});
    co_return co_await client.fetch<HandoffSourcesResponse>(path, QStringLiteral("GET"), query);
}

QCoro::Task<HandoffSubmitResponse> handoffProject(HostClient client, QString targetAccountId, QString cwd)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("relayProject")},
                           {QStringLiteral("targetAccountId"), targetAccountId},
                           {QStringLiteral("cwd"), cwd}};
    breadcrumb(QStringLiteral("union_project_relayed"));
    // Counted under the same union_handoff_sent event as seamless and submit, so that counter
    // mixes all three kinds of send.
    count(QStringLiteral("union_handoff_sent"));
    co_return co_await client.fetch<HandoffSubmitResponse>(path, QStringLiteral("POST"), {}, body);
}

// title and cwd are inserted whenever set, even as empty strings.
QJsonObject toggleBody(const QString &accountId, const QString &sessionId, bool enabled,
                       const std::optional<QString> &title, const std::optional<QString> &cwd)
{
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("toggleUnionMode")},
                     {QStringLiteral("accountId"), accountId},
                     {QStringLiteral("sessionId"), sessionId},
                     {QStringLiteral("enabled"), enabled}};
    insertWhenPresent(body, "title", title);
    insertWhenPresent(body, "cwd", cwd);
    return body;
}

QCoro::Task<Transcript::HandoffChain> toggleChainMode(HostClient client, QString accountId, QString sessionId,
                                                    bool enabled, std::optional<QString> title,
                                                    std::optional<QString> cwd)
{
    const QJsonObject body = toggleBody(accountId, sessionId, enabled, title, cwd);
    count(QStringLiteral("union_mode_toggled"));
    // Only the reply's logical conversation is returned; the rest is discarded.
    const HandoffToggleModeResponse reply =
        co_await client.fetch<HandoffToggleModeResponse>(path, QStringLiteral("POST"), {}, body);
    co_return reply.logicalConversation;
}

} // namespace HandoffTalk
