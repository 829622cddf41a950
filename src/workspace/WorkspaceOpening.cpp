// Opening conversations named from outside (notifications, the recovery
// centre, relayed starts, focus cards) and the push registration with the
// saved hosts.

#include "feedback/FriendlyError.h"
#include "model/ErrorDescription.h"
#include "model/HostError.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "text/Localization.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/Workspace.h"
#include "workspace/Completion.h"

#include <QPointer>

namespace {
// The last component of a folder path, as a file name would be read.
QString lastComponent(const QString &path)
{
    // Trailing slashes are dropped except for a lone "/": "/a/b/" gives "b", "/" stays "/", and
    // "name" stays "name".
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}
} // namespace

// --- Conversations named from outside ---------------------------------------

QCoro::Task<> Workspace::openRecoveredSession(QString sessionID, QString accountID, SavedHost host)
{
    // Refreshes a host that is already selected and selects any other; select may throw or cancel.
    QPointer<Workspace> self(this);
    if (const auto current = selected(); current && current->id() == host.id())
        co_await refreshInfo();
    else
        co_await select(host);
    if (!self)
        throw CancellationError();
    const auto current = selected();
    // The host may have been switched or removed during the refresh.
    if (!current || current->id() != host.id())
        throw HostError(L("会话对应的账号已不可用"));
    const QList<Account> listed = accounts();
    if (std::none_of(listed.begin(), listed.end(), [&](const Account &account) { return account.id == accountID; }))
        throw HostError(L("会话对应的账号已不可用"));
    // The account is switched only when it differs, and only after the host confirmed it is
    // listed.
    if (const auto chosen = account(); !chosen || chosen->id != accountID)
        selectAccount(accountID, *current);
    co_await sync(false);
    if (!self)
        throw CancellationError();

    auto found = [&] {
        const auto now = selected();
        const auto chosen = account();
        if (!now || now->id() != host.id() || !chosen || chosen->id != accountID)
            return false;
        // A match needs both the session ID and the account, so the same ID under another account
        // does not count.
        return std::any_of(sessions().begin(), sessions().end(), [&](const Conversation &conversation) {
            return conversation.id == sessionID && conversation.accountId == accountID;
        });
    };
    // A host that has not answered yet gets two more chances; one that
    // answered without the conversation does not.
    for (const double wait : {1.0, 3.0}) {
        // The loop runs at most two extra syncs, waiting 1 and then 3 seconds, and skips both once
        // the conversation is found or the host has been reached.
        if (found() || m_reachableAt)
            continue;
        co_await Clock::shared().sleep(wait);
        if (!self)
            throw CancellationError();
        co_await sync(false);
        if (!self)
            throw CancellationError();
    }
    if (!found())
        throw HostError(L("会话暂不可用，请检查主机连接或归档记录"));
    // Only a conversation found in the list is requested.
    setRequestedSessionID(sessionID);
}

QCoro::Task<> Workspace::openNotification(NotificationTarget target)
{
    // Notifications that arrive before the workspace is ready are dropped.
    if (!m_ready)
        co_return;
    std::optional<SavedHost> host;
    for (const SavedHost &saved : std::as_const(m_book.hosts))
        if (HostClient(saved.pairing).localScope() == target.route) {
            host = saved;
            break;
        }
    if (!host) {
        setLoadError(L("通知对应的主机已移除，请重新配对"));
        co_return;
    }
    QPointer<Workspace> self(this);
    std::exception_ptr failure;
    try {
        co_await openRecoveredSession(target.session, target.account, *host);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure)
        co_return;
    // Recoverable errors go to the failure feedback; any other error finishes the feedback with
    // its description.
    if (FriendlyError::isRecoverable(failure))
        m_syncFeedback->failed(failure);
    else
        m_syncFeedback->finish(errorDescription(failure));
}

void Workspace::showProject(const QString &cwd)
{
    // Makes a folder visible by adding it to the library if absent and taking it out of the
    // removed set.
    if (!m_libraryState->settings().projects.contains(cwd))
        setLibrary(m_libraryState->withProject(cwd));
    if (removedProjects().contains(cwd)) {
        QSet<QString> removed = removedProjects();
        removed.remove(cwd);
        setRemovedProjects(std::move(removed));
    }
}

QCoro::Task<> Workspace::openHandedOffSession(std::optional<QString> sessionID, QString accountID,
                                            std::optional<QString> cwd, std::optional<QString> title, SavedHost host)
{
    QPointer<Workspace> self(this);
    // Selection errors are swallowed so the conversation is shown even when the host could not be
    // read.
    try {
        if (const auto current = selected(); current && current->id() == host.id()) {
            if (!m_info)
                co_await refreshInfo();
        } else {
            co_await select(host);
        }
    } catch (...) {
        // The host has just made the conversation; show it all the same.
    }
    if (!self)
        co_return;
    if (const auto current = selected()) {
        if (const auto chosen = account(); !chosen || chosen->id != accountID) {
            try {
                selectAccount(accountID, *current);
            } catch (...) {
            }
        }
    }
    if (hasText(cwd))
        showProject(*cwd);

    std::optional<Conversation> placeholder;
    if (hasText(sessionID)) {
        // A placeholder is made only when the lists return nothing for the ID; its title falls
        // back from the given title to the folder's last component to a default.
        if (!m_lists->lists(*sessionID)) {
            Conversation made;
            made.id = *sessionID;
            made.accountId = accountID;
            made.title = hasText(title) ? *title : hasText(cwd) ? lastComponent(*cwd) : L("新对话");
            made.preview = L("查看主机执行状态");
            // Without a folder the placeholder goes under the "default" project key.
            made.projectKey = hasText(cwd) ? *cwd : QStringLiteral("default");
            made.cwd = hasText(cwd) ? cwd : std::nullopt;
            made.updatedAt = Clock::shared().now().toUTC().toString(Qt::ISODate);
            made.userTurns = 1;
            for (const Account &listedAccount : accounts())
                if (listedAccount.id == accountID) {
                    made.engine = listedAccount.engine;
                    break;
                }
            QList<Conversation> listed = sessions();
            listed.prepend(made);
            setSessions(std::move(listed));
            placeholder = made;
        }
        m_lists->markRunning(*sessionID);
        setRequestedSessionID(*sessionID);
    } else if (hasText(cwd)) {
        setRequestedSessionID(std::nullopt);
        m_libraryState->setRecentlyAddedProject(cwd);
    }
    // The follow-up is not awaited; this returns once the placeholder is shown.
    relayedFollowUp(placeholder, hasText(cwd) ? cwd : std::nullopt);
}

QCoro::Task<> Workspace::relayedFollowUp(std::optional<Conversation> placeholder, std::optional<QString> cwd)
{
    QPointer<Workspace> self(this);
    co_await sync(true);
    if (!self)
        co_return;
    // The pass may have replaced the library and the removed projects.
    if (cwd)
        showProject(*cwd);
    if (!placeholder)
        co_return;
    // A sync that listed the conversation itself needs no placeholder.
    if (m_lists->lists(placeholder->id))
        co_return;
    QList<Conversation> listed = sessions();
    listed.prepend(*placeholder);
    setSessions(std::move(listed));
    m_lists->markRunning(placeholder->id);
    // Keeps any request made while the sync ran rather than overriding it.
    if (!m_requestedSessionID)
        setRequestedSessionID(placeholder->id);
}

// --- Push registration -------------------------------------------------------

QCoro::Task<> Workspace::renewPushToken(QString token, std::optional<QString> environment)
{
    // Without an environment no host is contacted.
    if (!environment)
        co_return;
    // Iterates a copy, so changes to the book during the awaits below do not affect the loop.
    const QList<SavedHost> hosts = m_book.hosts;
    for (const SavedHost &host : hosts) {
        const HostClient client(host.pairing, m_relay);
        const QString route = client.localScope();
        // Only hosts whose route has notifications enabled in defaults are registered.
        if (!Defaults::shared().value(QStringLiteral("notifications.enabled.") + route).toBool())
            continue;
        // Any "zh" locale sends "zh"; every other locale sends "en".
        const QString language =
            Translator::shared().code().startsWith(QStringLiteral("zh")) ? QStringLiteral("zh")
                                                                                 : QStringLiteral("en");
        HostRequestOptions options;
        options.method = QStringLiteral("POST");
        options.json = QJsonObject{{QStringLiteral("token"), token},
                                   {QStringLiteral("topic"), PushInstall::topic()},
                                   {QStringLiteral("install"), PushInstall::id()},
                                   {QStringLiteral("build"), PushInstall::build()},
                                   {QStringLiteral("environment"), *environment},
                                   {QStringLiteral("route"), route},
                                   {QStringLiteral("language"), language}};
        try {
            const QStringList path{QStringLiteral("notifications")};
            const HostReply reply = co_await client.request(path, options);
            // The reply's body is saved as the push keys for this route.
            PushKeys::save(reply.body, route);
        } catch (...) {
            // One unreachable host does not hold up the others.
        }
    }
}
