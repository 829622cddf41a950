/*
 * Adapts the shared outbox to conversations started from the welcome screen. begin builds a prompt
 * request and hands it to the outbox; item and newConversation turn outbox items into the simpler
 * three-phase Item; finish turns a delivered item into a conversation. The singleton forwards the
 * outbox's itemsChanged signal. finish only acts on an item with a delivery to take and no session
 * yet; it then attaches the item or marks it failed.
 */
#include "app/DesktopStarts.h"

#include "host-client/HostClient.h"
#include "outbox/OutboxSender.h"
#include "ui-kit/localization/Localization.h"
#include "workspace/Workspace.h"

#include <QUuid>

namespace {
std::optional<DesktopStarts::Item> toItem(const std::optional<OutboxSender::Item> &item)
{
    if (!item)
        return std::nullopt;
    DesktopStarts::Item out;
    out.id = item->id;
    out.account = item->account;
    // A non-empty draft text wins over the item's text.
    out.text = item->draftText.isEmpty() ? item->text : item->draftText;
    if (item->entry)
        out.directory = item->entry->directory();
    out.session = item->session;
    switch (item->phase.kind) {
    case OutboxSender::Phase::Kind::delivered:
        out.phase = DesktopStarts::Phase::delivered;
        break;
    case OutboxSender::Phase::Kind::failed:
    // An uncertain outcome is reported as failed, since Item has no third outcome.
    case OutboxSender::Phase::Kind::uncertain:
        out.phase = DesktopStarts::Phase::failed;
        break;
    // Every other outbox kind counts as still sending.
    default:
        out.phase = DesktopStarts::Phase::sending;
        break;
    }
    return out;
}

// User errors give their own message, standard exceptions their what() text read as UTF-8, and
// anything else an empty string.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}
} // namespace

DesktopStarts::DesktopStarts()
{
    connect(&OutboxSender::shared(), &OutboxSender::itemsChanged, this, &DesktopStarts::itemsChanged);
}

DesktopStarts &DesktopStarts::shared()
{
    // Built on first call and never deleted, so it lives until the process ends.
    static DesktopStarts *instance = new DesktopStarts;
    return *instance;
}

std::optional<QString> DesktopStarts::begin(Workspace &workspace, const SavedHost &host, const QString &directory,
                                            const QString &message, Restore restore)
{
    const auto selected = workspace.selected();
    const auto account = workspace.account();
    // Refuses, without sending, when no host is selected, the selected host has a different
    // context than `host`, or there is no account.
    if (!selected || selected->contextID() != host.contextID() || !account) {
        restore(L("账号已切换，请重试"));
        return std::nullopt;
    }
    // Each call gets a fresh request identifier without braces; the prompt is trimmed, while the
    // untrimmed message goes to the outbox.
    QJsonObject input{{"kind", "prompt"},
                      {"accountId", account->id},
                      {"cwd", directory},
                      {"prompt", message.trimmed()},
                      {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                      {"permissionMode",
                       permissionmode::rawValue(workspace.permissionMode(std::nullopt, std::nullopt))}};
    if (const auto selection = workspace.modelSelection())
        input.insert("selection", selection->toJson());
    return OutboxSender::shared().send(HostClient(host.pairing), input, {}, message, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, std::move(restore));
}

std::optional<DesktopStarts::Item> DesktopStarts::item(const std::optional<QString> &id) const
{
    return toItem(OutboxSender::shared().item(id));
}

std::optional<DesktopStarts::Item> DesktopStarts::newConversation(const QString &scope) const
{
    return toItem(OutboxSender::shared().newConversation(scope));
}

QCoro::Task<std::optional<Conversation>> DesktopStarts::finish(Workspace *workspace, QString id, SavedHost host,
                                                               QString directory)
{
    const auto found = OutboxSender::shared().item(id);
    // An item that already has a session was finished before.
    if (!found || found->session)
        co_return std::nullopt;
    const auto sent = OutboxSender::shared().takeDelivery(id);
    if (!sent)
        co_return std::nullopt;
    // The staged entry's folder is preferred over the `directory` argument.
    const QString folder = found->entry && found->entry->directory() ? *found->entry->directory() : directory;
    std::optional<QString> engine;
    if (workspace)
        if (const auto account = workspace->account())
            engine = account->engine;
    const QString text = found->draftText.isEmpty() ? found->text : found->draftText;
    // The error is kept and handled after the try block, so marking the item failed happens
    // outside the handler.
    std::exception_ptr failure;
    Conversation conversation;
    try {
        conversation = co_await HostClient(host.pairing).conversation(*sent, found->account, engine, folder, text, {});
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        OutboxSender::shared().markFailed(id, describe(failure), false);
        co_return std::nullopt;
    }
    // Once attached, the item carries the conversation, and later calls for it return none at the
    // session check.
    OutboxSender::shared().attach(id, conversation.id);
    co_return conversation;
}
