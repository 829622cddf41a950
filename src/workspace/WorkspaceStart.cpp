// Starting a conversation on the selected host: directly, or through the
// outbox and finished once the outbox has delivered the first prompt.

#include "feedback/FriendlyError.h"
#include "host-client/HostClientJobs.h"
#include "model/ErrorDescription.h"
#include "model/HostError.h"
#include "model/PromptJob.h"
#include "outbox/OutboxSender.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"

#include <QUuid>

// Yields the selected account only while the selected host has the same context ID as the given
// host. A host that is no longer selected, or whose context changed through an account switch,
// yields nothing, so a start never runs under a different account.
std::optional<Account> Workspace::startingAccount(const SavedHost &host) const
{
    // A start is bound to the host and account it was begun for.
    const auto current = selected();
    if (!current || current->contextID() != host.contextID())
        return std::nullopt;
    return account();
}

// Starts the conversation directly and returns what the host reports. An account mismatch throws a
// HostError with a localized message instead, so callers must catch it. The prompt is trimmed, and
// the permission mode is read with both overrides empty.
QCoro::Task<Conversation> Workspace::startConversation(SavedHost host, QString directory, QString message,
                                                       QList<DraftAttachment> files, QUuid request)
{
    const auto chosen = startingAccount(host);
    if (!chosen)
        throw HostError(L("账号已切换，请重试"));
    const std::optional<ModelSelection> selection = modelSelection();
    const QString mode = permissionmode::rawValue(permissionMode(std::nullopt, std::nullopt));
    const HostClient client(host.pairing);
    co_return co_await client.startConversation(chosen->id, chosen->engine, directory, message.trimmed(),
                                                std::move(files), request, selection, mode);
}

// Queues the start in the shared outbox rather than calling the host, and returns whatever the
// sender returns. On an account mismatch nothing is queued and the restore callback, if one is
// given, receives the error text so the caller can put the draft back. The job's request ID is a
// fresh UUID, written without braces and in upper case.
std::optional<QString> Workspace::beginConversation(const SavedHost &host, const QString &directory,
                                                    const QString &message, const QList<DraftAttachment> &files,
                                                    std::function<void(const QString &)> restore)
{
    const auto chosen = startingAccount(host);
    if (!chosen) {
        if (restore)
            restore(L("账号已切换，请重试"));
        return std::nullopt;
    }
    const QString text = message.trimmed();
    PromptJob job;
    job.accountId = chosen->id;
    job.cwd = directory;
    job.prompt = text;
    job.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    job.permissionMode = permissionmode::rawValue(permissionMode(std::nullopt, std::nullopt));
    job.selection = modelSelection();
    return OutboxSender::shared().send(HostClient(host.pairing), job, files, text, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, std::move(restore));
}

// Completes a start once the outbox has delivered it. There is no conversation if the item is
// unknown, already has a session, or has no delivery to take. Otherwise the conversation is opened
// from the delivery and its ID is attached to the outbox item.
QCoro::Task<std::optional<Conversation>> Workspace::finishStarting(QString requestID, SavedHost host,
                                                                  QString directory)
{
    OutboxSender &outbox = OutboxSender::shared();
    const auto item = outbox.item(requestID);
    if (!item || item->session)
        co_return std::nullopt;
    const auto sent = outbox.takeDelivery(requestID);
    if (!sent)
        co_return std::nullopt;
    const auto current = account();
    const std::optional<QString> engine = current ? current->engine : std::nullopt;
    // The directory recorded on the outbox entry wins; the passed directory is only the fallback.
    const QString folder = item->entry && item->entry->directory() ? *item->entry->directory() : directory;
    std::exception_ptr failure;
    std::optional<Conversation> started;
    try {
        started = co_await HostClient(host.pairing).conversation(*sent, item->account, engine, folder, item->text, {});
    } catch (...) {
        failure = std::current_exception();
    }
    // Errors go to the outbox instead of the caller. A StartFailed marks the job as ended, any
    // other error leaves ended false, and whether the host was reached comes from FriendlyError.
    if (failure) {
        bool ended = false;
        try {
            std::rethrow_exception(failure);
        } catch (const HostClient::StartFailed &) {
            ended = true; // the job itself ended without a session
        } catch (...) {
        }
        outbox.markFailed(requestID, errorDescription(failure), ended, FriendlyError::reachedHost(failure));
        co_return std::nullopt;
    }
    outbox.attach(requestID, started->id);
    co_return started;
}
