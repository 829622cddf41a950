// Library writes (pins, marks, positions), organising actions and adding
// projects.

#include "diagnostics/FeatureLedger.h"
#include "host-client/NetworkError.h"
#include "model/ErrorDescription.h"
#include "model/HostError.h"
#include "platform/CancelToken.h"
#include "platform/CancellationError.h"
#include "storage/LocalRecords.h"
#include "storage/TranscriptDiskCache.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"
#include "workspace/detail/ErrorText.h"
#include "workspace/detail/HostCalls.h"

#include <QPointer>
#include <QScopeGuard>

namespace {
// Sends one library write; a reply with ok false is thrown as a HostError, so a returned PinResult
// always means the host stored the change.
QCoro::Task<PinResult> putLibrary(HostClient client, QJsonObject body)
{
    const QStringList path{QStringLiteral("library")};
    PinResult result = co_await client.fetch<PinResult>(path, QStringLiteral("PUT"), Query(), std::move(body));
    // A refusal is not a success: the host did not store the change.
    if (!result.ok)
        throw HostError(L("主机未确认操作，请刷新后重试"));
    co_return result;
}

// Unlike putLibrary, hands back the ok flag and lets each caller decide what a refusal means.
QCoro::Task<bool> putOrganize(HostClient client, QJsonObject body)
{
    const QStringList path{QStringLiteral("library")};
    const auto reply = co_await client.fetch<hostcalls::OkReply>(path, QStringLiteral("PUT"), Query(), std::move(body));
    co_return reply.ok;
}

// Runs a non-forced sync only if the workspace still exists when the task starts.
QCoro::Task<> backgroundSync(QPointer<Workspace> workspace)
{
    if (workspace)
        co_await workspace->sync(false);
}
} // namespace

// Throws the given refusal when nothing is selected or the selected host's context differs from
// the target's, so a write begun for one account never lands on another.
void Workspace::requireContext(const SavedHost &host, const QString &refusal) const
{
    const auto current = selected();
    if (!current || current->contextID() != host.contextID())
        throw HostError(refusal);
}

// Bumps the generation, replaces the library with the backup's view of the profile, flushes, then
// starts a sync that is not awaited.
void Workspace::libraryFromBackup(const QString &profile)
{
    bumpGeneration();
    setLibrary(LibrarySettings(m_backup->library(profile)));
    m_backup->flush();
    backgroundSync(QPointer<Workspace>(this));
}

// Returns true when the change went to the backup; false, with no backup or no profile for the
// host, tells the caller to write to the host instead. present false removes the item.
bool Workspace::libraryInBackup(LibraryCollection collection, const QString &key, bool present,
                                const std::optional<QString> &value, const SavedHost &host)
{
    if (!m_backup->isAvailable())
        return false;
    const auto profile = m_backup->profile(host);
    if (!profile)
        return false;
    m_backup->setLibraryItem(collection, key, present, value, *profile);
    libraryFromBackup(*profile);
    return true;
}

// Throws before any request is made when no account has been chosen.
QString Workspace::libraryAccount() const
{
    const auto current = account();
    if (!current)
        throw HostError(L("请先连接一次主机"));
    return current->id;
}

// Revisions are remembered under the profile of the current account and host; any failure is
// ignored, and the flush runs even when the backup is unavailable.
void Workspace::rememberRevisions(const std::optional<QList<LibraryRevision>> &revisions, const SavedHost &host)
{
    if (m_backup->isAvailable() && revisions) {
        if (const auto current = account()) {
            try {
                const QString profile = m_backup->rememberProfile(*current, host);
                m_backup->remember(*revisions, profile);
            } catch (...) {
            }
        }
    }
    m_backup->flush();
}

// Order matters: the context check comes first, a second save of the same pin while one is in
// flight returns silently, and the backup is preferred over the host.
QCoro::Task<> Workspace::setPinned(bool pinned, PinKind kind, QString key, SavedHost host)
{
    requireContext(host, L("账号已切换，请重试"));
    // Only pinning a session is counted; unpinning and project pins are not.
    if (pinned && kind == PinKind::session)
        FeatureLedger::shared().increment(QStringLiteral("session_pinned"), 1);
    if (!m_libraryState->beginSavingPin(kind, key))
        co_return;
    QPointer<Workspace> self(this);
    // Releases the in-flight mark on every exit, including throws and the early returns below,
    // provided the workspace still exists.
    auto release = qScopeGuard([self, kind, key] {
        if (self)
            self->m_libraryState->endSavingPin(kind, key);
    });
    const LibraryCollection collection =
        kind == PinKind::project ? LibraryCollection::pinnedProjects : LibraryCollection::pinnedSessions;

    if (libraryInBackup(collection, key, pinned, std::nullopt, host))
        co_return;
    const QJsonObject body{{QStringLiteral("accountId"), libraryAccount()},
                           {QStringLiteral("kind"), pinkind::rawValue(kind)},
                           {QStringLiteral("key"), key},
                           {QStringLiteral("pinned"), pinned}};
    const std::optional<PinResult> result = co_await sendLibraryWrite(host, body);
    // No result means the workspace went away or the host changed during the write, so the local
    // library is left alone.
    if (!result)
        co_return;
    setLibrary(m_libraryState->withPin(kind, key, pinned));
}

QCoro::Task<> Workspace::setMark(std::optional<SessionMark> mark, QString key, SavedHost host)
{
    if (mark)
        FeatureLedger::shared().increment(QStringLiteral("session_marked"), 1);
    // No mark sends JSON null and passes present false to the backup, which removes the entry.
    const std::optional<QString> value = mark ? std::optional(sessionmark::rawValue(*mark)) : std::nullopt;
    QJsonObject body{{QStringLiteral("kind"), QStringLiteral("mark")},
                     {QStringLiteral("key"), key},
                     {QStringLiteral("mark"), value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null)}};
    co_await writeLibraryValue(LibraryCollection::sessionMarks, key, value, host, body);
}

QCoro::Task<> Workspace::setPosition(std::optional<double> position, QString key, SavedHost host)
{
    // Formatted with four decimals, e.g. 1.23456 becomes "1.2346"; nullopt clears the position.
    const std::optional<QString> value =
        position ? std::optional(QString::asprintf("%.4f", *position)) : std::nullopt;
    QJsonObject body{{QStringLiteral("kind"), QStringLiteral("order")},
                     {QStringLiteral("key"), key},
                     {QStringLiteral("position"), value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null)}};
    co_await writeLibraryValue(LibraryCollection::sessionOrder, key, value, host, body);
}

QCoro::Task<> Workspace::writeLibraryValue(LibraryCollection collection, QString key, std::optional<QString> value,
                                           SavedHost host, QJsonObject body)
{
    requireContext(host, L("账号已切换，请重试"));
    // Hosts that do not support library values are refused before the backup or the network is
    // touched.
    if (!m_libraryState->valuesSupported())
        throw HostError(L("请先更新电脑上的 Razedu CLI"));
    if (libraryInBackup(collection, key, value.has_value(), value, host))
        co_return;
    // The account ID is looked up here, so a missing account throws before the PUT.
    body.insert(QStringLiteral("accountId"), libraryAccount());
    const std::optional<PinResult> result = co_await sendLibraryWrite(host, body);
    if (!result)
        co_return;
    // A reply without revisions applies an empty list.
    setLibrary(m_libraryState->withRevisions(result->revisions.value_or(QList<LibraryRevision>())));
}

// putLibrary errors propagate to the caller; the host version is captured before the await so a
// switch made meanwhile can be detected.
QCoro::Task<std::optional<PinResult>> Workspace::sendLibraryWrite(SavedHost host, QJsonObject body)
{
    QPointer<Workspace> self(this);
    const int version = m_hostVersion;
    PinResult result = co_await putLibrary(HostClient(host.pairing, m_relay), body);
    if (!self)
        co_return std::nullopt;
    // Revisions are remembered even after a host switch, since they describe the host that was
    // written, but the result is then withheld so it is not applied to another host's library.
    rememberRevisions(result.revisions, host);
    if (m_hostVersion != version)
        co_return std::nullopt;
    bumpGeneration();
    co_return result;
}

QCoro::Task<> Workspace::organize(LibraryChoice choice, std::optional<QString> title, SavedHost host)
{
    const auto current = account();
    const auto chosen = selected();
    if (!chosen || chosen->contextID() != host.contextID() || !current)
        throw HostError(L("请先连接此主机"));
    const int version = m_hostVersion;
    QJsonObject body{{QStringLiteral("accountId"), current->id},
                     {QStringLiteral("key"), choice.key},
                     {QStringLiteral("action"), LibraryChoice::rawValue(choice.action)}};
    if (title)
        body.insert(QStringLiteral("title"), *title);
    QPointer<Workspace> self(this);
    const bool ok = co_await putOrganize(HostClient(host.pairing, m_relay), body);
    if (!ok)
        throw HostError(L("主机未确认操作，请刷新后重试"));
    // After a switch or the workspace's destruction the host has stored the action, yet this
    // returns without syncing.
    if (self && m_hostVersion == version)
        co_await sync(true);
}

// Sends one request per conversation in order, collecting successes and per-conversation failure
// messages.
QCoro::Task<BatchSessionResult> Workspace::organizeBatch(QList<Conversation> sessions, LibraryChoice::Action action,
                                                         SavedHost host, QString accountID,
                                                         std::function<void(int)> progress,
                                                         std::shared_ptr<CancelToken> cancel)
{
    // A cancelled batch lets the request in flight finish and stops before the next one.
    auto cancelled = [&cancel] { return cancel && cancel->cancelled(); };
    const int version = m_hostVersion;
    const HostClient client(host.pairing, m_relay);
    BatchSessionResult result;
    QPointer<Workspace> self(this);
    // True only while the same workspace, host context, account and host version are still
    // current.
    auto selectionHolds = [&] {
        const auto current = self ? self->selected() : std::nullopt;
        const auto chosen = self ? self->account() : std::nullopt;
        return self && current && current->contextID() == host.contextID() && chosen && chosen->id == accountID &&
               self->m_hostVersion == version;
    };
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const Conversation &conversation = sessions[i];
        std::optional<QString> stop;
        // Each stop reason marks the current and every remaining conversation with that reason.
        // Only archive and delete actions proceed, and a conversation belonging to another account
        // stops the rest.
        if (!self || cancelled())
            stop = L("操作已停止，此会话尚未处理。");
        else if (!selectionHolds())
            stop = L("账号已切换，此会话尚未处理。");
        else if ((action != LibraryChoice::Action::archive && action != LibraryChoice::Action::deleteSession) ||
                 conversation.accountId != accountID)
            stop = L("会话账号不匹配，请重新选择。");
        if (stop) {
            for (qsizetype rest = i; rest < sessions.size(); ++rest)
                result.failures.insert(sessions[rest].id, *stop);
            break;
        }
        std::exception_ptr failure;
        bool ok = false;
        try {
            const QJsonObject body{{QStringLiteral("accountId"), accountID},
                                   {QStringLiteral("key"), conversation.id},
                                   {QStringLiteral("action"), LibraryChoice::rawValue(action)}};
            ok = co_await putOrganize(client, body);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            result.failures.insert(conversation.id, errorDescription(failure));
            // A transport failure marks the rest as interrupted, reports progress including the
            // failed one, and returns without the final sync; any other error moves on to the next
            // conversation.
            if (errortext::isTransport(failure)) {
                for (qsizetype rest = i + 1; rest < sessions.size(); ++rest)
                    result.failures.insert(sessions[rest].id, L("连接已中断，此会话尚未处理。"));
                if (progress)
                    progress(int(i + 1));
                co_return result;
            }
        } else if (ok) {
            result.succeeded.insert(conversation.id);
            // A deleted conversation also loses its cached transcript.
            if (action == LibraryChoice::Action::deleteSession)
                LocalRecords::remove(TranscriptDiskCache::group, client.cacheKey(conversation));
        } else {
            result.failures.insert(conversation.id, L("主机未确认操作，请刷新后重试"));
        }
        // Progress is the count handled so far, e.g. 3 after the third conversation.
        if (progress)
            progress(int(i + 1));
    }
    // Runs even after an account-mismatch stop, as long as the batch was not cancelled and the
    // selection still holds.
    if (!cancelled() && selectionHolds())
        co_await sync(true);
    co_return result;
}

QCoro::Task<QString> Workspace::addProject(SavedHost host, QString directory, std::optional<QString> newFolder)
{
    const int version = m_hostVersion;
    QPointer<Workspace> self(this);
    // Reads the host first to confirm which account owns the new project.
    HostInfo fetched = co_await hostcalls::bootstrap(HostClient(host.pairing, m_relay));
    if (!self)
        throw CancellationError();
    // The account ID set for the host's CLI wins over the host's current one; the owner must be
    // listed by the host and not be a demo account.
    const std::optional<QString> accountID = host.cliAccountID ? host.cliAccountID : fetched.currentAccountId;
    if (!accountID)
        throw HostError(L("账号已切换，请重试"));
    std::optional<Account> owner;
    for (const Account &listed : fetched.accounts.value_or(QList<Account>()))
        if (listed.id == *accountID && !listed.demo) {
            owner = listed;
            break;
        }
    if (!owner || m_hostVersion != version)
        throw HostError(L("账号已切换，请重试"));
    QJsonObject body{{QStringLiteral("accountId"), *accountID}, {QStringLiteral("directory"), directory}};
    if (newFolder)
        body.insert(QStringLiteral("newFolder"), *newFolder);
    const QStringList path{QStringLiteral("library")};
    const AddedProject added =
        co_await HostClient(host.pairing, m_relay).fetch<AddedProject>(path, QStringLiteral("POST"), Query(), body);
    // The host has already stored the project, so the error says so instead of reporting a
    // failure.
    if (!self || m_hostVersion != version)
        throw HostError(L("项目已添加到所选主机"));
    // If another host is selected, a book with the same hosts but this one selected is activated
    // with the freshly fetched info.
    if (const auto current = selected(); !current || current->id() != host.id()) {
        HostBook book;
        book.hosts = m_book.hosts;
        book.selected = host.id();
        activate(book, fetched, false);
    }
    bumpGeneration();
    setLibrary(m_libraryState->withProject(added.path));
    QSet<QString> removed = removedProjects();
    // A project added again is taken out of the removed set so it shows.
    removed.remove(added.path);
    setRemovedProjects(std::move(removed));
    if (m_backup->isAvailable()) {
        try {
            const QString profile = m_backup->rememberProfile(*owner, host);
            m_backup->setLibraryItem(LibraryCollection::projects, added.path, true, std::nullopt, profile);
            m_backup->flush();
        } catch (...) {
        }
    }
    // Marked last, after the library and the backup already hold the path.
    m_libraryState->setRecentlyAddedProject(added.path);
    co_return added.path;
}
