// Host information refresh and the session list sync.

#include "model/HostError.h"
#include "platform/Clock.h"
#include "platform/JsonReader.h"
#include "text/Localization.h"
#include "workspace/AvatarReconciler.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/Workspace.h"
#include "workspace/detail/Captured.h"
#include "workspace/Completion.h"
#include "workspace/detail/HostCalls.h"
#include "workspace/detail/IndexDecoding.h"
#include "workspace/detail/OfflineIndex.h"

#include <QJsonArray>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {
// Carries the background decode back to the main thread. The digest is always set, and exactly one
// outcome holds: same with nothing decoded, an error, or a decoded index.
struct Decoded
{
    std::optional<SessionIndex> index;
    QByteArray digest;
    bool same = false; // the held reply: nothing decoded
    std::exception_ptr error;
};

// Off the main thread: decode the reply, unless it is the one whose digest
// is `held`, and keep an offline copy of a decoded body under the size
// limit. Touches no workspace state.
Decoded decodeAndKeep(const QByteArray &body, const QByteArray &held, const QString &recordID, const QDateTime &now,
                      const std::optional<QString> &etag)
{
    Decoded decoded;
    decoded.digest = bodyDigest(body);
    // With no held digest the reply is always decoded.
    decoded.same = !held.isEmpty() && decoded.digest == held;
    if (decoded.same)
        return decoded;
    try {
        decoded.index = decodeSessionIndex(body);
    } catch (...) {
        decoded.error = std::current_exception();
        return decoded;
    }
    // A body that failed to decode never replaces the stored offline copy. Bodies of
    // offlineCopyLimit bytes or more are not stored at all.
    if (body.size() < Workspace::offlineCopyLimit)
        offlineindex::save(recordID, body, now, etag);
    return decoded;
}

// Entries are matched on id alone, so an entry whose address or names were edited still counts as
// the same one.
bool sameHostEntry(const SavedHost &a, const SavedHost &b)
{
    return a.id() == b.id();
}
} // namespace

// Fetches host information for the selected host, reconciles each listed account's avatar, then
// brings the host's book entry in line with what the host reports. m_hostVersion is captured
// first. If activate bumps it meanwhile, the fetched info and any book change are dropped so they
// cannot land on another book.
QCoro::Task<> Workspace::refreshInfo()
{
    const auto current = selected();
    if (!current)
        co_return;
    const int version = m_hostVersion;
    const SavedHost host = *current;
    QPointer<Workspace> self(this);
    HostInfo fetched = co_await hostcalls::bootstrap(HostClient(host.pairing, m_relay));
    if (!self || m_hostVersion != version)
        co_return;
    const QDateTime now = Clock::shared().now();
    setInfo(std::move(fetched));
    assign(m_reachableAt, std::optional(now), &Workspace::reachableAtChanged);
    m_infoDate = now;

    // Avatars are reconciled one account at a time. The loop stops if there is no reconciler and
    // returns if the workspace is destroyed between awaits.
    for (const Account &listed : accounts()) {
        if (!m_avatarReconciler)
            break;
        try {
            co_await m_avatarReconciler->reconcile(listed, host.pairing);
        } catch (...) {
            // One account's avatar does not hold up the others.
        }
        if (!self)
            co_return;
    }
    if (m_hostVersion != version)
        co_return;

    const QList<Account> listed = accounts();
    qsizetype entry = -1;
    // Finds the first entry with the host's id. entry stays -1 when the host has left the book
    // meanwhile, and then the book is not rewritten.
    for (qsizetype i = 0; i < m_book.hosts.size() && entry < 0; ++i)
        if (sameHostEntry(m_book.hosts.at(i), host))
            entry = i;
    // The bound CLI account counts as gone when one is set but the host no longer lists an account
    // with that id.
    const bool boundGone =
        host.cliAccountID && std::none_of(listed.begin(), listed.end(), [&](const Account &account) {
            return account.id == *host.cliAccountID;
        });
    // The binding is cleared and the edited book is activated. That resets the lists and reloads
    // the offline index, because the account the entry stood for no longer exists.
    if (boundGone && entry >= 0) {
        HostBook copy = m_book;
        SavedHost &changed = copy.hosts[entry];
        changed.cliAccountID.reset();
        std::optional<QString> identity;
        if (m_info->accounts)
            for (const Account &account : *m_info->accounts)
                if (account.id == m_info->currentAccountId)
                    identity = account.email;
        // The identity falls back from the email of the host's current account to the host name.
        // The computer name keeps its old value when the host reports no name.
        changed.identity = identity ? identity : m_info->hostName;
        changed.computerName = m_info->hostName ? m_info->hostName : changed.computerName;
        activate(copy, m_info, false);
        co_return;
    }

    // For example, with no email on the current account and a hostName of "studio", identity
    // becomes "studio". The book changes only if identity or computer name differ from the saved
    // entry.
    const auto current2 = account();
    const std::optional<QString> identity = current2 && current2->email ? current2->email : m_info->hostName;
    const std::optional<QString> computerName = m_info->hostName ? m_info->hostName : host.computerName;
    if (identity == host.identity && computerName == host.computerName)
        co_return;
    if (entry < 0)
        co_return;
    HostBook copy = m_book;
    SavedHost &changed = copy.hosts[entry];
    changed.identity = identity;
    changed.computerName = computerName;
    // Saved and recorded in the backup as activate would do, but assigned directly. The session
    // lists, generation and index stay untouched.
    copy.save();
    if (m_backup->isAvailable()) {
        try {
            m_backup->recordBook(m_book, copy, false);
        } catch (...) {
        }
    }
    m_backup->flush();
    assign(m_book, copy, &Workspace::bookChanged);
}

// A non-authoritative call joins a pass already running for the current generation. An
// authoritative call, or one whose running pass is from an older generation, bumps the generation,
// which makes any older pass stale. m_activeSync is cleared only if it still belongs to this
// attempt.
QCoro::Task<> Workspace::sync(bool authoritative)
{
    if (!selected())
        co_return;
    QPointer<Workspace> self(this);
    if (!authoritative && m_activeSync && m_activeSync->generation == m_generation) {
        co_await waitFor(m_activeSync->done);
        co_return;
    }
    bumpGeneration();
    const int attempt = m_generation;
    auto done = std::make_shared<Completion>();
    m_activeSync = ActiveSync{attempt, done};
    // The task is not awaited here; waiting goes through done, which runSync finishes whether or
    // not the pass threw.
    runSync(attempt, done);
    co_await waitFor(done);
    if (self && m_activeSync && m_activeSync->generation == attempt)
        m_activeSync.reset();
}

QCoro::Task<> Workspace::runSync(int attempt, std::shared_ptr<Completion> done)
{
    try {
        co_await performSync(attempt);
    } catch (...) {
        // A pass reports through the sync feedback, never to its callers.
    }
    done->finish();
}

// A stale attempt's failure is dropped so it cannot mark the current host unreachable.
void Workspace::syncFailed(int attempt, const std::exception_ptr &error)
{
    if (stale(attempt))
        return;
    assign(m_reachableAt, std::optional<QDateTime>(), &Workspace::reachableAtChanged);
    m_syncFeedback->failed(error);
}

// Runs one pass: refresh info if needed, request the sessions list with the last revision as ETag,
// decode off the main thread, then apply. After each await the pass first returns if the workspace
// is gone and then checks its attempt, so a pass overtaken by activate or a newer sync changes
// nothing.
QCoro::Task<> Workspace::performSync(int attempt)
{
    const auto current = selected();
    if (!current)
        co_return;
    const SavedHost host = *current;
    const HostClient client(host.pairing, m_relay);
    QPointer<Workspace> self(this);
    m_syncFeedback->begin();

    // With info fetched 90 s ago and an infoMaxAge of 60, info is fetched again first. A failure
    // there ends the pass as a sync failure.
    if (!m_info || m_infoDate.secsTo(Clock::shared().now()) > infoMaxAge) {
        const std::exception_ptr failure = (co_await captured(refreshInfo())).error;
        if (!self)
            co_return;
        if (failure) {
            syncFailed(attempt, failure);
            co_return;
        }
    }
    if (stale(attempt))
        co_return;

    const auto current2 = account();
    // With no account there is nothing to list, so the pass ends as finished rather than failed.
    if (!current2 || !selected()) {
        m_syncFeedback->finish();
        co_return;
    }
    const QString accountID = current2->id;
    const std::optional<QString> engine = current2->engine;

    HostRequestOptions options;
    options.query = {{QStringLiteral("account"), accountID},
                     {QStringLiteral("activity"), QStringLiteral("1")},
                     {QStringLiteral("includeArchived"), QStringLiteral("1")}};
    // The revision from the last decoded or offline-restored index is sent so the host can answer
    // 304.
    if (m_indexRevision)
        options.etag = m_indexRevision->toUtf8();
    const QStringList path{QStringLiteral("sessions")};
    Captured<HostReply> answered = co_await captured(client.request(path, options));
    if (!self)
        co_return;
    if (answered.error) {
        syncFailed(attempt, answered.error);
        co_return;
    }
    const HostReply reply = std::move(*answered.value);
    if (stale(attempt))
        co_return;

    const QDateTime now = Clock::shared().now();
    // reachableAt moves forward only once it is more than reachableStep seconds old, which limits
    // change signals on frequent passes.
    if (!m_reachableAt || m_reachableAt->secsTo(now) > reachableStep)
        assign(m_reachableAt, std::optional(now), &Workspace::reachableAtChanged);

    SessionIndex index;
    QByteArray digest;
    // On a 304 with a held index, an existing sync date means the list is already shown and
    // nothing is applied. Without one, for example after the offline copy was restored at start,
    // the held index is applied so the first sync date gets set.
    if (reply.status == 304 && m_lastIndex) {
        if (m_syncDate) {
            m_syncFeedback->finish();
            co_return;
        }
        index = *m_lastIndex;
        digest = m_lastDigest;
    } else {
        std::optional<QString> etag;
        if (const auto header = reply.header("ETag"))
            etag = QString::fromUtf8(*header);
        const QString recordID = client.localScope() + QLatin1Char(':') + host.contextID();
        // The very reply we hold is not decoded again; its offline copy is
        // renewed all the same.
        const QByteArray held = m_lastIndex ? m_lastDigest : QByteArray();
        const Decoded decoded =
            co_await QtConcurrent::run(m_indexFiles.get(), decodeAndKeep, reply.body, held, recordID, now, etag);
        if (!self)
            co_return;
        if (decoded.error) {
            syncFailed(attempt, decoded.error);
            co_return;
        }
        if (stale(attempt))
            co_return;
        // The pass then ends with no apply and no feedback finish, leaving the newer list in
        // place.
        if (decoded.same) {
            // Another pass has put another list in place meanwhile.
            if (!m_lastIndex || m_lastDigest != held)
                co_return;
            index = *m_lastIndex;
            // The save runs in the background and is not awaited.
            if (reply.body.size() < offlineCopyLimit)
                (void)QtConcurrent::run(m_indexFiles.get(), offlineindex::save, recordID, reply.body, now, etag);
        } else {
            index = std::move(*decoded.index);
        }
        digest = decoded.digest;
        // Revision, index and digest are stored together so the next pass's ETag and digest check
        // refer to the same reply.
        m_indexRevision = etag;
        m_lastIndex = index;
        m_lastDigest = digest;
    }
    co_await applyIndex(attempt, std::move(index), digest, accountID, engine, now);
}

// Merging is skipped when m_lists reports this digest, account and engine as already applied. Each
// list is set only when it differs, which avoids needless change signals.
QCoro::Task<> Workspace::applyIndex(int attempt, SessionIndex index, QByteArray digest, QString accountID,
                                    std::optional<QString> engine, QDateTime now)
{
    QPointer<Workspace> self(this);
    bool sessionsChanged = false;
    if (!m_lists->applied(digest, accountID, engine)) {
        SessionLists::Merged merged = SessionLists::merge(index, accountID, engine);
        m_lists->setAttentionCount(merged.attentionCount);
        m_lists->setRunning(std::move(merged.running));
        m_lists->setWaiting(std::move(merged.waiting));
        if (merged.sessions != sessions())
            sessionsChanged = setSessions(std::move(merged.sessions));
        if (merged.archived != m_lists->archived())
            m_lists->setArchived(std::move(merged.archived));
        if (merged.recentlyDeleted != m_lists->recentlyDeleted())
            m_lists->setRecentlyDeleted(std::move(merged.recentlyDeleted));
        if (merged.removedProjects != removedProjects())
            setRemovedProjects(std::move(merged.removedProjects));
        m_lists->markApplied(digest, accountID, engine);
    }
    m_libraryState->setValuesSupported(index.library && index.library->values.has_value());

    const std::optional<LibrarySettings> shown = co_await reconcileLibrary(attempt, index, accountID);
    // An empty result means the pass was overtaken, so neither the feedback nor the sync date
    // moves.
    if (!self || !shown || stale(attempt))
        co_return;
    if (*shown != m_libraryState->settings())
        setLibrary(*shown);
    m_syncFeedback->finish();
    // The sync date is set on the first finished pass and afterwards only when the session list
    // changed.
    if (!m_syncDate || sessionsChanged)
        assign(m_syncDate, std::optional(now), &Workspace::syncDateChanged);
}

// Pushes local library revisions that are newer than the host's back to the host, and returns the
// settings to show. The host's library is returned unchanged if the backup is unavailable, the
// host sends no revisions, no account or host is selected, or the profile cannot be remembered.
// The result is empty only if the workspace is gone or the attempt went stale.
QCoro::Task<std::optional<LibrarySettings>> Workspace::reconcileLibrary(int attempt, const SessionIndex &index,
                                                                        QString accountID)
{
    LibrarySettings hostLibrary = index.library.value_or(LibrarySettings());
    if (!m_backup->isAvailable() || !index.library || !index.library->revisions)
        co_return hostLibrary;
    const QList<LibraryRevision> hostRevisions = index.library->allRevisions();
    const auto current = account();
    const auto host = selected();
    if (!current || !host)
        co_return hostLibrary;
    QString profile;
    try {
        profile = m_backup->rememberProfile(*current, *host);
        m_backup->remember(hostRevisions, profile);
    } catch (...) {
        co_return hostLibrary;
    }
    const QList<LibraryRevision> local = m_backup->library(profile);
    LibrarySettings shown(local);

    // Keeps the highest version seen for each identity, compared as strings.
    QHash<QString, QString> hostVersions;
    for (const LibraryRevision &revision : hostRevisions) {
        const QString identity = revision.identity();
        const auto held = hostVersions.constFind(identity);
        if (held == hostVersions.constEnd() || revision.version > *held)
            hostVersions.insert(identity, revision.version);
    }
    const bool valuesSupported = index.library->values.has_value();
    QJsonArray pending;
    // At most libraryRestoreBatch revisions are sent per pass. Value-carrying collections are
    // skipped when the host's library has no values.
    for (const LibraryRevision &revision : local) {
        if (pending.size() >= libraryRestoreBatch)
            break;
        if (librarycollection::carriesValue(revision.collection) && !valuesSupported)
            continue;
        if (revision.version > hostVersions.value(revision.identity()))
            pending.append(revision.json());
    }
    if (pending.isEmpty()) {
        m_backup->flush();
        co_return shown;
    }

    QPointer<Workspace> self(this);
    bool remembered = false;
    try {
        const QStringList path{QStringLiteral("library")};
        const QJsonObject body{{QStringLiteral("accountId"), accountID}, {QStringLiteral("restore"), pending}};
        const PinResult result =
            co_await HostClient(host->pairing, m_relay).fetch<PinResult>(path, QStringLiteral("PUT"), Query(), body);
        // A reply without ok falls to the catch below, so the host's library is shown and the
        // edits are retried on a later pass.
        if (!result.ok)
            throw HostError(L("主机未确认操作，请刷新后重试"));
        if (self) {
            m_backup->remember(result.revisions.value_or(QList<LibraryRevision>()), profile);
            remembered = true;
        }
    } catch (...) {
        // The host's library is shown; the edits wait for the next pass.
    }
    if (!self || stale(attempt))
        co_return std::nullopt;
    // If the host confirmed the restore, the local library is rebuilt from the backup, which now
    // holds the revisions the host returned.
    if (!remembered)
        co_return hostLibrary;
    m_backup->flush();
    co_return LibrarySettings(m_backup->library(profile));
}

// The end signal fires only if the workspace still exists. The sync may join a pass that is
// already running rather than start a new one.
QCoro::Task<> Workspace::syncForeground()
{
    QPointer<Workspace> self(this);
    emit foregroundSyncStarting();
    co_await sync(false);
    if (self)
        emit foregroundSyncEnded();
}
