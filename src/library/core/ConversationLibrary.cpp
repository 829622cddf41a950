// The library's writes (pins, marks, positions), organising actions, adding
// projects, and what it derives from the session lists (projects, members).

#include "library/core/ConversationLibrary.h"

#include "diagnostics/FeatureLedger.h"
#include "model/ErrorDescription.h"
#include "model/HostError.h"
#include "platform/CancelToken.h"
#include "platform/CancellationError.h"
#include "platform/JsonReader.h"
#include "storage/LocalRecords.h"
#include "storage/TranscriptDiskCache.h"
#include "text/Localization.h"
#include "workspace/ErrorText.h"
#include "workspace/LibraryState.h"
#include "workspace/Workspace.h"

#include <QPointer>
#include <QScopeGuard>
#include <algorithm>

namespace {
// The one-field {"ok": Bool} reply of organising writes.
struct OkReply
{
    bool ok = false;
    // A missing "ok" field reads as false, so a malformed reply counts as not done.
    static OkReply fromJson(const JsonReader &json) { return OkReply{json.defaulted<bool>("ok", false)}; }
};

// Used by both pin writes and value writes. It PUTs the body to the library path and turns ok ==
// false into a HostError, so callers only ever get confirmed results.
QCoro::Task<PinResult> putLibrary(HostClient client, QJsonObject body)
{
    const QStringList path{QStringLiteral("library")};
    PinResult result =
        co_await client.fetch<PinResult>(path, QStringLiteral("PUT"), Query(), std::move(body));
    // A refusal is not a success: the host did not store the change.
    if (!result.ok)
        throw HostError(L("主机未确认操作，请刷新后重试"));
    co_return result;
}

// Unlike putLibrary, this returns ok instead of throwing, so organize and organizeBatch each
// decide how to report a refusal.
QCoro::Task<bool> putOrganize(HostClient client, QJsonObject body)
{
    const QStringList path{QStringLiteral("library")};
    const auto reply = co_await client.fetch<OkReply>(path, QStringLiteral("PUT"), Query(), std::move(body));
    co_return reply.ok;
}

QCoro::Task<> backgroundSync(QPointer<Workspace> workspace)
{
    // libraryFromBackup starts this without awaiting it, so a backup write returns before the sync
    // ends; the QPointer skips the sync if the workspace is gone.
    if (workspace)
        co_await workspace->sync(false);
}

void sortMembers(QList<Conversation> &members)
{
    // Sorts oldest first by comparing the updatedAt strings as text. Missing dates count as empty
    // strings and so come first, and stable_sort keeps list order among ties.
    std::stable_sort(members.begin(), members.end(), [](const Conversation &a, const Conversation &b) {
        return a.updatedAt.value_or(QString()) < b.updatedAt.value_or(QString());
    });
}
} // namespace

ConversationLibrary::ConversationLibrary(Workspace &workspace, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_state(workspace.libraryState())
{}

ConversationLibrary::~ConversationLibrary() = default;

const LibraryState &ConversationLibrary::state() const
{
    return m_state;
}

const LibrarySettings &ConversationLibrary::settings() const
{
    return m_state.settings();
}

bool ConversationLibrary::valuesSupported() const
{
    return m_state.valuesSupported();
}

const std::optional<QString> &ConversationLibrary::recentlyAddedProject() const
{
    return m_state.recentlyAddedProject();
}

const QSet<QString> &ConversationLibrary::savingPins() const
{
    return m_state.savingPins();
}

bool ConversationLibrary::isSavingPin(PinKind kind, const QString &key) const
{
    return m_state.isSavingPin(kind, key);
}

// --- Projects and sub-task members ------------------------------------------

QList<ProjectGroup> ConversationLibrary::projects()
{
    const int version = m_workspace.catalogVersion();
    // Groups and hints are rebuilt only when catalogVersion changes. Hints are computed from named
    // groups only, leaving out the ungrouped one.
    if (!m_projectsCache || m_projectsCache->version != version) {
        QList<ProjectGroup> kept =
            ProjectGroup::listed(m_workspace.sessions(), m_state.settings(), m_workspace.removedProjects());
        QList<ProjectGroup> named;
        for (const ProjectGroup &group : std::as_const(kept))
            if (!group.isUngrouped())
                named.append(group);
        m_projectsCache = ProjectsCache{version, std::move(kept), ProjectGroup::directoryHints(named)};
    }
    return m_projectsCache->projects;
}

QHash<QString, QString> ConversationLibrary::projectDirectoryHints()
{
    // Called for its side effect: it makes m_projectsCache current for this catalog version before
    // it is read.
    projects();
    return m_projectsCache->hints;
}

QList<Conversation> ConversationLibrary::members(const QString &parentID, const QList<Conversation> &list)
{
    // Collects direct children only. Unlike nested, it ignores expansion and does not require the
    // parent to be in list.
    QList<Conversation> found;
    for (const Conversation &conversation : list)
        if (conversation.parentId == parentID)
            found.append(conversation);
    sortMembers(found);
    return found;
}

QHash<QString, int> ConversationLibrary::memberCounts(const QList<Conversation> &list)
{
    QHash<QString, int> counts;
    // Counts children by parent id even when the parent is not in list.
    for (const Conversation &conversation : list)
        if (conversation.parentId)
            counts[*conversation.parentId] += 1;
    return counts;
}

bool ConversationLibrary::isMember(const Conversation &conversation, const QList<Conversation> &list)
{
    // A conversation is a member only when its parent is in the same list; one whose parent is
    // filtered out shows as a top-level row.
    if (!conversation.parentId)
        return false;
    return std::any_of(list.begin(), list.end(),
                       [&](const Conversation &other) { return other.id == *conversation.parentId; });
}

QList<Conversation> ConversationLibrary::nested(const QList<Conversation> &list) const
{
    return nested(list, m_expandedParents);
}

QList<Conversation> ConversationLibrary::nested(const QList<Conversation> &list, const QSet<QString> &expandedParents)
{
    // ids lets a child whose parent is missing from list be treated as a root instead of
    // vanishing.
    QSet<QString> ids;
    for (const Conversation &conversation : list)
        ids.insert(conversation.id);
    QHash<QString, QList<Conversation>> byParent;
    for (const Conversation &conversation : list)
        if (conversation.parentId && ids.contains(*conversation.parentId))
            byParent[*conversation.parentId].append(conversation);
    for (QList<Conversation> &members : byParent)
        sortMembers(members);

    QList<Conversation> result;
    result.reserve(list.size());
    // Depth-first: each row is followed by its members when it is expanded. Rows at depth 4 are
    // still appended but never opened, so at most five levels show.
    std::function<void(const Conversation &, int)> visit = [&](const Conversation &conversation, int depth) {
        result.append(conversation);
        if (depth > 3 || !expandedParents.contains(conversation.id))
            return;
        for (const Conversation &member : byParent.value(conversation.id))
            visit(member, depth + 1);
    };
    // Members of a collapsed parent are left out, so the result can be shorter than list.
    for (const Conversation &conversation : list)
        if (!conversation.parentId || !ids.contains(*conversation.parentId))
            visit(conversation, 0);
    return result;
}

void ConversationLibrary::toggleMembers(const QString &parentID)
{
    // QSet::remove returns whether the id was there, so one call both tests and removes; an id
    // that was absent gets inserted.
    if (!m_expandedParents.remove(parentID))
        m_expandedParents.insert(parentID);
    emit expandedParentsChanged();
}

// --- Writes -----------------------------------------------------------------

void ConversationLibrary::requireContext(const SavedHost &host, const QString &refusal) const
{
    const auto current = m_workspace.selected();
    // Refuses the write when the selected host's context is not the one the action was started
    // for, for example after an account switch.
    if (!current || current->contextID() != host.contextID())
        throw HostError(refusal);
}

void ConversationLibrary::libraryFromBackup(const QString &profile)
{
    PreferencesBackup &backup = m_workspace.backup();
    m_workspace.bumpGeneration();
    m_workspace.setLibrary(LibrarySettings(backup.library(profile)));
    backup.flush();
    backgroundSync(QPointer<Workspace>(&m_workspace));
}

// Returns true when the backup took the change, and the caller then skips the host. It returns
// false when there is no backup or no profile for host, and the caller writes to the host instead.
bool ConversationLibrary::libraryInBackup(LibraryCollection collection, const QString &key, bool present,
                                          const std::optional<QString> &value, const SavedHost &host)
{
    PreferencesBackup &backup = m_workspace.backup();
    if (!backup.isAvailable())
        return false;
    const auto profile = backup.profile(host);
    if (!profile)
        return false;
    backup.setLibraryItem(collection, key, present, value, *profile);
    libraryFromBackup(*profile);
    return true;
}

QString ConversationLibrary::libraryAccount() const
{
    const auto current = m_workspace.account();
    // Throws instead of returning an empty id, so the write stops before any body is sent.
    if (!current)
        throw HostError(L("请先连接一次主机"));
    return current->id;
}

void ConversationLibrary::rememberRevisions(const std::optional<QList<LibraryRevision>> &revisions,
                                            const SavedHost &host)
{
    PreferencesBackup &backup = m_workspace.backup();
    // Remembering is best effort: any exception from rememberProfile or remember is swallowed, and
    // flush runs even when nothing was remembered.
    if (backup.isAvailable() && revisions) {
        if (const auto current = m_workspace.account()) {
            try {
                const QString profile = backup.rememberProfile(*current, host);
                backup.remember(*revisions, profile);
            } catch (...) {
            }
        }
    }
    backup.flush();
}

QCoro::Task<> ConversationLibrary::setPinned(bool pinned, PinKind kind, QString key, SavedHost host)
{
    requireContext(host, L("账号已切换，请重试"));
    // The counter goes up even when the save is then skipped or fails.
    if (pinned && kind == PinKind::session)
        FeatureLedger::shared().increment(QStringLiteral("session_pinned"), 1);
    // When beginSavingPin refuses, the call returns before the guard exists, so endSavingPin only
    // ever follows a begin that succeeded.
    if (!m_state.beginSavingPin(kind, key))
        co_return;
    QPointer<ConversationLibrary> self(this);
    // The guard runs on every exit, including throws from libraryAccount or the request; the
    // QPointer skips it if the library was destroyed meanwhile.
    auto release = qScopeGuard([self, kind, key] {
        if (self)
            self->m_state.endSavingPin(kind, key);
    });
    const LibraryCollection collection =
        kind == PinKind::project ? LibraryCollection::pinnedProjects : LibraryCollection::pinnedSessions;

    // With a backup profile, the backup is the store and the host is not contacted.
    if (libraryInBackup(collection, key, pinned, std::nullopt, host))
        co_return;
    const QJsonObject body{{QStringLiteral("accountId"), libraryAccount()},
                           {QStringLiteral("kind"), pinkind::rawValue(kind)},
                           {QStringLiteral("key"), key},
                           {QStringLiteral("pinned"), pinned}};
    const std::optional<PinResult> result = co_await sendLibraryWrite(host, body);
    // nullopt means the library went away or the host changed during the request, so settings are
    // left as they are.
    if (!result)
        co_return;
    m_workspace.setLibrary(m_state.withPin(kind, key, pinned));
}

QCoro::Task<> ConversationLibrary::setMark(std::optional<SessionMark> mark, QString key, SavedHost host)
{
    if (mark)
        FeatureLedger::shared().increment(QStringLiteral("session_marked"), 1);
    // No mark sends a JSON null for "mark", which clears the stored value.
    const std::optional<QString> value = mark ? std::optional(sessionmark::rawValue(*mark)) : std::nullopt;
    QJsonObject body{{QStringLiteral("kind"), QStringLiteral("mark")},
                     {QStringLiteral("key"), key},
                     {QStringLiteral("mark"), value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null)}};
    co_await writeLibraryValue(LibraryCollection::sessionMarks, key, value, host, body);
}

QCoro::Task<> ConversationLibrary::setPosition(std::optional<double> position, QString key, SavedHost host)
{
    // Positions are sent as text with four decimals, so 1.5 becomes "1.5000"; nullopt clears the
    // position.
    const std::optional<QString> value =
        position ? std::optional(QString::asprintf("%.4f", *position)) : std::nullopt;
    QJsonObject body{{QStringLiteral("kind"), QStringLiteral("order")},
                     {QStringLiteral("key"), key},
                     {QStringLiteral("position"), value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null)}};
    co_await writeLibraryValue(LibraryCollection::sessionOrder, key, value, host, body);
}

QCoro::Task<> ConversationLibrary::writeLibraryValue(LibraryCollection collection, QString key,
                                                     std::optional<QString> value, SavedHost host,
                                                     QJsonObject body)
{
    requireContext(host, L("账号已切换，请重试"));
    // Marks and positions need host support; pins skip this check.
    if (!m_state.valuesSupported())
        throw HostError(L("请先更新电脑上的 Razedu CLI"));
    if (libraryInBackup(collection, key, value.has_value(), value, host))
        co_return;
    // accountId is added here, so setMark and setPosition build only their own fields.
    body.insert(QStringLiteral("accountId"), libraryAccount());
    const std::optional<PinResult> result = co_await sendLibraryWrite(host, body);
    if (!result)
        co_return;
    m_workspace.setLibrary(m_state.withRevisions(result->revisions.value_or(QList<LibraryRevision>())));
}

QCoro::Task<std::optional<PinResult>> ConversationLibrary::sendLibraryWrite(SavedHost host, QJsonObject body)
{
    QPointer<ConversationLibrary> self(this);
    // hostVersion is captured before the request. If it changed by the time the reply comes, the
    // revisions are still remembered in the backup, but the result is dropped so that no settings
    // are applied for another host.
    const int version = m_workspace.hostVersion();
    PinResult result = co_await putLibrary(m_workspace.clientFor(host.pairing), body);
    if (!self)
        co_return std::nullopt;
    rememberRevisions(result.revisions, host);
    if (m_workspace.hostVersion() != version)
        co_return std::nullopt;
    m_workspace.bumpGeneration();
    co_return result;
}

QCoro::Task<> ConversationLibrary::organize(LibraryChoice choice, std::optional<QString> title,
                                            SavedHost host)
{
    const auto current = m_workspace.account();
    const auto chosen = m_workspace.selected();
    if (!chosen || chosen->contextID() != host.contextID() || !current)
        throw HostError(L("请先连接此主机"));
    const int version = m_workspace.hostVersion();
    QJsonObject body{{QStringLiteral("accountId"), current->id},
                     {QStringLiteral("key"), choice.key},
                     {QStringLiteral("action"), LibraryChoice::rawValue(choice.action)}};
    if (title)
        body.insert(QStringLiteral("title"), *title);
    QPointer<ConversationLibrary> self(this);
    // A refusal throws even if the library is gone. The sync after success runs only when the
    // library still exists and the host is unchanged.
    const bool ok = co_await putOrganize(m_workspace.clientFor(host.pairing), body);
    if (!ok)
        throw HostError(L("主机未确认操作，请刷新后重试"));
    if (self && m_workspace.hostVersion() == version)
        co_await m_workspace.sync(true);
}

QCoro::Task<BatchSessionResult> ConversationLibrary::organizeBatch(QList<Conversation> sessions,
                                                                   LibraryChoice::Action action,
                                                                   SavedHost host, QString accountID,
                                                                   std::function<void(int)> progress,
                                                                   std::shared_ptr<CancelToken> cancel)
{
    // A cancelled batch lets the request in flight finish and stops before the next one.
    auto cancelled = [&cancel] { return cancel && cancel->cancelled(); };
    const int version = m_workspace.hostVersion();
    const HostClient client = m_workspace.clientFor(host.pairing);
    BatchSessionResult result;
    QPointer<ConversationLibrary> self(this);
    // Before each item, this checks again that the library exists, the same host context and
    // account are selected, and hostVersion is unchanged.
    auto selectionHolds = [&] {
        if (!self)
            return false;
        const auto current = m_workspace.selected();
        const auto chosen = m_workspace.account();
        return current && current->contextID() == host.contextID() && chosen && chosen->id == accountID &&
               m_workspace.hostVersion() == version;
    };
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        const Conversation &conversation = sessions[i];
        // The first reason to stop marks this session and every later one as failed with that
        // text, so every session sent gets an entry. An action other than archive or delete, or a
        // session of another account, also stops the run.
        std::optional<QString> stop;
        if (!self || cancelled())
            stop = L("操作已停止，此会话尚未处理。");
        else if (!selectionHolds())
            stop = L("账号已切换，此会话尚未处理。");
        else if ((action != LibraryChoice::Action::archive &&
                  action != LibraryChoice::Action::deleteSession) ||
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
            // A transport failure ends the run at once: later sessions are marked as not
            // processed, progress reports this item, and no sync follows. Any other error fails
            // only this session, and the loop goes on.
            if (errortext::isTransport(failure)) {
                for (qsizetype rest = i + 1; rest < sessions.size(); ++rest)
                    result.failures.insert(sessions[rest].id, L("连接已中断，此会话尚未处理。"));
                if (progress)
                    progress(int(i + 1));
                co_return result;
            }
        } else if (ok) {
            result.succeeded.insert(conversation.id);
            // A deleted session's cached transcript is removed from local records under the
            // client's cache key for it.
            if (action == LibraryChoice::Action::deleteSession)
                LocalRecords::remove(TranscriptDiskCache::group, client.cacheKey(conversation));
        } else {
            result.failures.insert(conversation.id, L("主机未确认操作，请刷新后重试"));
        }
        // progress gets the number processed so far, counting from 1; it reports 3 after the third
        // session.
        if (progress)
            progress(int(i + 1));
    }
    // The closing sync runs only when the run was not cancelled and the selection still holds. An
    // early stop for an account mismatch still syncs.
    if (!cancelled() && selectionHolds())
        co_await m_workspace.sync(true);
    co_return result;
}

QCoro::Task<QString> ConversationLibrary::addProject(SavedHost host, QString directory,
                                                     std::optional<QString> newFolder)
{
    const int version = m_workspace.hostVersion();
    QPointer<ConversationLibrary> self(this);
    // Bootstraps the host first, so the account check below uses the account list the host returns
    // now.
    HostInfo fetched = co_await m_workspace.clientFor(host.pairing).bootstrap();
    if (!self)
        throw CancellationError();
    // The host's saved CLI account takes precedence over the account the host reports as current.
    const std::optional<QString> accountID = host.cliAccountID ? host.cliAccountID : fetched.currentAccountId;
    if (!accountID)
        throw HostError(L("账号已切换，请重试"));
    std::optional<Account> owner;
    // Demo accounts are skipped. No matching account, or a host change during the bootstrap,
    // refuses the add before anything is posted.
    for (const Account &listed : fetched.accounts.value_or(QList<Account>()))
        if (listed.id == *accountID && !listed.demo) {
            owner = listed;
            break;
        }
    if (!owner || m_workspace.hostVersion() != version)
        throw HostError(L("账号已切换，请重试"));
    QJsonObject body{{QStringLiteral("accountId"), *accountID}, {QStringLiteral("directory"), directory}};
    if (newFolder)
        body.insert(QStringLiteral("newFolder"), *newFolder);
    const QStringList path{QStringLiteral("library")};
    const AddedProject added = co_await m_workspace.clientFor(host.pairing)
                                   .fetch<AddedProject>(path, QStringLiteral("POST"), Query(), body);
    // The POST has already succeeded here. If the library went away or the host changed, the
    // thrown text says the project was added to the chosen host rather than returning quietly.
    if (!self || m_workspace.hostVersion() != version)
        throw HostError(L("项目已添加到所选主机"));
    // When another host is selected, the fetched info selects this one.
    if (const auto current = m_workspace.selected(); !current || current->id() != host.id())
        m_workspace.selectFetched(host, std::move(fetched));
    m_workspace.bumpGeneration();
    m_workspace.setLibrary(m_state.withProject(added.path));
    // The added path is taken out of removedProjects, so a project that was removed earlier shows
    // again.
    QSet<QString> removed = m_workspace.removedProjects();
    removed.remove(added.path);
    m_workspace.setRemovedProjects(std::move(removed));
    PreferencesBackup &backup = m_workspace.backup();
    // Backup recording is best effort: a failure is swallowed because the host has already stored
    // the project.
    if (backup.isAvailable()) {
        try {
            const QString profile = backup.rememberProfile(*owner, host);
            backup.setLibraryItem(LibraryCollection::projects, added.path, true, std::nullopt, profile);
            backup.flush();
        } catch (...) {
        }
    }
    // Set last, after the settings include the project; the path is also returned to the caller.
    m_state.setRecentlyAddedProject(added.path);
    co_return added.path;
}
