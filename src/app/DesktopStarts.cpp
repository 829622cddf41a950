#include "app/DesktopStarts.h"

#include "host-client/HostClient.h"
#include "platform/Clock.h"
#include "ui-kit/core/FriendlyError.h"
#include "ui-kit/localization/Localization.h"
#include "workspace/Workspace.h"

#include <QJsonArray>
#include <QPointer>
#include <QUuid>

namespace {
DesktopStarts *g_shared = nullptr;

// Coroutine bodies keep to plain functions for their texts: GCC 12 cannot
// build string literals of Qt's kind inside them.
QString jobsPath()
{
    return QStringLiteral("jobs");
}
QString postMethod()
{
    return QStringLiteral("POST");
}
QString getMethod()
{
    return QStringLiteral("GET");
}
QString jobKey()
{
    return QStringLiteral("job");
}
QString sessionKey()
{
    return QStringLiteral("sessionId");
}

QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return L("发送失败");
    }
}
} // namespace

DesktopStarts::DesktopStarts(QObject *parent)
    : QObject(parent)
{
}

DesktopStarts &DesktopStarts::shared()
{
    if (!g_shared)
        g_shared = new DesktopStarts;
    return *g_shared;
}

DesktopStarts *DesktopStarts::setShared(DesktopStarts *starts)
{
    DesktopStarts *previous = g_shared;
    g_shared = starts;
    return previous;
}

std::optional<QString> DesktopStarts::begin(Workspace &workspace, const SavedHost &host, const QString &directory,
                                            const QString &message, Restore restore)
{
    const auto selected = workspace.selected();
    const auto account = workspace.account();
    if (!selected || selected->contextID() != host.contextID() || !account) {
        restore(L("账号已切换，请重试"));
        return std::nullopt;
    }
    Item item;
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    item.scope = HostClient(host.pairing).localScope();
    item.account = account->id;
    item.text = message.trimmed();
    item.directory = directory;
    QJsonObject input{{"kind", "prompt"},
                      {"accountId", account->id},
                      {"cwd", directory},
                      {"prompt", item.text},
                      {"requestId", item.id},
                      {"permissionMode", permissionmode::rawValue(workspace.permissionMode(std::nullopt, std::nullopt))}};
    if (const auto selection = workspace.modelSelection())
        input.insert("selection", selection->toJson());
    m_items.append(item);
    emit itemsChanged();
    post(QPointer<DesktopStarts>(this), item.id, host, input, std::move(restore));
    return item.id;
}

QCoro::Task<> DesktopStarts::post(QPointer<DesktopStarts> self, QString id, SavedHost host, QJsonObject input,
                                  Restore restore)
{
    std::exception_ptr failure;
    QJsonObject reply;
    const QStringList path(jobsPath());
    const HostClient client(host.pairing);
    try {
        reply = co_await client.fetch<QJsonObject>(path, postMethod(), Query(), input);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString text = describe(failure);
        self->remove(id);
        if (restore)
            restore(text);
        co_return;
    }
    self->delivered(id, reply.value(jobKey()).toObject());
}

void DesktopStarts::delivered(const QString &id, const QJsonObject &job)
{
    update(id, [&job](Item &item) {
        item.phase = Phase::delivered;
        if (job.contains(QStringLiteral("id")))
            item.jobID = job.value(QStringLiteral("id")).toString();
        const QString session = job.value(QStringLiteral("sessionId")).toString();
        if (!session.isEmpty())
            item.hostSession = session;
    });
}

void DesktopStarts::failed(const QString &id)
{
    update(id, [](Item &item) {
        item.phase = Phase::failed;
        item.failure = L("新对话还没有出现，请稍后在列表中查看");
    });
}

void DesktopStarts::remove(const QString &id)
{
    m_items.removeIf([&id](const Item &item) { return item.id == id; });
    emit itemsChanged();
}

void DesktopStarts::update(const QString &id, const std::function<void(Item &)> &edit)
{
    for (Item &item : m_items)
        if (item.id == id) {
            edit(item);
            emit itemsChanged();
            return;
        }
}

std::optional<DesktopStarts::Item> DesktopStarts::item(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    for (const Item &item : m_items)
        if (item.id == *id)
            return item;
    return std::nullopt;
}

std::optional<DesktopStarts::Item> DesktopStarts::newConversation(const QString &scope) const
{
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it)
        if (it->scope == scope && !it->session)
            return *it;
    return std::nullopt;
}

QCoro::Task<std::optional<Conversation>> DesktopStarts::finish(Workspace *workspace, QString id, SavedHost host,
                                                               QString directory)
{
    QPointer<DesktopStarts> self(this);
    auto found = item(id);
    if (!found || found->session || found->phase != Phase::delivered)
        co_return std::nullopt;
    std::optional<QString> session = found->hostSession;
    // The host names the conversation once the job has begun; ask the job
    // until it does, for a bounded while.
    for (int attempt = 0; !session && found->jobID && attempt < 40; ++attempt) {
        try {
            const QStringList path{jobsPath(), *found->jobID};
            const HostClient client(host.pairing);
            const QJsonObject job = co_await client.fetch<QJsonObject>(path, getMethod());
            const QJsonObject body = job.contains(jobKey()) ? job.value(jobKey()).toObject() : job;
            const QString named = body.value(sessionKey()).toString();
            if (!named.isEmpty())
                session = named;
        } catch (...) {
            if (self)
                self->failed(id);
            co_return std::nullopt;
        }
        if (!self)
            co_return std::nullopt;
        if (!session)
            co_await Clock::shared().sleep(0.25);
    }
    if (!self || !session)
        co_return std::nullopt;
    Conversation conversation;
    bool listed = false;
    if (workspace)
        for (const Conversation &c : workspace->sessions())
            if (c.id == *session) {
                conversation = c;
                listed = true;
                break;
            }
    if (!listed) {
        conversation.id = *session;
        conversation.accountId = found->account;
        conversation.title = found->text.left(80);
        conversation.cwd = found->directory.isEmpty() ? directory : found->directory;
        conversation.projectKey = *conversation.cwd;
        conversation.userTurns = 1;
    }
    self->update(id, [&session](Item &item) { item.session = session; });
    co_return conversation;
}
