#pragma once

#include "model/PromptJob.h"
#include "outbox/OutboxEntry.h"

#include <QJsonObject>
#include <QList>
#include <optional>

class HostClient;

// Writing outgoing prompts to disk before anything is posted, and reading
// them back. All synchronous; the callers move them off the main thread.
namespace OutboxStaging {
// Stages a job body with its attachments under the client's host scope.
// Idempotent for a request identifier; a prompt without files repeated
// within 600 seconds collapses onto the entry already waiting. Throws
// HostError "请求编号无效" / "请求编号已用于不同内容", or the file errors of
// copying and saving.
// `collapseRepeats` false stages under the given identifier even when an
// equal prompt waits (used when an entry is replaced by a new one).
OutboxEntry stage(const HostClient &client, QJsonObject body, const QList<DraftAttachment> &files,
                  const std::optional<QString> &text, const std::optional<QString> &quote,
                  bool collapseRepeats = true);
// The same for a typed prompt, turned into its body here, where it is
// written; an empty request identifier or account counts as missing.
OutboxEntry stage(const HostClient &client, const PromptJob &job, const QList<DraftAttachment> &files,
                  const std::optional<QString> &text, const std::optional<QString> &quote,
                  bool collapseRepeats = true);
// Every entry of the client's host scope on disk, oldest first.
QList<OutboxEntry> entries(const HostClient &client);
// The entry as it now stands on disk under this client's scope.
std::optional<OutboxEntry> saved(const HostClient &client, const OutboxEntry &entry);
// Whether the entry's record is still on disk under this client's scope
// (nothing is read).
bool isStaged(const HostClient &client, const OutboxEntry &entry);
// The folder of an entry's attachment copies.
QString copyFolder(const QString &recordId);
// The body as staged: compact JSON, keys sorted.
QByteArray serialise(const QJsonObject &body);
} // namespace OutboxStaging
