#pragma once

#include "handoff/core/HandoffRecords.h"
#include "host-client/HostClient.h"
#include "model/ModelSelection.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;

// The host's union-talk endpoint: one path, an "action" in the POST body or
// the GET query. Every call sends one request (the settle wait polls) and
// passes the client's errors on unchanged.
namespace HandoffTalk {

QCoro::Task<HandoffPrepareResponse> prepare(HostClient client, QString sourceAccountId, QString sourceSessionId,
                                          std::optional<QString> nextInstruction,
                                          std::optional<QString> upToTurnId);

// Hands the conversation over in one step. An empty `requestId` gets a new
// upper-case UUID.
QCoro::Task<HandoffSubmitResponse> seamless(HostClient client, QString sourceAccountId, QString sourceSessionId,
                                          QString targetAccountId, std::optional<QString> upToTurnId,
                                          std::optional<QString> nextInstruction, std::optional<QString> cwd,
                                          QString permissionMode, QString requestId = {});

QCoro::Task<HandoffSubmitResponse> submit(HostClient client, std::optional<QString> prepId,
                                        std::optional<QString> sourceAccountId,
                                        std::optional<QString> sourceSessionId, QString targetAccountId,
                                        QString handoffMarkdown, QString prompt, std::optional<QString> cwd,
                                        QString permissionMode, std::optional<ModelSelection> selection,
                                        QString requestId = {});

// How long a settle wait keeps polling a handoff the host still reports as
// starting before it gives up with the failure code "timeout".
inline constexpr double settleDeadline = 300;
inline constexpr double settleInterval = 0.7;
inline constexpr int settleFailureLimit = 20;

// Waits until a started handoff has settled: polls every 0.7 s (on the
// shared clock) while the reply is "starting" with a prep id. Returns the
// settled reply; throws HandoffError for "failed" and after
// `settleDeadline` seconds, the poll's error after 20 failed polls in a
// row, and CancellationError as soon as `cancel` is set (the owner went
// away or the user cancelled).
QCoro::Task<HandoffSubmitResponse> settle(HostClient client, HandoffSubmitResponse reply,
                                        std::shared_ptr<CancelToken> cancel = {});

QCoro::Task<HandoffExportBundleResponse> exportBundle(HostClient client, QString accountId, QString sessionId,
                                                    std::optional<QString> upToTurnId);
QCoro::Task<HandoffInspectImportResponse> inspectImport(HostClient client, QString rawContent);
QCoro::Task<HandoffSourcesResponse> handoffSources(HostClient client, std::optional<QString> accountId);
QCoro::Task<HandoffSubmitResponse> handoffProject(HostClient client, QString targetAccountId, QString cwd);
// Switches chain mode; returns the conversation's chain as the host keeps it.
QCoro::Task<Transcript::HandoffChain> toggleChainMode(HostClient client, QString accountId, QString sessionId,
                                                    bool enabled, std::optional<QString> title,
                                                    std::optional<QString> cwd);

// The bodies and queries as sent, for the callers above and their tests.
QJsonObject seamlessBody(const QString &sourceAccountId, const QString &sourceSessionId,
                         const QString &targetAccountId, const std::optional<QString> &upToTurnId,
                         const std::optional<QString> &nextInstruction, const std::optional<QString> &cwd,
                         const QString &permissionMode, const QString &requestId);
QJsonObject toggleBody(const QString &accountId, const QString &sessionId, bool enabled,
                       const std::optional<QString> &title, const std::optional<QString> &cwd);

} // namespace HandoffTalk
