#include "workspace/ConversationStarts.h"

#include "feedback/FriendlyError.h"
#include "host-client/HostClientJobs.h"
#include "model/ErrorDescription.h"
#include "model/HostError.h"
#include "model/PromptJob.h"
#include "outbox/OutboxSender.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace {
QString refusedStart()
{
    return L("账号已切换，请重试");
}

// Whether the job itself ended without a session (the host took the prompt).
bool jobEnded(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HostClient::StartFailed &) {
        return true;
    } catch (...) {
    }
    return false;
}

// Follows a delivered start's job until the host names the session; on a
// failure the item shows it, and it is thrown again.
QCoro::Task<Conversation> followDelivered(QPointer<OutboxSender> outbox, QString requestID, HostClient client,
                                          HostClient::Sent sent, QString account,
                                          std::optional<QString> engine, QString folder, QString text,
                                          QList<DraftAttachment> files)
{
    std::exception_ptr failure;
    std::optional<Conversation> started;
    try {
        started = co_await client.conversation(std::move(sent), account, engine, folder, text, files);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (outbox)
            outbox->markFailed(requestID, errorDescription(failure), jobEnded(failure),
                               FriendlyError::reachedHost(failure));
        std::rethrow_exception(failure);
    }
    if (outbox)
        outbox->attach(requestID, started->id);
    co_return *started;
}
} // namespace

ConversationStarts::ConversationStarts(Workspace &workspace, OutboxSender &outbox)
    : m_workspace(&workspace), m_outbox(&outbox)
{}

std::optional<Account> ConversationStarts::startingAccount(const SavedHost &host) const
{
    const auto current = m_workspace->selected();
    if (!current || current->contextID() != host.contextID())
        return std::nullopt;
    return m_workspace->account();
}

namespace {
PromptJob firstPrompt(const Workspace &workspace, const Account &account, const QString &directory,
                      const QString &text, const QString &request)
{
    PromptJob job;
    job.accountId = account.id;
    job.cwd = directory;
    job.prompt = text;
    job.requestId = request;
    job.permissionMode = permissionmode::rawValue(workspace.permissionMode(std::nullopt, std::nullopt));
    job.selection = workspace.modelSelection();
    return job;
}
} // namespace

std::optional<QString> ConversationStarts::beginConversation(const SavedHost &host, const QString &directory,
                                                             const QString &message,
                                                             const QList<DraftAttachment> &files,
                                                             std::function<void(const QString &)> restore)
{
    const auto chosen = startingAccount(host);
    if (!chosen) {
        if (restore)
            restore(refusedStart());
        return std::nullopt;
    }
    const QString text = message.trimmed();
    const QString request = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return m_outbox->send(OutboxSender::Prompt{
        .client = m_workspace->clientFor(host.pairing),
        .job = firstPrompt(*m_workspace, *chosen, directory, text, request),
        .files = files,
        .text = text,
        .restore = std::move(restore),
    });
}

QCoro::Task<std::optional<Conversation>> ConversationStarts::finishStarting(QString requestID, SavedHost host,
                                                                            QString directory)
{
    QPointer<OutboxSender> outbox(m_outbox);
    const auto item = outbox->item(requestID);
    if (!item || item->session)
        co_return std::nullopt;
    const auto sent = outbox->takeDelivery(requestID);
    if (!sent)
        co_return std::nullopt;
    const auto current = m_workspace->account();
    const std::optional<QString> engine = current ? current->engine : std::nullopt;
    const QString folder = item->entry && item->entry->directory() ? *item->entry->directory() : directory;
    const HostClient client = m_workspace->clientFor(host.pairing);
    std::optional<Conversation> started;
    try {
        started = co_await followDelivered(outbox, requestID, client, *sent, item->account, engine, folder,
                                           item->text, {});
    } catch (...) {
        // The item shows the failure.
    }
    co_return started;
}

QCoro::Task<Conversation> ConversationStarts::startConversation(SavedHost host, QString directory,
                                                                QString message, QList<DraftAttachment> files,
                                                                QUuid request)
{
    const auto chosen = startingAccount(host);
    if (!chosen)
        throw HostError(refusedStart());
    QPointer<OutboxSender> outbox(m_outbox);
    const HostClient client = m_workspace->clientFor(host.pairing);
    const QString text = message.trimmed();
    const QString id = request.toString(QUuid::WithoutBraces).toUpper();
    // Sending the same request again after a failure: the item of the last
    // try goes, its staged copy stays and is found again.
    outbox->dismiss(id);
    auto stagingError = std::make_shared<std::optional<QString>>();
    outbox->send(OutboxSender::Prompt{
        .client = client,
        .job = firstPrompt(*m_workspace, *chosen, directory, text, id),
        .files = files,
        .text = text,
        .restore = [stagingError](const QString &error) { *stagingError = error; },
        .keepsDraftFiles = true,
    });
    const std::optional<OutboxSender::Item> item = co_await outbox->settled(id);
    if (!item || !outbox)
        throw HostError(stagingError->value_or(L("请撤回后重新发送")));
    if (item->phase.kind != OutboxSender::Phase::Kind::delivered) {
        const std::exception_ptr failure = item->error;
        outbox->dismiss(id);
        if (failure)
            std::rethrow_exception(failure);
        throw HostError(item->phase.text);
    }
    const auto sent = outbox->takeDelivery(id);
    if (!sent)
        throw HostError(L("请撤回后重新发送"));
    try {
        co_return co_await followDelivered(outbox, id, client, *sent, chosen->id, chosen->engine, directory,
                                           text, files);
    } catch (...) {
        // The waiting caller shows the failure itself.
        if (outbox)
            outbox->dismiss(id);
        throw;
    }
}
