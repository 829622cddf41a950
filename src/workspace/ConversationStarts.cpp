#include "workspace/ConversationStarts.h"

#include "feedback/FriendlyError.h"
#include "host-client/HostClientJobs.h"
#include "model/ErrorDescription.h"
#include "model/HostError.h"
#include "model/PromptJob.h"
#include "outbox/OutboxBackoff.h"
#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"
#include "platform/Clock.h"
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

// Whether a start is still the outbox's to finish: its item is there, bound
// to no conversation yet.
bool stillStarting(const QPointer<OutboxSender> &outbox, const QString &requestID)
{
    if (!outbox)
        return false;
    const auto item = outbox->item(requestID);
    return item && !item->session;
}

// The client to follow a start with: a host saved under another address or
// token while its start was followed took the start's item along, and is
// asked at its new place from then on.
void followItsHost(const QPointer<OutboxSender> &outbox, const QString &requestID, HostClient &client)
{
    if (!outbox)
        return;
    const auto item = outbox->item(requestID);
    if (!item || item->scope == client.localScope())
        return;
    if (auto moved = outbox->scopeClient(item->scope))
        client = *moved;
}

// Follows a delivered start until the host names its session or tells that
// its job ended without one, or that it has no such job. A network that
// fails meanwhile, or a job that runs on without a session for longer than
// one round of polls, only delays it: it asks again after a pause that grows
// (1, 2, 4, 8, 15, then every 30 seconds), for as long as the start is the
// outbox's and no older than the hour a staged prompt is taken in for; then
// it goes to the send records. Returns none once the start left the outbox;
// on a failure the item shows it, and it is thrown.
QCoro::Task<std::optional<Conversation>> followStart(QPointer<OutboxSender> outbox, QString requestID,
                                                     HostClient client, HostClient::Sent sent,
                                                     QString account, std::optional<QString> engine,
                                                     QString folder, QString text)
{
    for (int round = 1;; ++round) {
        followItsHost(outbox, requestID, client);
        std::exception_ptr failure;
        std::optional<Conversation> started;
        try {
            started = co_await client.conversation(sent, account, engine, folder, text, {});
        } catch (...) {
            failure = std::current_exception();
        }
        if (started) {
            if (!stillStarting(outbox, requestID))
                co_return std::nullopt;
            outbox->attach(requestID, started->id);
            co_return started;
        }
        // A job that ended, or one the host never named: the start failed.
        bool ended = jobEnded(failure) || !sent.job;
        if (!ended) {
            if (!stillStarting(outbox, requestID) || outbox->expireStart(requestID))
                co_return std::nullopt;
            co_await Clock::shared().sleep(OutboxBackoff::base(round) * OutboxBackoff::jitter());
            if (!stillStarting(outbox, requestID))
                co_return std::nullopt;
            followItsHost(outbox, requestID, client);
            bool unknown = false;
            try {
                const Job job = co_await client.job(sent.job->id);
                // Ended without naming a session: nothing more will come.
                ended = !job.sessionId && job.status != u"running";
                sent.job = job;
            } catch (const HostError &error) {
                // Nor of a job the host does not know; anything else is
                // still out of reach, and the next round asks again. So is
                // an answer from where the host was before it moved.
                const auto now = outbox ? outbox->item(requestID) : std::nullopt;
                unknown = error.isJobNotFound() && (!now || now->scope == client.localScope());
            } catch (...) {
            }
            if (unknown) {
                failure = std::make_exception_ptr(HostClient::StartFailed::jobUnknown());
                ended = true;
            }
        }
        if (ended) {
            if (outbox && stillStarting(outbox, requestID))
                outbox->markFailed(requestID, errorDescription(failure), jobEnded(failure),
                                   FriendlyError::reachedHost(failure));
            std::rethrow_exception(failure);
        }
        if (!stillStarting(outbox, requestID))
            co_return std::nullopt;
    }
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
    // The conversation is of the account the start was made in, whichever
    // the workspace shows now.
    std::optional<QString> engine;
    for (const Account &account : m_workspace->accounts())
        if (account.id == item->account)
            engine = account.engine;
    const QString folder = item->entry && item->entry->directory() ? *item->entry->directory() : directory;
    const HostClient client = m_workspace->clientFor(host.pairing);
    std::optional<Conversation> started;
    try {
        started =
            co_await followStart(outbox, requestID, client, *sent, item->account, engine, folder, item->text);
    } catch (...) {
        // The item shows the failure.
    }
    co_return started;
}

qint64 ConversationStarts::leftToRecords(const HostClient &client)
{
    const QDateTime now = Clock::shared().now();
    qint64 left = 0;
    for (const OutboxEntry &entry : OutboxStaging::entries(client))
        if (!entry.context() && entry.created.secsTo(now) >= OutboxSender::adoptionWindow)
            ++left;
    return left;
}

std::optional<OutboxSender::Item> ConversationStarts::pendingStart(const SavedHost &host) const
{
    const auto chosen = startingAccount(host);
    if (!chosen)
        return std::nullopt;
    const QString scope = m_workspace->clientFor(host.pairing).localScope();
    const QList<OutboxSender::Item> &items = m_outbox->items();
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (it->scope != scope || it->session || it->account != chosen->id)
            continue;
        if (it->phase.kind == OutboxSender::Phase::Kind::delivered && it->consumed)
            continue;
        return *it;
    }
    return std::nullopt;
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
